#!/usr/bin/env node
// Echo benchmark: keystroke -> echo painted, in the real desktop binary (the
// automation build, `make build-e2e`), for the terminal panel as built
// (a keystroke brings the next read forward) beside the adaptive poll alone.
// A real key press goes through WebDriver; the page notes the key event's time
// in a capture listener on the widget's input, and the first change of the
// rows' text, which xterm makes in its animation-frame render; the engine
// paints that frame once the callbacks return, so the end is a task queued
// from the change, which runs when the frame is painted. Each sample types a letter,
// measures, then erases it with Backspace (not measured).
// Usage: node bench/echo/run.mjs [--count 100] [--idle 10] [--gap 100] [--x-keys]
//   --idle: seconds of quiet before each idle sample (the poll is at its
//   400 ms ceiling after about 0.9 s); --gap: ms between keystrokes while typing;
//   --x-keys: keys pressed on the X server (xdotool), through the window's own
//   event handling as a student's are (WebDriver's go to the web view
//   directly), for the read-forward schedule alone, also timed from the press
//   (wall clock) to the paint. The caret rests 11.1 s after a key (GTK's
//   defaults), so `--idle 12` measures the first key after a rest.
import { execFileSync } from "node:child_process";

import { DesktopEnvironment } from "../../e2e/lib/desktop.mjs";
import { AFTER_PAINT } from "../all/classroom.mjs";

const option = (name, fallback) => {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? Number(process.argv[i + 1]) : fallback;
};
const count = option("count", 100);
const idleSeconds = option("idle", 10);
const gapMs = option("gap", 100);
const xKeys = process.argv.includes("--x-keys");
const X_KEY_NAMES = { a: "a", "\uE003": "BackSpace" };
let pressedAt = 0;
function press(app, key) {
  if (!xKeys) return app.keys(key);
  pressedAt = Date.now();
  execFileSync("xdotool", ["key", X_KEY_NAMES[key]], { env: env.env });
}
const fromPress = [];

const SCREEN_TEXT = "[...document.querySelectorAll('.xterm-rows > div')].map((r) => r.textContent).join('\\n')";
const ARM = `${AFTER_PAINT}
  const before = ${SCREEN_TEXT};
  window.__echo = { t0: null, t1: null };
  const input = document.querySelector('.xterm-helper-textarea');
  input.focus();
  input.addEventListener('keydown', () => { if (window.__echo.t0 === null) window.__echo.t0 = performance.now(); }, { capture: true, once: true });
  const observer = new MutationObserver(() => {
    if (window.__echo.t0 === null || ${SCREEN_TEXT} === before) return;
    observer.disconnect();
    window.__tvrAfterPaint(() => { window.__echo.t1 = performance.now(); });
  });
  observer.observe(document.querySelector('.xterm-rows'), { childList: true, subtree: true, characterData: true });`;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const percentile = (values, q) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
};

async function sample(app, key) {
  await app.execute(ARM);
  await press(app, key);
  const { t0, t1, origin } = await app.waitFor(
    "return window.__echo.t1 !== null && { ...window.__echo, origin: performance.timeOrigin }", { interval: 5 });
  if (xKeys) fromPress.push(origin + t1 - pressedAt);
  return t1 - t0;
}

async function erase(app) {
  await app.execute(ARM);
  await press(app, "\uE003");
  await app.waitFor("return window.__echo.t1 !== null", { interval: 5 });
}

async function measure(app, wake) {
  await app.navigate(`app://localhost/__workbench/terminal${wake ? "" : "?wake=off"}`);
  await app.waitFor("return window.__workbench && window.__workbench.ptyId() !== undefined", { timeout: 30000 });
  await app.waitFor(`return /[$#] *$/.test(${SCREEN_TEXT}.trimEnd() + ' ')`, { timeout: 15000 });
  const idle = [];
  for (let i = 0; i < count; i++) {
    await sleep(idleSeconds * 1000);
    idle.push(await sample(app, "a"));
    await erase(app);
  }
  const typing = [];
  for (let i = 0; i < count; i++) {
    typing.push(await sample(app, "a"));
    await sleep(gapMs);
    await erase(app);
    await sleep(gapMs);
  }
  return { idle, typing };
}

const env = new DesktopEnvironment();
env.env.SHELL = "/bin/bash";
try {
  const app = await env.launchApp();
  await app.waitFor("return document.readyState === 'complete'");
  console.log(`keystroke -> echo painted, ms (${count} keystrokes each; idle samples after ${idleSeconds} s quiet; typing every ${2 * gapMs} ms)`);
  console.log("schedule                         idle p50  idle p95  typing p50  typing p95");
  if (xKeys) {
    const window = execFileSync("xdotool", ["search", "--name", "^Tavrel$"], { env: env.env, encoding: "utf8" }).trim();
    execFileSync("xdotool", ["windowfocus", "--sync", window], { env: env.env });
  }
  const schedules = [["adaptive poll only", false], ["keystroke brings read forward", true]];
  for (const [label, wake] of xKeys ? schedules.slice(1) : schedules) {
    fromPress.length = 0;
    const { idle, typing } = await measure(app, wake);
    console.log(
      `${label.padEnd(32)} ${percentile(idle, 0.5).toFixed(0).padStart(8)}  ${percentile(idle, 0.95).toFixed(0).padStart(8)}` +
        `  ${percentile(typing, 0.5).toFixed(0).padStart(10)}  ${percentile(typing, 0.95).toFixed(0).padStart(10)}`,
    );
    if (xKeys) {
      const idlePress = fromPress.slice(0, count);
      console.log(`${"  from the X key press".padEnd(32)} ${percentile(idlePress, 0.5).toFixed(0).padStart(8)}  ${percentile(idlePress, 0.95).toFixed(0).padStart(8)}`);
    }
  }
} finally {
  await env.stop();
}
