#!/usr/bin/env node
// Where the web main thread's time goes in a flood, measured in the page:
// 16 MiB through `cat` in the terminal panel, then the same bytes written to
// a bare xterm on the same page (the floor of bench/all, fed 1 MiB strings one
// after another), each after an untimed warm-up. The page's timers, frame
// callbacks and pushed deliveries are wrapped to time them:
//   delivery  the pushed bytes' event (the panel's handler and its write);
//   timers    timer callbacks (xterm parses its writes in them, and the
//             session's acknowledgements go out from their callbacks);
//   frames    frame callbacks (xterm's drawing into the DOM);
//   render    from the end of a frame's callbacks to the next task (style,
//             layout, paint, sending the frame to the window);
//   other     the web main thread's CPU seconds less all of the above;
//   idle      wall time less the main thread's CPU.
// With --perf, `perf record -g` samples the window and web processes in each measured
// side (the script engine's JIT map on, files perf-panel.data, perf-floor.data
// in the current folder).
// Usage: node bench/terminal/flood-breakdown.mjs [--mib 16] [--runs 2] [--perf] [--variants] [--webgl] [--blur] [--no-slider] [--gdk]
import { spawn, spawnSync } from "node:child_process";
import { readFileSync, readdirSync, rmSync } from "node:fs";

import { DesktopEnvironment } from "../../e2e/lib/desktop.mjs";
import { processTree } from "../all/memory.mjs";
import { writeFloodText } from "./flood-text.mjs";

const arg = (name, fallback) => {
  const i = process.argv.indexOf(name);
  return i > 0 ? Number(process.argv[i + 1]) : fallback;
};
const mib = arg("--mib", 16);
const runs = arg("--runs", 2);
const withPerf = process.argv.includes("--perf");
// With --gdk, the window process's drawn frames are counted through a uprobe set beforehand (and
// removed after with `perf probe -d 'probe_libgdk:*'`):
//   perf probe -x /usr/lib/x86_64-linux-gnu/libgdk-3.so.0 --add gdk_window_begin_draw_frame
const gdkProbes = process.argv.includes("--gdk");
// With --blur, the panel's terminal loses the focus once the command is sent (xterm alone never has it).
const blur = process.argv.includes("--blur");
// With --variants, xterm alone is also fed bytes, and writes of 64 KiB.
const variants = process.argv.includes("--variants") ? [[1048576, true], [65536, false], [65536, true]] : [];
// With --webgl, xterm alone also draws with its WebGL renderer.
if (process.argv.includes("--webgl")) variants.push([1048576, false, true]);
const { dir, file, warmUp, lineCount, warmUpLines } = writeFloodText(mib, "tvr-bench-breakdown-");
const ENTER = "\uE007";
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const load = () => readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ");

// The app's window and web processes.
function appPids() {
  return processTree(process.pid).filter((pid) => {
    try {
      const comm = readFileSync(`/proc/${pid}/comm`, "utf8").trim();
      return comm === "tavrel-student" || comm.startsWith("WebKitWebProces");
    } catch {
      return false; // gone meanwhile
    }
  });
}
// CPU seconds of the web process's main thread, and of the whole web and window processes.
function cpu() {
  const out = { webMain: 0, web: 0, window: 0, webFaults: 0, windowFaults: 0 };
  for (const pid of processTree(process.pid)) {
    try {
      const comm = readFileSync(`/proc/${pid}/comm`, "utf8").trim();
      const key = comm === "tavrel-student" ? "window" : comm.startsWith("WebKitWebProces") ? "web" : null;
      if (!key) continue;
      for (const tid of readdirSync(`/proc/${pid}/task`)) {
        const stat = readFileSync(`/proc/${pid}/task/${tid}/stat`, "utf8");
        const f = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
        const s = (Number(f[11]) + Number(f[12])) / 100;
        out[key] += s;
        if (key === "web" && tid === String(pid)) out.webMain += s;
        out[`${key}Faults`] += Number(f[7]); // minor page faults
      }
    } catch {
      // gone meanwhile
    }
  }
  return out;
}

