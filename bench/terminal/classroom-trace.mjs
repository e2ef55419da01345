// Where a flood's time goes in the classroom, in the real desktop binary (the
// automation build): `cat` of 16 MiB in the class's terminal panel, then
// xterm's own write rate on the same page (bench/all's floor), each traced in
// the page's world:
//  - every bridge answer: when it reached the page, its output's size, and
//    how long the page's own handling of it took (the clone of its detail
//    into the page's world included);
//  - every read_pty request the panel sent;
//  - animation frames, and with --probe the page's main thread busy spells
//    (gaps over 4 ms in a message-loop probe; the probe itself costs some
//    time, alike on both sides);
//  - the floor's writes: from each write to its parsed callback;
//  - the CPU time of the app's web and window processes in each.
// Several binaries (A/B builds of the page and host) are measured in turns,
// each round launching each binary afresh and flooding it --repeats times, so
// a shared machine's load falls on all of them alike; each flood of the panel
// is paired with a floor measured right after it.
// Usage: bench/terminal/classroom-trace.sh [--rounds 3] [--repeats 2] [--probe] [--timeline] [binary ...]
//        (default binary: build-e2e/tavrel-student)
import { execFile } from "node:child_process";
import { cpSync, existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, join } from "node:path";
import { promisify } from "node:util";

import { startCloud } from "../../e2e/lib/cloud.mjs";
import { DesktopEnvironment, repoRoot } from "../../e2e/lib/desktop.mjs";
import { XTERM_FLOOR, press, textFile, watched, WATCH, loadXterm, panelSize } from "../all/classroom.mjs";
import { stopEnvironment } from "../all/launch.mjs";
import { processTree } from "../all/memory.mjs";
import { signedInAppTemplate } from "../all/profiles.mjs";

const run = promisify(execFile);
const MIB = 1 << 20;
const args = process.argv.slice(2);
const flag = (name) => args.includes(name);
const valueOf = (name, fallback) => (args.includes(name) ? args[args.indexOf(name) + 1] : fallback);
const ROUNDS = Number(valueOf("--rounds", 3));
const PROBE = flag("--probe");
const TIMELINE = flag("--timeline");
const REPEATS = Number(valueOf("--repeats", 2));
const binaries = args.filter((a, i) => !a.startsWith("--") && args[i - 1] !== "--rounds" && args[i - 1] !== "--repeats");
if (binaries.length === 0) binaries.push(join(repoRoot, "build-e2e", "tavrel-student"));
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Page world: records answers, requests, frames and (optionally) busy spells
// until __tvrTrace.stop is set.
const TRACE = `
  const [probe] = arguments;
  const t = (window.__tvrTrace = { answers: [], requests: [], frames: [], busy: [], writes: [], stop: false });
  const sizeOf = (d) => typeof d === 'string' ? d.length
    : d && d.r && d.r.value && typeof d.r.value.output === 'string' ? d.r.value.output.length : 0;
  if (!window.__tvrTraceHeard) {
    window.__tvrTraceHeard = true;
    let arrived = 0, partBytes = 0;
    // Long strings of an answer arrive ahead of it as parts of their own.
    document.addEventListener('tvr-bridge-part', (e) => { if (typeof e.detail === 'string') partBytes += e.detail.length; });
    // Before every other listener (capture on the window), and after the page's own (on the document).
    window.addEventListener('tvr-bridge-response', () => { arrived = performance.now(); }, true);
    document.addEventListener('tvr-bridge-response', (e) => {
      const now = performance.now();
      window.__tvrTrace.answers.push([arrived, now - arrived, partBytes || sizeOf(e.detail)]);
      partBytes = 0;
    });
    document.addEventListener('tvr-bridge-request', (e) => {
      if (typeof e.detail === 'string' && e.detail.includes('"read_pty"')) window.__tvrTrace.requests.push(performance.now());
    });
  }
  const frame = (at) => { t.frames.push(at); if (!t.stop) requestAnimationFrame(frame); };
  requestAnimationFrame(frame);
  if (probe) {
    const channel = new MessageChannel();
    let last = performance.now();
    channel.port1.onmessage = () => {
      const now = performance.now();
      if (now - last > 4) t.busy.push([last, now]);
      last = now;
      if (!t.stop) channel.port2.postMessage(0);
    };
    channel.port2.postMessage(0);
  }`;

const COLLECT = `const t = window.__tvrTrace; t.stop = true; return { answers: t.answers, requests: t.requests, frames: t.frames, busy: t.busy, writes: t.writes, start: (window.__tvrWatch || {}).start, end: (window.__tvrWatch || {}).painted };`;

