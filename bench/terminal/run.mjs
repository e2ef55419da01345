#!/usr/bin/env node
// Terminal throughput benchmark, in the real desktop binary (the automation
// build, `make build-e2e`): 16 MiB of text through `cat` in the terminal
// panel, from the Enter key to the last line painted, beside xterm's own rate
// for the same bytes already in memory in the same page (fresh widget of the
// same size, writes of 1 MiB, each after the last was parsed). Also Ctrl-C
// during `yes`: the time until the prompt is back.
// Both sides are timed warm: the script engine compiles xterm's parser to
// fast code only after a few megabytes, which costs a fresh page about half a
// second the first time, so each side first takes 4 MiB untimed (the panel's
// cold first run is printed too, for the record).
// Where the time goes: the CPU seconds the app's two processes spent in each
// measurement (the window process answers read_pty; the web process takes the
// answers and runs the widget), and the size of the read_pty answers.
// Both read schedules of the panel are measured: as built (the next read goes
// out while the widget parses the last output) and serial (each read waits
// until the widget has parsed everything).
// Usage: node bench/terminal/run.mjs [--mib 16]
import { readFileSync, rmSync } from "node:fs";

import { DesktopEnvironment } from "../../e2e/lib/desktop.mjs";
import { AFTER_PAINT } from "../all/classroom.mjs";
import { processTree } from "../all/memory.mjs";
import { writeFloodText } from "./flood-text.mjs";

const i = process.argv.indexOf("--mib");
const mib = i > 0 ? Number(process.argv[i + 1]) : 16;
const { dir, file, warmUp: warmUpFile, bytes, lineCount, warmUpLines: WARM_UP_LINES } = writeFloodText(mib, "tvr-bench-terminal-");

const SCREEN_TEXT = "[...document.querySelectorAll('.xterm-rows > div')].map((r) => r.textContent).join('\\n')";
const ENTER = "\uE007";
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// CPU seconds (user + system) of the app's window and web processes: those
// this benchmark started, not others of the same name on the machine.
const TICKS = 100; // USER_HZ
function appCpu() {
  const seconds = { window: 0, web: 0 };
  for (const pid of processTree(process.pid)) {
    try {
      const comm = readFileSync(`/proc/${pid}/comm`, "utf8").trim();
      const key = comm === "tavrel-student" ? "window" : comm.startsWith("WebKitWebProces") ? "web" : null;
      if (!key) continue;
      const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      seconds[key] += (Number(fields[11]) + Number(fields[12])) / TICKS;
    } catch {
      // gone meanwhile
    }
  }
  return seconds;
}
const cpuSince = (before) => {
  const now = appCpu();
  return `window process ${(now.window - before.window).toFixed(2)} s, web process ${(now.web - before.web).toFixed(2)} s`;
};

// Starts at the Enter key (typing the command line is not part of it) and
// ends when the marker (spelled apart in the command line) is painted.
const ARM = `${AFTER_PAINT}
  window.__done = null; window.__t0 = null;
  const input = document.querySelector('.xterm-helper-textarea');
  const onKey = (e) => { if (e.key === 'Enter' && window.__t0 === null) window.__t0 = performance.now(); };
  input.addEventListener('keydown', onKey, { capture: true });
  window.__renders = 0;
  const observer = new MutationObserver(() => {
    window.__renders += 1;
    if (!/^DONE-MARK/m.test(${SCREEN_TEXT})) return;
    observer.disconnect();
    input.removeEventListener('keydown', onKey, { capture: true });
    window.__tvrAfterPaint(() => { window.__done = performance.now() - window.__t0; });
  });
  observer.observe(document.querySelector('.xterm-rows'), { childList: true, subtree: true, characterData: true });
  // The size of each read's output, or pushed delivery, as it reaches the page.
  window.__answers = [];
  window.__deliveries = [];
  if (!window.__deliveriesHeard) {
    window.__deliveriesHeard = true;
    document.addEventListener('tvr-bridge-bytes', (e) => {
      if (e.detail && e.detail.bytes) window.__deliveries.push(e.detail.bytes.length);
    }, true);
  }
  if (!window.__answersHeard) {
    window.__answersHeard = true;
    // Long strings of an answer arrive ahead of it as parts of their own.
    let partBytes = 0;
    document.addEventListener('tvr-bridge-part', (e) => { if (typeof e.detail === 'string') partBytes += e.detail.length; }, true);
    window.addEventListener('tvr-bridge-response', (e) => {
      const value = e.detail && e.detail.r && e.detail.r.value;
      if (value && typeof value.output === 'string') window.__answers.push(value.output.length + partBytes);
      partBytes = 0;
    }, true);
  }`;
const CONTROL = "\uE009";

async function openPanel(app, overlap) {
  await app.navigate(`app://localhost/__workbench/terminal${overlap ? "" : "?overlap=off"}`);
  await app.waitFor("return window.__workbench && window.__workbench.ptyId() !== undefined", { timeout: 30000 });
  await sleep(1000);
  await app.execute("document.querySelector('.xterm-helper-textarea').focus()");
  await app.keys(`clear${ENTER}`);
  await sleep(500);
}

