#!/usr/bin/env node
// What an idle live class costs, source by source, in the real desktop
// binary (the automation build, `make build-e2e`): a student in python-live
// with the terminal focused and its cursor at rest, measured as it is, then
// with the stream's player frame taken out (the local build's video stand-in),
// then with the live dot taken out too, then with the terminal unfocused.
// Each step's difference is what the source removed cost. Per second: the
// page's host calls, the context switches of the window and web processes,
// and their CPU as a share of one core, then that CPU by thread (the busiest
// few, "window:" or "web:" and the thread's name, "main" for the process's
// own), which tells a source that wakes more often from one whose wake-ups
// cost more. Uses the loopback port 9500 (run it in a network namespace of
// its own when others may use the port). TVR_E2E_BINARY measures another
// build (an older commit's, say) with the same script.
// Usage: node bench/terminal/class-idle-sources.mjs [--seconds 20]
import { readFileSync, readdirSync } from "node:fs";

import { COUNT_WAKE_UPS, contextSwitches, switchesBetween } from "../all/classroom.mjs";
import { stopEnvironment } from "../all/launch.mjs";
import { commandOf, processTree, treeCpuSeconds } from "../all/memory.mjs";
import { startLiveClass } from "./live-class.mjs";

const i = process.argv.indexOf("--seconds");
const seconds = i > 0 ? Number(process.argv[i + 1]) : 20;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const load = () => readFileSync("/proc/loadavg", "utf8").trim();
const isApp = (pid) => /^(tavrel-student|WebKitWebProces)/.test(commandOf(pid));

// CPU ticks so far of each thread of the window and web processes, by "pid/tid".
function threadTicks(root) {
  const ticks = new Map();
  for (const pid of processTree(root).filter(isApp)) {
    const side = commandOf(pid) === "tavrel-student" ? "window" : "web";
    let tasks = [];
    try {
      tasks = readdirSync(`/proc/${pid}/task`);
    } catch {
      continue; // gone meanwhile
    }
    for (const task of tasks) {
      try {
        const stat = readFileSync(`/proc/${pid}/task/${task}/stat`, "utf8");
        const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
        const name = task === String(pid) ? "main" : stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
        ticks.set(`${pid}/${task}`, { name: `${side}:${name}`, ticks: Number(fields[11]) + Number(fields[12]) });
      } catch {
        // ended meanwhile
      }
    }
  }
  return ticks;
}

function sample(root) {
  const by = { window: new Map(), web: new Map() };
  for (const pid of processTree(root).filter(isApp)) contextSwitches(pid, by[commandOf(pid) === "tavrel-student" ? "window" : "web"]);
  return { ...by, threads: threadTicks(root), cpu: treeCpuSeconds(root, (pid) => !isApp(pid)), at: Date.now() };
}

// The busiest threads between two samples, as % of a core, threads of one name summed.
function busiestThreads(before, after, s) {
  const byName = new Map();
  for (const [thread, { name, ticks }] of after.threads) {
    const spent = ticks - (before.threads.get(thread)?.ticks ?? 0);
    if (spent > 0) byName.set(name, (byName.get(name) ?? 0) + spent);
  }
  return [...byName]
    .sort((a, b) => b[1] - a[1])
    .slice(0, 6)
    .map(([name, ticks]) => `${name} ${((100 * ticks) / 100 / s).toFixed(2)}`) // USER_HZ ticks
    .join(", ");
}

async function measure(app, root, label) {
  await app.execute(COUNT_WAKE_UPS);
  const before = sample(root);
  await sleep(seconds * 1000);
  const page = await app.execute("return window.__tvrWakeUps");
  const after = sample(root);
  const s = (after.at - before.at) / 1000;
  const f = (n) => (n / s).toFixed(1);
  console.log(`${label.padEnd(34)} host calls ${f(page.hostCalls)}/s, window ${f(switchesBetween(before.window, after.window))}/s, ` +
    `web ${f(switchesBetween(before.web, after.web))}/s, CPU ${((100 * (after.cpu - before.cpu)) / s).toFixed(1)} % of a core (load ${load()})`);
  console.log(`${"".padEnd(34)} by thread, % of a core: ${busiestThreads(before, after, s)}`);
}

const liveClass = await startLiveClass("tvr-class-idle-");
try {
  const { env, app, root } = await liveClass.open();
  try {
    await sleep(12000); // the terminal's cursor rests after 10 s
    await measure(app, root, "live class, terminal focused");
    await app.execute("document.querySelectorAll('iframe').forEach((frame) => frame.remove())");
    await measure(app, root, "... without the player frame");
    await app.execute("document.querySelectorAll('.live-pulse').forEach((dot) => dot.remove())");
    await measure(app, root, "... and without the live dot");
    await app.execute("document.querySelector('.xterm-helper-textarea').blur()");
    await measure(app, root, "... and the terminal unfocused");
  } finally {
    await stopEnvironment(env);
  }
} finally {
  await liveClass.stop();
}