// CPU seconds (user + system) of the app's web process and window process.
function appCpu(env) {
  const driver = env.children.find((c) => c.spawnfile === "WebKitWebDriver");
  const seconds = { web: 0, window: 0 };
  for (const pid of processTree(driver.pid)) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      // The window process is the driver's child, whatever its binary is called.
      const key = Number(fields[1]) === driver.pid ? "window"
        : readFileSync(`/proc/${pid}/comm`, "utf8").startsWith("WebKitWebProces") ? "web" : null;
      if (!key) continue;
      seconds[key] += (Number(fields[11]) + Number(fields[12])) * 10;  // USER_HZ ticks to ms
    } catch {
      // gone meanwhile
    }
  }
  return seconds;
}
const cpuText = (before, after) => `CPU web ${(after.web - before.web).toFixed(0)} ms, window ${(after.window - before.window).toFixed(0)} ms`;

const median = (values) => {
  const s = [...values].sort((a, b) => a - b);
  return s.length ? (s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2) : NaN;
};
const within = (at, start, end) => at >= start && at <= end;

function summarize(label, trace, start, end, bytes) {
  const ms = end - start;
  const inside = (list) => list.filter((x) => within(Array.isArray(x) ? x[0] : x, start, end));
  const answers = inside(trace.answers).filter((a) => a[2] > 0);
  const sizes = answers.map((a) => a[2] / 1024);
  const handling = answers.map((a) => a[1]);
  const busy = inside(trace.busy).reduce((sum, [a, b]) => sum + (b - a), 0);
  const frames = inside(trace.frames).length;
  const writes = trace.writes.filter((w) => within(w[0], start, end));
  const mib = bytes / MIB;
  const parts = [
    `${label}: ${ms.toFixed(0)} ms (${(ms / mib).toFixed(1)} ms/MiB), ${frames} frames (${(frames / mib).toFixed(2)}/MiB)`,
  ];
  if (answers.length) {
    parts.push(`${answers.length} answers, KiB min/median/max ${Math.min(...sizes).toFixed(0)}/${median(sizes).toFixed(0)}/${Math.max(...sizes).toFixed(0)}, ` +
      `handling median ${median(handling).toFixed(1)} ms, sum ${handling.reduce((a, b) => a + b, 0).toFixed(0)} ms, ${inside(trace.requests).length} reads sent`);
  }
  if (writes.length) parts.push(`${writes.length} writes, write-to-parsed median ${median(writes.map((w) => w[1] - w[0])).toFixed(1)} ms`);
  if (PROBE) parts.push(`main thread busy ${busy.toFixed(0)} ms, idle ${(ms - busy).toFixed(0)} ms (${((ms - busy) / mib).toFixed(1)} ms/MiB)`);
  console.log(`  ${parts.join("; ")}`);
  if (TIMELINE) {
    const events = [
      ...answers.map((a) => [a[0], `answer ${(a[2] / 1024).toFixed(0)} KiB, handled in ${a[1].toFixed(1)} ms`]),
      ...inside(trace.requests).map((r) => [r, "read sent"]),
      ...inside(trace.frames).map((f) => [f, "frame"]),
      ...inside(trace.busy).map(([a, b]) => [a, `busy ${(b - a).toFixed(1)} ms`]),
      ...writes.map((w) => [w[0], `write, parsed after ${(w[1] - w[0]).toFixed(1)} ms`]),
    ].sort((a, b) => a[0] - b[0]);
    for (const [at, what] of events.slice(0, 80)) console.log(`    ${(at - start).toFixed(1).padStart(8)} ${what}`);
  }
  return ms;
}