const PROBE = `
  if (!window.__probe) {
    const p = (window.__probe = { on: false });
    p.reset = () => Object.assign(p, { changes: {}, delivery: 0, deliveries: 0, timers: 0, timerCalls: 0, frames: 0, frameCalls: 0, render: 0 });
    p.reset();
    const now = () => performance.now();
    // The first task after a frame's callbacks starts once its rendering is done.
    let frameEnd = null;
    const taskStart = () => {
      const t = now();
      if (frameEnd !== null && p.on) p.render += t - frameEnd;
      frameEnd = null;
      return t;
    };
    const nativeTimeout = window.setTimeout.bind(window);
    window.setTimeout = (fn, ms, ...rest) => typeof fn !== 'function' ? nativeTimeout(fn, ms, ...rest) : nativeTimeout((...a) => {
      const t = taskStart();
      try { return fn(...a); } finally { if (p.on) { p.timers += now() - t; p.timerCalls += 1; } }
    }, ms, ...rest);
    const nativeFrame = window.requestAnimationFrame.bind(window);
    const channel = new MessageChannel();
    let posted = false;
    channel.port1.onmessage = () => { posted = false; taskStart(); };
    window.requestAnimationFrame = (fn) => nativeFrame((ts) => {
      const t = taskStart();
      if (!posted) { posted = true; channel.port2.postMessage(0); }
      try { return fn(ts); } finally {
        if (p.on) { p.frames += now() - t; p.frameCalls += 1; }
        frameEnd = now();
        queueMicrotask(() => { if (frameEnd !== null) frameEnd = now(); });
      }
    });
    // Changes to the page outside xterm's rows, by element: each one may cost a repaint.
    p.changes = {};
    new MutationObserver((records) => {
      if (!p.on) return;
      for (const r of records) {
        const el = r.target.nodeType === 1 ? r.target : r.target.parentElement;
        if (!el || el.closest('.xterm-rows')) continue;
        const key = el.tagName.toLowerCase() + (el.className && typeof el.className === 'string' ? '.' + el.className.split(' ')[0] : '') + ' ' + (r.attributeName ?? r.type);
        p.changes[key] = (p.changes[key] ?? 0) + 1;
      }
    }).observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
    let start = 0;
    window.addEventListener('tvr-bridge-bytes', () => { start = taskStart(); }, true);
    // On the document, after the panel's own listener (the event does not bubble).
    document.addEventListener('tvr-bridge-bytes', () => { if (p.on) { p.delivery += now() - start; p.deliveries += 1; } });
  }
  window.__probe.reset();`;

function perfRecord(name) {
  if (gdkProbes) {
    // The window process's frames drawn.
    const window = appPids().find((pid) => readFileSync(`/proc/${pid}/comm`, "utf8").trim() === "tavrel-student");
    const file = `gdk-${name}.data`;
    const child = spawn("perf", ["record", "-e", "probe_libgdk:gdk_window_begin_draw_frame", "-o", file, "-p", String(window)], { stdio: "ignore" });
    return () =>
      new Promise((resolve) => {
        child.on("exit", () => {
          const out = spawnSync("perf", ["script", "-i", file], { encoding: "utf8" }).stdout;
          const frames = out.split("\n").filter((line) => /gdk_window_begin_draw_frame/.test(line)).length;
          console.log(`  ${name}: window frames drawn ${frames}`);
          resolve();
        });
        child.kill("SIGINT");
      });
  }
  if (!withPerf) return null;
  const child = spawn("perf", ["record", "-g", "-F", "999", "-o", `perf-${name}.data`, "-p", appPids().join(",")], { stdio: "ignore" });
  return () => new Promise((resolve) => { child.on("exit", resolve); child.kill("SIGINT"); });
}

function report(label, ms, before, after, p) {
  const d = (k) => after[k] - before[k];
  const main = d("webMain") * 1000;
  const known = p.delivery + p.timers + p.frames + p.render;
  console.log(`${label}: ${ms.toFixed(0)} ms, load ${load()}; CPU s web main ${d("webMain").toFixed(2)}, web ${d("web").toFixed(2)}, window ${d("window").toFixed(2)}; page faults per MiB web ${(d("webFaults") / mib).toFixed(0)}, window ${(d("windowFaults") / mib).toFixed(0)}`);
  console.log(`  delivery ${p.delivery.toFixed(0)} ms (${p.deliveries}), timers ${p.timers.toFixed(0)} ms (${p.timerCalls}), frames ${p.frames.toFixed(0)} ms (${p.frameCalls}), render ${p.render.toFixed(0)} ms, other ${(main - known).toFixed(0)} ms, idle ${(ms - main).toFixed(0)} ms`);
  const changes = Object.entries(p.changes).sort((a, b) => b[1] - a[1]).slice(0, 8);
  console.log(`  changes outside the rows: ${changes.map(([k, v]) => `${k} ${v}`).join(", ") || "none"}`);
}

