#!/usr/bin/env node
// Where a keystroke's echo spends its milliseconds, in the real desktop binary
// (the automation build, `make build-e2e`) on the terminal workbench, pushed
// output: key event -> the echo's bytes pushed to the page (write_pty, the
// shell, the reader, the window's delivery) -> the rows changed (the widget's
// parse and its animation-frame render) -> the frame painted (a task queued
// from the change). Each stage is timed on the page's clock; p50 and p95 per
// stage, for keystrokes after a quiet spell shorter than the cursor's rest
// (8 s) and longer (11 s, the terminal at rest, as in bench/all's echo row),
// alternated, and while typing.
// Usage: node bench/echo/stages.mjs [--count 12]
import { readFileSync } from "node:fs";

import { DesktopEnvironment } from "../../e2e/lib/desktop.mjs";

const option = (name, fallback) => {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? Number(process.argv[i + 1]) : fallback;
};
const count = option("count", 12);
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
  }`;
const ARM = `
  const before = ${SCREEN_TEXT};
  const s = window.__stage = {};
  const input = document.querySelector('.xterm-helper-textarea');
  input.focus();
  window.addEventListener('keydown', () => { if (s.key === undefined) s.key = performance.now(); }, { capture: true, once: true });
  const observer = new MutationObserver(() => {
    if (s.key === undefined || ${SCREEN_TEXT} === before) return;
    observer.disconnect();
    s.changed = performance.now();
    setTimeout(() => { s.painted = performance.now(); });
  });
  observer.observe(document.querySelector('.xterm-rows'), { childList: true, subtree: true, characterData: true });`;
const STAGES = [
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
  const runs = { typing: [] };
  for (let i = 0; i < count; i++) {
    for (const [kind, seconds] of Object.entries(QUIET)) {
      await sleep(seconds * 1000);
      (runs[kind] ??= []).push(await sample(app));
    }
  }
  for (let i = 0; i < count; i++) {
    runs.typing.push(await sample(app));
    await sleep(100);
  }
  console.log(`echo stages, ms, p50 / p95 (${count} keystrokes each; load ${readFileSync("/proc/loadavg", "utf8").trim()})`);
  console.log(`${"stage".padEnd(28)}${Object.keys(runs).map((kind) => kind.padStart(18)).join("")}`);
  for (const [label, from, to] of STAGES) {
    const cells = Object.keys(runs).map((kind) => {
      const d = runs[kind].filter((s) => s[from] !== undefined && s[to] !== undefined).map((s) => s[to] - s[from]);
      return (d.length ? `${percentile(d, 0.5).toFixed(1)} / ${percentile(d, 0.95).toFixed(1)}` : "n/a").padStart(18);
    });
    console.log(`${label.padEnd(28)}${cells.join("")}`);
  }
} finally {
  await env.stop();
}