async function measure(binary, template, cloud, display, file) {
  const env = new DesktopEnvironment();
  env.env.DISPLAY = display;
  env.env.SHELL = "/bin/bash";
  cpSync(join(template, "data"), env.env.XDG_DATA_HOME, { recursive: true });
  try {
    const app = await env.launchApp({ binary });
    await app.call("POST", "/timeouts", { script: 600000 });
    await app.waitFor("return !!document.querySelector('[data-course-id]')", { timeout: 60000 });
    await app.navigate("app://localhost/courses/python-live/live");
    await app.waitFor("return !!document.querySelector('.xterm-rows')", { timeout: 30000 });
    await app.click(await app.find(".xterm"));
    const typeLine = (text) => press(app, text + "\uE007");
    await sleep(2000);
    await app.execute(WATCH, ["TVR_42_WARM", "Enter"]);
    await typeLine(`head -c ${4 * MIB} ${file}; echo TVR_$((6*7))_WARM`);
    await watched(app, 600000);
    await loadXterm(app);
    const size = await app.execute(panelSize);
    const pairs = [];
    for (let repeat = 1; repeat <= REPEATS; repeat++) {
      await typeLine("clear");
      await sleep(1000);
      await app.execute(WATCH, ["TVR_42_END", "Enter"]);
      await app.execute(TRACE, [PROBE]);
      const cpuBefore = appCpu(env);
      await typeLine(`cat ${file}; echo TVR_$((6*7))_END`);
      await watched(app, 600000);
      const cpuPanel = appCpu(env);
      const panel = await app.execute(COLLECT);
      await app.execute(TRACE, [PROBE]);
      const start = await app.execute("return performance.now()");
      const cpuFloorBefore = appCpu(env);
      const floorMs = await app.executeAsync(XTERM_FLOOR, [16 * MIB, 4 * MIB, size[0], size[1]]);
      const cpuFloor = appCpu(env);
      const floor = await app.execute(COLLECT);
      const floorWrites = floor.writes.filter((w) => w[2]);  // the timed ones
      const floorStart = floorWrites.length ? floorWrites[0][0] : start;
      console.log(`${basename(binary)} (${binary}), flood ${repeat}:`);
      const panelMs = summarize("panel", panel, panel.start, panel.end, 16 * MIB);
      console.log(`  panel ${cpuText(cpuBefore, cpuPanel)} (typing and the painted check included)`);
      summarize("floor", floor, floorStart, floorStart + floorMs, 16 * MIB);
      console.log(`  floor ${cpuText(cpuFloorBefore, cpuFloor)} (its 4 MiB warm-up included)`);
      console.log(`  ratio floor/panel ${(floorMs / panelMs).toFixed(2)}x`);
      // bench/all's floor repeats one line; the panel's file has no two alike.
      await app.execute(TRACE, [PROBE]);
      const variedMs = await app.executeAsync(XTERM_FLOOR, [16 * MIB, 4 * MIB, size[0], size[1], true]);
      const varied = await app.execute(COLLECT);
      const variedWrites = varied.writes.filter((w) => w[2]);
      summarize("floor, varied lines", varied, variedWrites[0][0], variedWrites[0][0] + variedMs, 16 * MIB);
      console.log(`  ratio varied floor/panel ${(variedMs / panelMs).toFixed(2)}x`);
      pairs.push({ panelMs, floorMs, variedMs, panelWebCpu: cpuPanel.web - cpuBefore.web });
    }
    return pairs;
  } finally {
    await stopEnvironment(env);
  }
}

for (const binary of binaries) if (!existsSync(binary)) throw new Error(`no binary at ${binary}`);
const work = mkdtempSync(join(tmpdir(), "tvr-class-trace-"));
const xvfb = new DesktopEnvironment();
await xvfb.startDisplay();
const cloud = await startCloud();
cloud.instructor = (a) =>
  run("npm", ["--prefix", join(repoRoot, "local-cloud"), "run", "--silent", "instructor", "--", ...a], {
    env: { ...process.env, TVR_CLOUD_PORT: "9500", TVR_CLOUD_DATA: cloud.dataDir },
  });
const results = Object.fromEntries(binaries.map((b) => [b, []]));
try {
  const display = xvfb.env.DISPLAY;
  // Copying the profile may meet the engine's journal files vanishing as it ends: try again.
  let template;
  for (let attempt = 1; !template; attempt++) {
    try {
      template = await signedInAppTemplate({ display, cloud, into: join(work, `app-template-${attempt}`) });
    } catch (failure) {
      if (attempt === 3) throw failure;
      console.log(`signed-in profile, attempt ${attempt} failed: ${failure.message}`);
    }
  }
  const file = join(work, "sixteen-mib.txt");
  textFile(file, 16 * MIB);
  await cloud.instructor(["live", "python-live"]);
  for (let round = 1; round <= ROUNDS; round++) {
    console.log(`round ${round}, load ${readFileSync("/proc/loadavg", "utf8").trim()}`);
    for (const binary of binaries) results[binary].push(...(await measure(binary, template, cloud, display, file)));
  }
  console.log("medians:");
  for (const [binary, runs] of Object.entries(results)) {
    const ratios = runs.map((r) => r.floorMs / r.panelMs);
    const variedRatios = runs.map((r) => r.variedMs / r.panelMs);
    console.log(`  ${basename(binary)}: panel ${median(runs.map((r) => r.panelMs)).toFixed(0)} ms, floor ${median(runs.map((r) => r.floorMs)).toFixed(0)} ms, ` +
      `ratio median ${median(ratios).toFixed(2)}x (${ratios.map((r) => r.toFixed(2)).join(" ")}), ` +
      `varied floor ${median(runs.map((r) => r.variedMs)).toFixed(0)} ms, ratio median ${median(variedRatios).toFixed(2)}x (${variedRatios.map((r) => r.toFixed(2)).join(" ")}), panel web-process CPU median ${median(runs.map((r) => r.panelWebCpu)).toFixed(0)} ms`);
  }
} finally {
  await cloud.instructor(["end", "python-live"]).catch(() => {});
  await cloud.stop();
  await xvfb.stop();
  rmSync(work, { recursive: true, force: true });
}
