#!/usr/bin/env node
// What wakes the app while a terminal sits idle, source by source, in the
// real desktop binary (the automation build, `make build-e2e`) on the
// terminal workbench: the panel's transport (pushed output, or the read_pty
// poll with `push=off`) and the cursor (blinking for 10 s after the focus
// comes, then at rest). Per second: the page's host calls, timer and
// animation-frame callbacks, the context switches of the window and web
// processes, and their CPU as a share of one core.
// Usage: node bench/terminal/idle-sources.mjs [--seconds 20]
import { DesktopEnvironment } from "../../e2e/lib/desktop.mjs";
import { COUNT_WAKE_UPS, contextSwitches, switchesBetween } from "../all/classroom.mjs";
import { commandOf, processTree, treeCpuSeconds } from "../all/memory.mjs";

const i = process.argv.indexOf("--seconds");
const seconds = i > 0 ? Number(process.argv[i + 1]) : 20;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const BLINKING_MS = 8000; // inside the cursor's 10 s before it rests

const app = (pid) => /^(tavrel-student|WebKitWebProces)/.test(commandOf(pid));
function sample(root) {
  const by = { window: new Map(), web: new Map() };
  for (const pid of processTree(root).filter(app)) contextSwitches(pid, by[commandOf(pid) === "tavrel-student" ? "window" : "web"]);
  return { ...by, cpu: treeCpuSeconds(root, (pid) => !app(pid)), at: Date.now() };
}

async function measure(session, root, ms) {
  await session.execute(COUNT_WAKE_UPS);
  const before = sample(root);
  await sleep(ms);
  const page = await session.execute("return window.__tvrWakeUps");
  const after = sample(root);
  const s = (after.at - before.at) / 1000;
  const f = (n) => (n / s).toFixed(2);
  return `host calls ${f(page.hostCalls)}/s, timers ${f(page.timers)}/s, frames ${f(page.frames)}/s, ` +
    `window ${f(switchesBetween(before.window, after.window))}/s, web ${f(switchesBetween(before.web, after.web))}/s, ` +
    `CPU ${((100 * (after.cpu - before.cpu)) / s).toFixed(1)} % of a core`;
}

console.log(`load ${(await import("node:fs")).readFileSync("/proc/loadavg", "utf8").trim()}`);
for (const push of ["on", "off"]) {
  const env = new DesktopEnvironment();
  env.env.SHELL = "/bin/bash";
  try {
    const session = await env.launchApp();
    await session.navigate(`app://localhost/__workbench/terminal?push=${push}`);
    await session.waitFor("return window.__workbench && window.__workbench.ptyId() !== undefined", { timeout: 30000 });
    await sleep(3000); // the prompt
    const driver = env.children.find((c) => c.spawnfile === "WebKitWebDriver");
    const root = processTree(driver.pid).find((pid) => commandOf(pid) === "tavrel-student");
    await session.click(await session.find(".xterm"));  // focus, as a student's click gives it
    console.log(`push=${push}, cursor blinking: ${await measure(session, root, BLINKING_MS)}`);
    await sleep(10000 - BLINKING_MS + 1000);
    console.log(`push=${push}, cursor at rest:  ${await measure(session, root, seconds * 1000)}`);
    // The focused input's own text caret, for comparison: xterm's input is
    // invisible, but the engine may still blink a caret in it.
    await session.execute("const s = document.createElement('style'); s.id = 'tvr-no-caret'; s.textContent = '.xterm-helper-textarea { caret-color: transparent !important; }'; document.head.appendChild(s)");
    console.log(`push=${push}, at rest, caret transparent: ${await measure(session, root, seconds * 1000)}`);
    await session.execute("document.getElementById('tvr-no-caret').remove()");
    await session.execute("document.querySelector('.xterm-helper-textarea').blur()");
    console.log(`push=${push}, unfocused:       ${await measure(session, root, seconds * 1000)}`);
  } finally {
    await env.stop();
  }
}
console.log(`load ${(await import("node:fs")).readFileSync("/proc/loadavg", "utf8").trim()}`);