const env = new DesktopEnvironment();
env.env.SHELL = "/bin/bash";
if (withPerf) env.env.JSC_logJITCodeForPerf = "1";
try {
  const app = await env.launchApp();
  await app.waitFor("return document.readyState === 'complete'");
  await app.navigate("app://localhost/__workbench/terminal");
  await app.waitFor("return window.__workbench && window.__workbench.ptyId() !== undefined", { timeout: 30000 });
  await sleep(1000);
  await app.execute(PROBE);
  await app.execute(
    `const [count] = arguments;
     const line = (n) => String(n).padStart(8, "0") + " the quick brown fox jumps over the lazy dog 0123456789 ABCDEF";
     const parts = []; for (let n = 0; n < count; n++) parts.push(line(n));
     window.__floorText = parts.join("\\r\\n") + "\\r\\n";`,
    [lineCount],
  );
  const floor = (share, chunk = 1048576, asBytes = false, webgl = false) =>
    app.executeAsync(
      `const [share, chunk, asBytes, webgl, done] = arguments;
       const text = window.__floorText.slice(0, Math.ceil(window.__floorText.length * share));
       window.__workbench.measureWrite(text, chunk, asBytes, webgl).then(done, (e) => done(String(e)));`,
      [share, chunk, asBytes, webgl],
    );
  console.log(`${mib} MiB, ${lineCount} lines; load ${load()}`);
  // With --no-slider, the scroll bar's slider is not displayed: what its moves cost.
  if (process.argv.includes("--no-slider")) {
    await app.execute("const s = document.createElement('style'); s.textContent = '.xterm .slider { display: none !important; }'; document.head.append(s);");
  }
  await floor(warmUpLines / lineCount);
  for (let run = 0; run <= runs; run++) {
    // The panel.
    await app.execute("document.querySelector('.xterm-helper-textarea').focus()");
    await app.keys(`clear${ENTER}`);
    await sleep(500);
    await app.execute(`${PROBE}
      window.__t0 = null; window.__done = null;
      const input = document.querySelector('.xterm-helper-textarea');
      input.addEventListener('keydown', (e) => {
        if (e.key !== 'Enter' || window.__t0 !== null) return;
        window.__t0 = performance.now(); window.__probe.on = true;
        if (${blur}) setTimeout(() => input.blur());
      }, { capture: true });
      const rows = document.querySelector('.xterm-rows');
      const observer = new MutationObserver(() => {
        if (!/DONE-MARK/.test(rows.textContent)) return;
        observer.disconnect();
        requestAnimationFrame(() => setTimeout(() => { window.__probe.on = false; window.__done = performance.now() - window.__t0; }));
      });
      observer.observe(rows, { childList: true, subtree: true, characterData: true });`);
    const stop = run > 0 ? perfRecord(`panel-${run}`) : null;
    let before = cpu();
    await app.keys(`cat ${run === 0 ? warmUp : file}; echo DONE""-MARK${ENTER}`);
    const ms = await app.waitFor("return window.__done", { timeout: 600000, interval: 50 });
    let after = cpu();
    await stop?.();
    if (run > 0) report(`panel run ${run}`, ms, before, after, await app.execute("return window.__probe"));
    if (run === 0) continue;
    // The floor.
    await sleep(500);
    await app.execute(`${PROBE} window.__probe.on = true;`);
    const stopFloor = perfRecord(`floor-${run}`);
    before = cpu();
    const floorMs = await floor(1);
    after = cpu();
    await app.execute("window.__probe.on = false;");
    await stopFloor?.();
    report(`xterm alone run ${run}`, floorMs, before, after, await app.execute("return window.__probe"));
    // The same bytes in the panel's form: bytes, in deliveries' sizes.
    for (const [chunk, asBytes, webgl] of variants) {
      await sleep(500);
      await app.execute(`${PROBE} window.__probe.on = true;`);
      before = cpu();
      const variantMs = await floor(1, chunk, asBytes, webgl);
      after = cpu();
      await app.execute("window.__probe.on = false;");
      report(`  xterm alone${webgl ? " (WebGL)" : ""}, ${asBytes ? "bytes" : "text"} in writes of ${chunk / 1024} KiB`, variantMs, before, after, await app.execute("return window.__probe"));
    }
  }
} finally {
  await env.stop();
  rmSync(dir, { recursive: true, force: true });
}
