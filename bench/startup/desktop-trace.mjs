// Where a signed-in desktop start's milliseconds go, step by step, with the
// cloud holding each answer (TVR_CLOUD_DELAY_MS) or not: from the start of
// the app to its web process, the page's navigation and first byte, the entry
// script running, auth's account lookup, the access check and course read,
// auth restored, the gate passed, the course list's modules in (loaded
// ahead at launch), the cards drawn and the first live mark. The automation
// build (driven through WebDriver) is traced, so its session set-up comes
// before the navigation; the steps after it are the release build's.
//
// Run (after `make build-e2e`; needs the free ports 9500, in a namespace of
// its own when other work uses them):
//   node bench/startup/desktop-trace.mjs [delay-ms=200] [runs=5] [desktop|chromium]
//
// With "chromium", the same page steps of chromium showing the same build
// (page/dist served on port 4173, a signed-in profile made first), for the
// engine's side of the comparison; the app's own steps are then absent.
//
// With TRACE_ENTRIES set, each start also lists every fetch (sent,
// answered) and User Timing mark of the page.
//
// Each start prints every step on the page's clock (ms from navigation
// start; the start of the app and its web process come before it, negative),
// and the medians of all starts close.
import { execFileSync } from "node:child_process";
import { cpSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { startCloud } from "../../e2e/lib/cloud.mjs";
import { DesktopEnvironment, repoRoot } from "../../e2e/lib/desktop.mjs";
import { descendants, startEpochMs } from "../../e2e/lib/processes.mjs";
import { signedInAppTemplate, signedInChromiumProfile } from "../all/profiles.mjs";
import { CHROMIUM_FLAGS, stopEnvironment } from "../all/launch.mjs";
import { startPageServer } from "../all/page-server.mjs";
import { createRequire } from "node:module";

const { chromium } = createRequire(join(repoRoot, "e2e", "package.json"))("playwright-core");

const DELAY_MS = Number(process.argv[2] ?? 200);
const RUNS = Number(process.argv[3] ?? 5);
const SIDE = process.argv[4] ?? "desktop";
if (SIDE !== "desktop" && SIDE !== "chromium") throw new Error(`unknown side ${SIDE}: desktop or chromium`);
const PAGE_PORT = 4173; // where local-cloud sends a plain-browser sign-in link back to
const WAIT_FOR_TRACE =
  "performance.getEntriesByName('tvr-live-mark').length > 0 && performance.getEntriesByType('resource').some((e) => e.name.includes('/documents/progress/'))";

// Read in the page once the first live mark is there and the progress read has answered (or the time is up).
const READ_TRACE = `
  const t = performance;
  const nav = t.getEntriesByType('navigation')[0] || {};
  const mark = (name) => t.getEntriesByName(name)[0]?.startTime ?? null;
  const resource = (part) => {
    const r = t.getEntriesByType('resource').find((e) => e.name.includes(part));
    return r ? [r.startTime, r.responseEnd] : null;
  };
  const paint = (name) => t.getEntriesByName(name).find((e) => e.entryType === 'paint')?.startTime ?? null;
  return {
    timeOrigin: t.timeOrigin,
    firstByte: nav.responseStart ?? null,
    document: nav.responseEnd ?? null,
    scriptRun: mark('tvr-script-run'),
    firstPaint: paint('first-contentful-paint'),
    lookup: resource('accounts:lookup'),
    check: resource('getStudentAccess'),
    courseRead: resource('documents:runQuery'),
    progress: resource('/documents/progress/'),
    authRestored: mark('tvr-auth-restored'),
    gatePassed: mark('tvr-gate-passed'),
    listModules: mark('tvr-list-modules'),
    cards: mark('tvr-cards'),
    liveMark: mark('tvr-live-mark'),
    // Every fetch and mark of the start, for TRACE_ENTRIES.
    entries: [
      ...t.getEntriesByType('resource').map((e) => [Math.round(e.startTime), Math.round(e.responseEnd), new URL(e.name).pathname.slice(0, 60)]),
      ...t.getEntriesByType('mark').map((e) => [Math.round(e.startTime), null, e.name]),
    ].sort((a, b) => a[0] - b[0]),
  };`;

// With TRACE_DEBUG set (chromium only): each fetch's time and calling stack, and the main thread's long tasks.
const DEBUG_SCRIPT = `
  window.__debugTrace = { fetches: [], long: [] };
  const original = window.fetch;
  window.fetch = function (input, init) {
    window.__debugTrace.fetches.push({ at: performance.now(), url: String(input && input.url || input).slice(0, 80), stack: new Error().stack.split('\\n').slice(1, 8).join(' | ') });
    return original.apply(this, arguments);
  };
  new PerformanceObserver((list) => { for (const e of list.getEntries()) window.__debugTrace.long.push([Math.round(e.startTime), Math.round(e.duration)]); }).observe({ type: 'longtask', buffered: true });
`;

/** The start time (epoch ms, 10 ms steps) of the nearest process named `name` under `rootPid`. */
function startedAt(rootPid, name) {
  const found = descendants(rootPid).find((p) => p.name.startsWith(name));
  return found ? startEpochMs(found) : null;
}

const median = (values) => {
  const sorted = values.filter((v) => typeof v === "number").sort((a, b) => a - b);
  return sorted.length ? sorted[Math.floor((sorted.length - 1) / 2)] : null;
};
const fixed = (v) => (typeof v === "number" ? v.toFixed(0).padStart(6) : "     -");

const work = mkdtempSync(join(tmpdir(), "tvr-desktop-trace-"));
const display = new DesktopEnvironment();
await display.startDisplay();
const cloudData = mkdtempSync(join(work, "cloud-"));
let cloud = await startCloud({ dataDir: cloudData });
const steps = [];
let stopPages = () => {};
try {
  const pages = SIDE === "chromium" ? await startPageServer(join(repoRoot, "page", "dist"), PAGE_PORT) : null;
  stopPages = () => pages?.stop();
  const template =
    SIDE === "chromium"
      ? await signedInChromiumProfile({ display: display.env.DISPLAY, cloud, pageOrigin: pages.origin, into: join(work, "chromium") })
      : await signedInAppTemplate({ display: display.env.DISPLAY, cloud, into: join(work, "template") });
  execFileSync("npm", ["--prefix", join(repoRoot, "local-cloud"), "run", "--silent", "instructor", "--", "live", "python-live"], {
    env: { ...process.env, TVR_CLOUD_PORT: "9500", TVR_CLOUD_DATA: cloudData },
  });
  await cloud.stop();
  cloud = await startCloud({ dataDir: cloudData, delayMs: DELAY_MS });
  const report = (run, step) => {
    steps.push(step);
    console.log(`run ${run} (${SIDE}, ${DELAY_MS} ms round trip), ms from navigation start:`);
    for (const [name, at] of Object.entries(step)) console.log(`  ${fixed(at)}  ${name}`);
  };
  // With TRACE_ENTRIES set: each start's fetches (sent, answered) and marks, in order.
  const reportEntries = (trace) => {
    if (!process.env.TRACE_ENTRIES) return;
    for (const [from, to, name] of trace.entries) console.log(`    ${fixed(from)} ${to === null ? "      " : fixed(to)}  ${name}`);
  };
  const pageSteps = (trace) => ({
    "first byte": trace.firstByte,
    "document": trace.document,
    "script runs": trace.scriptRun,
    "first paint": trace.firstPaint,
    "lookup sent": trace.lookup?.[0] ?? null,
    "check sent": trace.check?.[0] ?? null,
    "course read sent": trace.courseRead?.[0] ?? null,
    "check answered": trace.check?.[1] ?? null,
    "course read answered": trace.courseRead?.[1] ?? null,
    "lookup answered": trace.lookup?.[1] ?? null,
    "auth restored": trace.authRestored,
    "gate passed": trace.gatePassed,
    "list modules in": trace.listModules,
    "cards": trace.cards,
    "progress read sent": trace.progress?.[0] ?? null,
    "progress read answered": trace.progress?.[1] ?? null,
    "live mark": trace.liveMark,
  });
  for (let run = 1; run <= RUNS; run++) {
    if (SIDE === "chromium") {
      const profile = join(work, `chromium-${run}`);
      cpSync(template, profile, { recursive: true });
      const context = await chromium.launchPersistentContext(profile, {
        executablePath: "/usr/bin/chromium",
        headless: false,
        env: { ...process.env, DISPLAY: display.env.DISPLAY },
        args: CHROMIUM_FLAGS,
      });
      try {
        const page = context.pages()[0] ?? (await context.newPage());
        if (process.env.TRACE_DEBUG) await page.addInitScript(DEBUG_SCRIPT);
        const cdp = process.env.TRACE_PROFILE ? await context.newCDPSession(page) : null;
        if (cdp) {
          await cdp.send("Profiler.enable");
          await cdp.send("Profiler.setSamplingInterval", { interval: 200 });
          await cdp.send("Profiler.start");
        }
        await page.goto(pages.origin + "/");
        await page.waitForFunction(WAIT_FOR_TRACE, null, { timeout: 15000, polling: 50 }).catch(() => {});
        const trace = await page.evaluate(`(() => {${READ_TRACE}})()`);
        report(run, pageSteps(trace));
        reportEntries(trace);
        if (process.env.TRACE_DEBUG) console.log(JSON.stringify(await page.evaluate("window.__debugTrace"), null, 1));
        if (cdp) {
          // Self time per function in the window named by TRACE_PROFILE ("from-to", ms after the first sample of the page's entry).
          const { profile } = await cdp.send("Profiler.stop");
          const nodes = new Map(profile.nodes.map((n) => [n.id, n]));
          let t = profile.startTime;
          const times = profile.timeDeltas.map((d) => (t += d));
          const entryAt = times.find((_, i) => nodes.get(profile.samples[i]).callFrame.url.includes("/assets/index-"));
          const [from, to] = process.env.TRACE_PROFILE.split("-").map(Number);
          const self = new Map();
          profile.samples.forEach((id, i) => {
            const at = (times[i] - entryAt) / 1000;
            if (at < from || at > to) return;
            const f = nodes.get(id).callFrame;
            const key = `${f.functionName || "(anon)"} ${f.url.split("/").pop()}:${f.lineNumber}:${f.columnNumber}`;
            self.set(key, (self.get(key) ?? 0) + (i + 1 < times.length ? times[i + 1] - times[i] : 0) / 1000);
          });
          for (const [key, ms] of [...self].sort((a, b) => b[1] - a[1]).slice(0, 25)) console.log(`  ${ms.toFixed(1).padStart(7)} ms  ${key}`);
        }
      } finally {
        await context.close();
        rmSync(profile, { recursive: true, force: true });
      }
      continue;
    }
    const env = new DesktopEnvironment();
    env.env.DISPLAY = display.env.DISPLAY;
    cpSync(join(template, "data"), env.env.XDG_DATA_HOME, { recursive: true });
    try {
      const launched = Date.now();
      const app = await env.launchApp();
      const sessionMade = Date.now();
      const driver = env.children.find((c) => c.spawnfile === "WebKitWebDriver");
      await app.waitFor(`return ${WAIT_FOR_TRACE}`, { timeout: 15000, interval: 50 }).catch(() => {});
      const trace = await app.execute(READ_TRACE);
      const page = (epoch) => (epoch === null ? null : epoch - trace.timeOrigin);
      report(run, {
        "app started": page(launched),
        "web process": page(startedAt(driver.pid, "WebKitWebProces")),
        "session made": page(sessionMade),
        ...pageSteps(trace),
      });
      reportEntries(trace);
    } finally {
      await stopEnvironment(env);
    }
  }
  console.log(`\nmedians of ${steps.length} starts, ${DELAY_MS} ms round trip (ms from navigation start):`);
  for (const name of Object.keys(steps[0] ?? {})) console.log(`  ${fixed(median(steps.map((s) => s[name])))}  ${name}`);
} finally {
  await stopPages();
  await cloud.stop();
  await stopEnvironment(display);
  rmSync(work, { recursive: true, force: true });
}
