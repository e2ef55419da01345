#!/usr/bin/env node
// Where a keystroke's echo spends its milliseconds, in the real desktop binary
// (the automation build, `make build-e2e`) on the terminal workbench, pushed
// output: key event made (the event's time stamp) -> the page's keydown ->
// write_pty sent -> the echo's bytes pushed to the page (the window process,
// the shell, the reader, the delivery) -> the rows changed (the widget's parse
// and its render, at once for a small write or in an animation frame, whose
// asking and running are timed) -> the change painted. Each stage is timed on
// the page's clock; p50 and p95 per stage, for keystrokes after a quiet spell
// shorter than the cursor's rest (8 s) and longer (11 s, the terminal at
// rest, as in bench/all's echo row), alternated, and while typing.
// Usage: node bench/echo/stages.mjs [--count 12] [--only 11]
import { readFileSync } from "node:fs";

import { DesktopEnvironment } from "../../e2e/lib/desktop.mjs";

const option = (name, fallback) => {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? Number(process.argv[i + 1]) : fallback;
};
const count = option("count", 12);
// --only 11: just the quiet spells whose name holds it.
const only = process.argv.includes("--only") ? process.argv[process.argv.indexOf("--only") + 1] : "";
const QUIET = { "quiet 8 s": 8, "quiet 11 s": 11 };

const SCREEN_TEXT = "[...document.querySelectorAll('.xterm-rows > div')].map((r) => r.textContent).join('\\n')";
// Installed once: the first pushed delivery after the armed key is timed.
const HOOK = `
  if (!window.__stagesHooked) {
    window.__stagesHooked = true;
    window.addEventListener('tvr-bridge-bytes', () => {
      const s = window.__stage;
      if (s && s.key !== undefined && s.pushed === undefined) s.pushed = performance.now();
    }, { capture: true });
    document.addEventListener('tvr-bridge-call', (e) => {
      const s = window.__stage;
      if (s && s.key !== undefined && s.sent === undefined && e.detail === 'write_pty') s.sent = performance.now();
    }, { capture: true });
    // The first animation frame asked for after the echo arrived, and when it ran.
    // While a frame's callbacks run (and their microtasks, the observer's
    // included) __inFrame is set: a change made then is painted with that frame.
    const ask = window.requestAnimationFrame.bind(window);
    const framed = (callback) => (t) => {
      window.__inFrame = true;
      try { callback(t); } finally { queueMicrotask(() => { window.__inFrame = false; }); }
    };
    window.requestAnimationFrame = (callback) => {
      const s = window.__stage;
      if (s && s.pushed !== undefined && s.frameAsked === undefined) {
        s.frameAsked = performance.now();
        return ask(framed((t) => { if (s.frameRan === undefined) s.frameRan = performance.now(); callback(t); }));
      }
      if (s && s.key !== undefined && s.pushed === undefined && s.earlyAsked === undefined) {
        s.earlyAsked = performance.now();
        return ask(framed((t) => { if (s.earlyRan === undefined) s.earlyRan = performance.now(); callback(t); }));
      }
      return ask(framed(callback));
    };
  }`;
const ARM = `
  const before = ${SCREEN_TEXT};
  const s = window.__stage = {};
  const input = document.querySelector('.xterm-helper-textarea');
  input.focus();
  window.addEventListener('keydown', (e) => {
    if (s.key !== undefined) return;
    s.key = performance.now();
    // The event's time stamp is when the window process made the key event.
    s.made = e.timeStamp;
  }, { capture: true, once: true });
  const observer = new MutationObserver(() => {
    if (s.key === undefined || ${SCREEN_TEXT} === before) return;
    observer.disconnect();
    s.changed = performance.now();
    // Changed inside a frame: painted once its callbacks return; changed in a
    // task of its own: painted with the next frame.
    const paintedNow = () => setTimeout(() => { s.painted = performance.now(); });
    if (window.__inFrame) paintedNow();
    else { s.outsideFrame = true; requestAnimationFrame(paintedNow); }
  });
  observer.observe(document.querySelector('.xterm-rows'), { childList: true, subtree: true, characterData: true });`;
const STAGES = [
  ["key made -> keydown", "made", "key"],
  ["keydown -> write_pty sent", "key", "sent"],
  ["sent -> echo bytes pushed", "sent", "pushed"],
  ["keydown -> frame asked before echo", "key", "earlyAsked"],
  ["  that frame asked -> ran", "earlyAsked", "earlyRan"],
  ["pushed -> frame asked", "pushed", "frameAsked"],
  ["frame asked -> frame ran", "frameAsked", "frameRan"],
  ["key -> echo bytes pushed", "key", "pushed"],
  ["pushed -> rows changed", "pushed", "changed"],
  ["rows changed -> painted", "changed", "painted"],
  ["key -> painted (total)", "key", "painted"],
];

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const percentile = (values, q) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
};

async function sample(app) {
  await app.execute(ARM);
  await app.keys("a");
  const stage = await app.waitFor("return window.__stage.painted !== undefined && window.__stage", { interval: 5 });
  await app.execute(ARM);
  await app.keys("\uE003");
  await app.waitFor("return window.__stage.painted !== undefined", { interval: 5 });
  return stage;
}

const env = new DesktopEnvironment();
env.env.SHELL = "/bin/bash";
try {
  const app = await env.launchApp();
  await app.navigate("app://localhost/__workbench/terminal");
  await app.waitFor("return window.__workbench && window.__workbench.ptyId() !== undefined", { timeout: 30000 });
  await app.waitFor(`return /[$#] *$/.test(${SCREEN_TEXT}.trimEnd() + ' ')`, { timeout: 15000 });
  await app.execute(HOOK);
  const runs = {};
  for (let i = 0; i < count; i++) {
    for (const [kind, seconds] of Object.entries(QUIET)) {
      if (only && !kind.includes(only)) continue;
      await sleep(seconds * 1000);
      (runs[kind] ??= []).push(await sample(app));
    }
  }
  for (let i = 0; i < count; i++) {
    (runs.typing ??= []).push(await sample(app));
    await sleep(100);
  }
  console.log(`echo stages, ms, p50 / p95 (${count} keystrokes each; load ${readFileSync("/proc/loadavg", "utf8").trim()})`);
  console.log(`${"stage".padEnd(36)}${Object.keys(runs).map((kind) => kind.padStart(18)).join("")}`);
  for (const [label, from, to] of STAGES) {
    const cells = Object.keys(runs).map((kind) => {
      const d = runs[kind].filter((s) => s[from] !== undefined && s[to] !== undefined).map((s) => s[to] - s[from]);
      const n = d.length < runs[kind].length ? ` (${d.length})` : "";
      return (d.length ? `${percentile(d, 0.5).toFixed(1)} / ${percentile(d, 0.95).toFixed(1)}${n}` : "n/a").padStart(18);
    });
    console.log(`${label.padEnd(36)}${cells.join("")}`);
  }
} finally {
  await env.stop();
}
