// A live class of an hour, compressed: the scripted instructor sends six
// records a second for TVR_SOAK_MINUTES (10) minutes to a student in Debian's
// chromium, while the fault relay stalls the connection for 20 s, cuts it
// twice, and the cloud restarts once. Prints one row a minute (JS heap after a
// collection, PSS of the page's and the window's processes, the cloud's
// active listeners, DOM nodes), how long the student took to follow the
// instructor after each fault, and at the end what the student shows against
// what the instructor sent last.
//
//   ip netns exec <ns> node bench/soak/run.mjs      (after make build-page)
//
// Chromium, not the desktop app: WebKitGTK gives a page no figure of its JS
// heap. The page, its SDK and the cloud are the same.
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { createRequire } from "node:module";
import { join } from "node:path";

import { processTree } from "../all/memory.mjs";
import { startPageServer } from "../all/page-server.mjs";
import { CLOUD_PORT, startCloud } from "../../e2e/lib/cloud.mjs";
import { repoRoot } from "../../e2e/lib/desktop.mjs";
import { startFaultProxy } from "../../e2e/lib/faults/fault-proxy.mjs";
import { scriptedInstructor } from "../../e2e/lib/faults/scripted-instructor.mjs";

const { chromium } = createRequire(join(repoRoot, "e2e", "package.json"))("playwright-core");

const MINUTES = Number(process.env.TVR_SOAK_MINUTES || 10);
const RECORDS_PER_SECOND = 6;
const COURSE = "python-live";
const STUDENT = "student@tavrel.test";
const CLOUD_BEHIND_RELAY = CLOUD_PORT + 1;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const minute = 60_000;
const at = (fraction) => Math.round(MINUTES * minute * fraction);

async function until(test, limitMs, everyMs = 100) {
  const start = Date.now();
  for (;;) {
    const value = await test();
    if (value) return Date.now() - start;
    if (Date.now() - start > limitMs) return null;
    await sleep(everyMs);
  }
}

function kilobytes(pid, key) {
  try {
    const line = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8").split("\n").find((l) => l.startsWith(key));
    return line ? Number(line.slice(key.length).trim().split(/\s+/)[0]) : 0;
  } catch {
    return 0;
  }
}

function cmdline(pid) {
  try {
    return readFileSync(`/proc/${pid}/cmdline`, "utf8").replaceAll("\0", " ");
  } catch {
    return "";
  }
}

/** PSS in MB of chromium's renderers (the page and its frames) and of its browser process (the window). */
function chromiumPss() {
  let web = 0;
  let window = 0;
  for (const pid of processTree(process.pid)) {
    const line = cmdline(pid);
    if (!/chrom/.test(line.split(" ")[0])) continue;
    if (line.includes("--type=renderer")) web += kilobytes(pid, "Pss:");
    else if (!line.includes("--type=")) window += kilobytes(pid, "Pss:");
  }
  return { web: web / 1024, window: window / 1024 };
}

