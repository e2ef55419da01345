#!/usr/bin/env node
// Where a flood's time goes: 16 MiB through `cat` in the terminal panel (the
// automation build), several times in one page after an untimed warm-up, with
// the page's record of each pushed delivery (time, size) and of each row
// update, and the CPU seconds of each thread of the window and web processes
// (threads of one name summed; the window's unnamed ones are its PTY readers).
// Per-MiB counts and CPU seconds hold steadier than wall time on a shared
// machine. TVR_E2E_BINARY picks the binary, for A/B runs.
// Usage: node bench/terminal/flood-timeline.mjs [--mib 16] [--runs 1]
import { readFileSync, readdirSync, rmSync } from "node:fs";

import { DesktopEnvironment } from "../../e2e/lib/desktop.mjs";
import { processTree } from "../all/memory.mjs";
import { writeFloodText } from "./flood-text.mjs";

const arg = (name, fallback) => {
  const i = process.argv.indexOf(name);
  return i > 0 ? Number(process.argv[i + 1]) : fallback;
};
const mib = arg("--mib", 16);
const runs = arg("--runs", 1);
const { dir, file, warmUp } = writeFloodText(mib, "tvr-bench-flood-");
const ENTER = "\uE007";
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// CPU seconds of each thread of the app's window and web processes.
function threadCpu() {
  const out = {};
  for (const pid of processTree(process.pid)) {
    try {
      const comm = readFileSync(`/proc/${pid}/comm`, "utf8").trim();
      const key = comm === "tavrel-student" ? "window" : comm.startsWith("WebKitWebProces") ? "web" : null;
      if (!key) continue;
      for (const tid of readdirSync(`/proc/${pid}/task`)) {
        const stat = readFileSync(`/proc/${pid}/task/${tid}/stat`, "utf8");
        const name = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
        const f = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
        const label = `${key} ${tid === String(pid) ? "main" : name}`;
        out[label] = (out[label] ?? 0) + (Number(f[11]) + Number(f[12])) / 100;
      }
    } catch {
      // gone meanwhile
    }
  }
  return out;
}

const ARM = `
  window.__t0 = null; window.__done = null; window.__log = [];
  const input = document.querySelector('.xterm-helper-textarea');
  const onKey = (e) => { if (e.key === 'Enter' && window.__t0 === null) window.__t0 = performance.now(); };
  input.addEventListener('keydown', onKey, { capture: true });
  if (!window.__heard) {
    window.__heard = true;
    document.addEventListener('tvr-bridge-bytes', (e) => {
      if (window.__log && e.detail && e.detail.bytes) window.__log.push(['d', performance.now(), e.detail.bytes.length]);
    }, true);
  }
  const rows = document.querySelector('.xterm-rows');
  const observer = new MutationObserver(() => {
    window.__log.push(['r', performance.now(), 0]);
    if (!/DONE-MARK/.test(rows.textContent)) return;
    observer.disconnect();
    setTimeout(() => { window.__done = performance.now() - window.__t0; });
  });
  observer.observe(rows, { childList: true, subtree: true, characterData: true });`;

const env = new DesktopEnvironment();
env.env.SHELL = "/bin/bash";
try {
  const app = await env.launchApp();
  await app.waitFor("return document.readyState === 'complete'");
  await app.navigate("app://localhost/__workbench/terminal");
  await app.waitFor("return window.__workbench && window.__workbench.ptyId() !== undefined", { timeout: 30000 });
  await sleep(1000);
  await app.execute("document.querySelector('.xterm-helper-textarea').focus()");
  for (let run = 0; run <= runs; run++) {
    const path = run === 0 ? warmUp : file;
    await app.keys(`clear${ENTER}`);
    await sleep(500);
    await app.execute(ARM);
    const load = readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ");
    const before = threadCpu();
    await app.keys(`cat ${path}; echo DONE""-MARK${ENTER}`);
    const ms = await app.waitFor("return window.__done", { timeout: 600000, interval: 50 });
    const after = threadCpu();
    const [t0, log] = await app.execute("return [window.__t0, window.__log]");
    if (run === 0) continue;
    // From the Enter key on (the command line's own echo comes before it).
    const d = log.filter((e) => e[0] === "d" && e[1] >= t0);
    const r = log.filter((e) => e[0] === "r" && e[1] >= t0);
    const bytes = d.reduce((s, e) => s + e[2], 0);
    const sizes = d.map((e) => e[2]).sort((a, b) => a - b);
    const q = (p) => sizes[Math.min(sizes.length - 1, Math.floor(p * sizes.length))];
    // Spells of more than 8 ms with no delivery heard (the page was parsing, or waiting for output).
    const gaps = d.slice(1).map((e, i) => e[1] - d[i][1]).filter((g) => g > 8);
    console.log(`run ${run}: ${ms.toFixed(0)} ms, load ${load}; first delivery ${(d[0][1] - t0).toFixed(0)} ms after Enter, last ${(d[d.length - 1][1] - t0).toFixed(0)} ms`);
    console.log(`  ${d.length} deliveries (${(d.length / (bytes / 1048576)).toFixed(1)} per MiB), size p10 ${q(0.1)} p50 ${q(0.5)} p90 ${q(0.9)} max ${q(1)}; row updates ${r.length} (${(r.length / (bytes / 1048576)).toFixed(2)} per MiB)`);
    console.log(`  spells > 8 ms without a delivery: ${gaps.length}, total ${gaps.reduce((s, g) => s + g, 0).toFixed(0)} ms`);
    const cpu = Object.entries(after).map(([k, v]) => [k, v - (before[k] ?? 0)]).filter(([, v]) => v >= 0.02).sort((a, b) => b[1] - a[1]);
    console.log(`  CPU s: ${cpu.map(([k, v]) => `${k} ${v.toFixed(2)}`).join(", ")}`);
  }
} finally {
  await env.stop();
  rmSync(dir, { recursive: true, force: true });
}