async function catToPainted(app, path = file) {
  await app.keys(`clear${ENTER}`);
  await sleep(300);
  await app.execute(ARM);
  const cpu = appCpu();
  await app.keys(`cat ${path}; echo DONE""-MARK${ENTER}`);
  const ms = await app.waitFor("return window.__done", { timeout: 600000, interval: 50 });
  const cpuText = cpuSince(cpu);
  const answers = (await app.execute("return window.__answers")).filter((n) => n > 65536);
  const mean = answers.length ? answers.reduce((a, b) => a + b, 0) / answers.length / 1024 : 0;
  const deliveries = await app.execute("return window.__deliveries");
  const delivered = deliveries.reduce((a, b) => a + b, 0) / 1048576;
  const renders = await app.execute("return window.__renders");
  const perMib = (n) => (delivered > 0 ? n / delivered : n / mib).toFixed(1);
  return {
    ms,
    cpuText,
    answers: deliveries.length
      ? `${deliveries.length} pushed deliveries (${perMib(deliveries.length)} per MiB); ${renders} row updates (${perMib(renders)} per MiB)`
      : `${answers.length} answers over 64 KiB, mean ${mean.toFixed(0)} KiB; ${renders} row updates (${perMib(renders)} per MiB)`,
  };
}

// Ctrl-C during a flood: from the key to the prompt painted again.
async function interruptYes(app) {
  await app.execute("document.querySelector('.xterm-helper-textarea').focus()");
  await app.keys(`clear${ENTER}`);
  await app.keys(`yes${ENTER}`);
  await sleep(2000);
  await app.execute(`
    window.__prompt = null;
    const t0 = performance.now();
    const check = () => {
      const rows = [...document.querySelectorAll('.xterm-rows > div')].map((r) => r.textContent.trimEnd()).filter(Boolean);
      if (/[$#]$/.test(rows[rows.length - 1] ?? '')) window.__prompt = performance.now() - t0;
      else requestAnimationFrame(check);
    };
    requestAnimationFrame(check);`);
  await app.call("POST", "/actions", {
    actions: [{ type: "key", id: "keyboard", actions: [
      { type: "keyDown", value: CONTROL }, { type: "keyDown", value: "c" }, { type: "keyUp", value: "c" }, { type: "keyUp", value: CONTROL },
    ] }],
  });
  return app.waitFor("return window.__prompt", { timeout: 30000, interval: 20 });
}

const env = new DesktopEnvironment();
env.env.SHELL = "/bin/bash";
try {
  const app = await env.launchApp();
  await app.waitFor("return document.readyState === 'complete'");
  const rate = (ms) => (bytes / 1048576 / (ms / 1000)).toFixed(1);
  console.log(`${(bytes / 1048576).toFixed(1)} MiB of text (${lineCount} lines); load ${readFileSync("/proc/loadavg", "utf8").trim()}`);

  const panels = [];
  for (const [label, overlap] of [["as built (overlapped reads)", true], ["serial reads", false]]) {
    await openPanel(app, overlap);
    const cold = await catToPainted(app, warmUpFile);
    const cat = await catToPainted(app);
    const interruptMs = await interruptYes(app);
    panels.push({ label, ...cat, interruptMs, coldMs: cold.ms });
  }

  // The same bytes as the shell sends them (line ends become CR LF).
  await app.execute(
    `const [count] = arguments;
     const line = (n) => String(n).padStart(8, "0") + " the quick brown fox jumps over the lazy dog 0123456789 ABCDEF";
     const parts = []; for (let n = 0; n < count; n++) parts.push(line(n));
     window.__floorText = parts.join("\\r\\n") + "\\r\\n";`,
    [lineCount],
  );
  const measureWrite = (share) =>
    app.executeAsync(
      `const [share, done] = arguments;
       const text = window.__floorText.slice(0, Math.ceil(window.__floorText.length * share));
       window.__workbench.measureWrite(text, 1048576).then(done, (e) => done(String(e)));`,
      [share],
    );
  await measureWrite(WARM_UP_LINES / lineCount);
  // Row updates of the floor's own widget (not the panel's).
  await app.execute(`
    window.__floorRenders = 0;
    const panelRows = document.querySelector('[data-testid=terminal-panel] .xterm-rows');
    window.__floorObserver = new MutationObserver((records) => {
      if (records.some((r) => { const rows = (r.target.parentElement ?? r.target).closest?.('.xterm-rows'); return rows && rows !== panelRows; }))
        window.__floorRenders += 1;
    });
    window.__floorObserver.observe(document.body, { childList: true, subtree: true, characterData: true });`);
  const floorCpu = appCpu();
  const floorMs = await measureWrite(1);
  const floorCpuText = cpuSince(floorCpu);
  const floorRenders = await app.execute("window.__floorObserver.disconnect(); return window.__floorRenders");
  const rows = await app.execute("return document.querySelector('.xterm-rows').children.length");

  console.log(`xterm alone, same bytes in memory (${rows} rows, fitted to the panel's column): ${Number(floorMs).toFixed(0)} ms (${rate(floorMs)} MiB/s); CPU ${floorCpuText}; ${floorRenders} row updates (${(floorRenders / mib).toFixed(1)} per MiB)`);
  for (const p of panels) {
    console.log(`panel, ${p.label}: cat to last line painted ${p.ms.toFixed(0)} ms (${rate(p.ms)} MiB/s) = ${(floorMs / p.ms).toFixed(2)}x the floor (goal >= 1.0x)`);
    console.log(`  CPU ${p.cpuText}; ${p.answers}`);
    console.log(`  Ctrl-C during yes, prompt back in ${p.interruptMs.toFixed(0)} ms (goal <= 1000 ms)`);
    console.log(`  first cat in the fresh page (cold, ${WARM_UP_LINES} lines): ${p.coldMs.toFixed(0)} ms`);
  }
} finally {
  await env.stop();
  rmSync(dir, { recursive: true, force: true });
}