const proxy = await startFaultProxy({ port: CLOUD_PORT, targetPort: CLOUD_BEHIND_RELAY });
// A data folder of our own, kept across the restart (the demo material is seeded into it).
const dataDir = mkdtempSync(join(tmpdir(), "tvr-soak-cloud-"));
let cloud = await startCloud({ dataDir, port: CLOUD_BEHIND_RELAY, relayPort: CLOUD_PORT });
const pageServer = await startPageServer(join(repoRoot, "page", "dist"), 4173);
const browser = await chromium.launch({
  executablePath: "/usr/bin/chromium",
  headless: true,
  args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
         "--disable-component-update", "--disable-sync"],
});
let instructor;
try {
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);

  // Sign in as a student does in a plain browser: the mailed link opens the page.
  await page.goto(pageServer.origin + "/");
  await page.getByPlaceholder("you@example.com").fill(STUDENT, { timeout: 60000 });
  const before = (await cloud.mailbox()).length;
  await page.getByRole("button", { name: "Send Sign-In Link" }).click();
  await page.getByText("Check your email").waitFor({ timeout: 30000 });
  await until(async () => (await cloud.mailbox()).length > before, 20000);
  await page.goto((await cloud.mailbox()).at(-1).link);
  await page.locator("[data-course-id]").first().waitFor({ timeout: 60000 });

  await cloud.admin("/admin/end", { courseId: COURSE });
  // Layout records name the lesson layout: the step guide it shows is where
  // the bench reads the student's position.
  instructor = await scriptedInstructor(cloud, COURSE, { flapEvery: 600, layouts: ["lesson_view"] });
  await page.goto(`${pageServer.origin}/courses/${COURSE}/live`);
  await page.getByTestId("live-badge").waitFor({ timeout: 60000 });
  const steps = (await cloud.admin("/admin/courses")).find((c) => c.id === COURSE).lessons.find((l) => l.id === instructor.lessonId).steps.length;

  const shownStep = () => page.evaluate(() => document.querySelector("[data-testid=step-pill]")?.textContent ?? "");
  const instructorStep = () => Number(instructor.last.cursor.split(".")[2]);
  /** The student shows the instructor's latest step, or the one before it (a move may be under way). */
  const following = async () => {
    const shown = await shownStep();
    const latest = instructorStep();
    return [latest, (latest + steps - 1) % steps].some((s) => shown === `Step ${s + 1} / ${steps}`);
  };
  const reconnectingShown = () => page.getByTestId("reconnecting").isVisible();

  const faults = [];
  let faultUnderWay = false;
  const runFault = async (name, cause, heal) => {
    faultUnderWay = true;
    const started = Date.now();
    await cause();
    const noticed = await until(reconnectingShown, 30000);
    await heal();
    const healed = Date.now();
    const back = await until(async () => !(await reconnectingShown()), 60000);
    const follows = await until(following, 30000);
    faults.push({ name, noticedS: noticed === null ? "never" : (noticed / 1000).toFixed(1),
                  followsS: follows === null ? "never" : ((Date.now() - healed) / 1000).toFixed(1),
                  connectionBackS: back === null ? "never" : (back / 1000).toFixed(1), totalS: ((Date.now() - started) / 1000).toFixed(0) });
    faultUnderWay = false;
  };
  const schedule = [
    { at: at(0.3), run: () => runFault("stall 20 s", async () => proxy.stall(), async () => { await sleep(20000); proxy.resume(); }) },
    { at: at(0.45), run: () => runFault("cut", async () => { proxy.stall(); proxy.cut(); }, async () => { await sleep(3000); proxy.resume(); }) },
    { at: at(0.6), run: () => runFault("cloud restart", async () => { await cloud.stop(); }, async () => {
        cloud = await startCloud({ dataDir, port: CLOUD_BEHIND_RELAY, relayPort: CLOUD_PORT }); }) },
    { at: at(0.75), run: () => runFault("cut", async () => { proxy.stall(); proxy.cut(); }, async () => { await sleep(3000); proxy.resume(); }) },
  ];

  const rows = [];
  const sample = async (label) => {
    await cdp.send("HeapProfiler.collectGarbage");
    const heap = await cdp.send("Runtime.getHeapUsage");
    const pss = chromiumPss();
    // Every session value renews the broadcast listen, and records change the
    // view three times a second: one read can fall between two halves of a
    // change. The median of five reads 200 ms apart is the settled figure.
    const listenerReads = [];
    const domReads = [];
    for (let i = 0; i < 5; i++) {
      // During the restart there is no cloud to ask for a moment.
      let total = null;
      for (let tries = 0; tries < 120 && total === null; tries++) {
        total = await cloud.admin("/admin/listeners").then((answer) => answer.total, () => null);
        if (total === null) await sleep(250);
      }
      listenerReads.push(total);
      domReads.push(await page.evaluate(() => document.getElementsByTagName("*").length));
      await sleep(200);
    }
    const median = (list) => [...list].sort((a, b) => a - b)[2];
    const listeners = median(listenerReads);
    const dom = median(domReads);
    rows.push({ label, heapMb: heap.usedSize / 2 ** 20, webMb: pss.web, windowMb: pss.window, listeners, dom });
    const r = rows.at(-1);
    // "*": taken while a fault was under way.
    const mark = faultUnderWay ? "*" : " ";
    console.log(`${String(label).padStart(6)}${mark}${r.heapMb.toFixed(1).padStart(8)} ${r.webMb.toFixed(0).padStart(8)} ${r.windowMb.toFixed(0).padStart(8)} ${String(r.listeners).padStart(9)} ${String(r.dom).padStart(6)}`);
  };

  console.log(`soak: ${MINUTES} min, ${RECORDS_PER_SECOND} records/s, course ${COURSE}`);
  console.log(`minute   heap MB   web MB  win. MB listeners    DOM`);
  const start = Date.now();
  instructor.start(RECORDS_PER_SECOND);
  let nextSample = 0;
  const pending = [...schedule];
  let faultRun = Promise.resolve();
  while (Date.now() - start < MINUTES * minute) {
    const elapsed = Date.now() - start;
    if (pending.length && elapsed >= pending[0].at) faultRun = faultRun.then(pending.shift().run);
    if (elapsed >= nextSample * minute) await sample(nextSample++);
    await sleep(250);
  }
  await faultRun;
  await instructor.stop();
  await sleep(5000);
  await sample("end");

  console.log("\nfault            noticed(s)  conn. back(s)  follows(s)");
  for (const f of faults) console.log(`${f.name.padEnd(16)} ${String(f.noticedS).padStart(10)} ${String(f.connectionBackS).padStart(14)} ${String(f.followsS).padStart(11)}`);

  const seen = await page.evaluate(() => ({
    step: document.querySelector("[data-testid=step-pill]")?.textContent ?? null,
    snippet: document.querySelector("[data-testid=snippet-code]")?.textContent ?? null,
    layout: [...document.querySelectorAll("[data-testid=classroom-header] button[aria-pressed=true]")].map((b) => b.getAttribute("title")).join(","),
    stepVideo: !!document.querySelector("[data-testid=step-video]"),
  }));
  console.log("\nsent by the instructor:", JSON.stringify(instructor.sent));
  console.log("instructor's last:", JSON.stringify(instructor.last));
  console.log(`student shows: step "${seen.step}" (instructor: step ${instructorStep() + 1} / ${steps}), snippet ${JSON.stringify(seen.snippet)}, layout button "${seen.layout}", step video ${seen.stepVideo ? "shown" : "none"}`);

  const mean = (list, key) => list.reduce((s, r) => s + r[key], 0) / list.length;
  const numbered = rows.filter((r) => typeof r.label === "number");
  const early = numbered.filter((r) => r.label >= 2 && r.label <= 6);
  const late = numbered.slice(-5);
  console.log("\nlast 5 minutes against minutes 2-6 (goal: within 10 %; listeners and DOM nodes equal):");
  for (const key of ["heapMb", "webMb", "windowMb", "listeners", "dom"]) {
    const a = mean(early, key);
    const b = mean(late, key);
    console.log(`  ${key.padEnd(10)} ${a.toFixed(1).padStart(8)} -> ${b.toFixed(1).padStart(8)}  (${(((b - a) / a) * 100).toFixed(1)} %)`);
  }
} finally {
  await instructor?.stop().catch(() => {});
  await browser.close();
  await pageServer.stop();
  await proxy.stop();
  await cloud.stop();
  rmSync(dataDir, { recursive: true, force: true });
}
