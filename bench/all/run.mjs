// bench/all: starts what the rows share (an X display, local-cloud, the page
// on loopback, signed-in profiles), measures every row with its floor or peer
// in this same run, and prints one table. Started by bench/all/run.sh.
import { execFile } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync } from "node:fs";
import { join } from "node:path";
import { promisify } from "node:util";

import { startCloud } from "../../e2e/lib/cloud.mjs";
import { DesktopEnvironment, repoRoot } from "../../e2e/lib/desktop.mjs";
import { measureBridge } from "./bridge.mjs";
import { measureClass } from "./classroom.mjs";
import { CHROMIUM_FLAGS, freshHome, probe, stopEnvironment } from "./launch.mjs";
import { startPageServer } from "./page-server.mjs";
import { signedInAppTemplate, signedInChromiumProfile } from "./profiles.mjs";
import { pageWeight, strippedBinary } from "./sizes.mjs";
import { printTable } from "./table.mjs";

const run = promisify(execFile);
const work = process.env.TVR_BENCH_WORK;
const RUNS = Number(process.env.RUNS ?? 3);
// The network rows' starts per configuration: their margins are a round trip
// or two, so they take more starts than the others (at least 5).
const NETWORK_RUNS = Math.max(5, Number(process.env.NETWORK_RUNS ?? 5));
const ECHO_SAMPLES = Number(process.env.ECHO_SAMPLES ?? 100);
// ROWS=start,signed-in,network,class,bridge,drain,sizes measures only those (all by default).
const wanted = new Set((process.env.ROWS ?? "start,signed-in,network,class,bridge,drain,sizes").split(","));
const release = join(repoRoot, "build", "tavrel-student");
const automation = join(repoRoot, "build-e2e", "tavrel-student");
const haveAutomation = existsSync(automation);
const PAGE_PORT = 4173; // where local-cloud sends a plain-browser sign-in link back to
// Flat fills that mark a view as painted: the sign-in button (teal) and the
// course cards (surface); each view's final count of them is its own reference.
const SIGN_IN_FILL = "2dd4bf";
const LOBBY_FILL = "16161e";
// The live pill's fill (rgba(45,212,191,0.12) over a card's surface): the live marks.
const LIVE_FILL = "182d31";
// The round trip of the network rows: the cloud holds every answer this long.
const NETWORK_RTT_MS = 200;
// The least page there is: one block of the sign-in button's fill. What an
// engine takes to show it is the part of a start no page can remove.
const LEAST_PAGE = `data:text/html,<body style="margin:0"><div style="width:600px;height:200px;background:%23${SIGN_IN_FILL}"></div>`;

const median = (values) => {
  const sorted = values.filter((v) => v !== null && Number.isFinite(v)).sort((a, b) => a - b);
  if (sorted.length === 0) return null;
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};
const log = (line) => console.log(line);

async function startDisplay() {
  const env = new DesktopEnvironment(); // only for its free display and its clean-up
  await env.startDisplay();
  return env;
}

const spread = (values) => {
  const kept = values.filter((v) => v !== null && Number.isFinite(v));
  return kept.length ? { min: Math.min(...kept), max: Math.max(...kept), missed: values.length - kept.length } : null;
};

async function startRows({ display, configs, colour, label, runs = RUNS }) {
  const seen = Object.fromEntries(configs.map((c) => [c.name, []]));
  for (let i = 1; i <= runs; i++) {
    for (const config of configs) {
      const home = freshHome(work, config.template);
      try {
        const r = await probe({ probeBinary: join(work, "paint_probe"), display, home, argv: config.argv(home), colour, extraEnv: config.env,
          screenshot: process.env.PROBE_SCREENSHOTS && join(process.env.PROBE_SCREENSHOTS, `${label}-${i}-${config.name}.ppm`) });
        seen[config.name].push(r);
        log(`${label} run ${i} ${config.name.padEnd(10)} first paint ${r.firstPaintMs ?? "never"} ms, view ${r.paintMs === null ? "never" : `${r.paintMs} ms`} (${r.pixels} px of #${colour}), PSS ${r.pssMb} MB${r.memoryLate ? " (read late)" : ""}, RSS ${r.rssMb} MB, ${r.processes} processes`);
      } finally {
        home.remove();
      }
    }
  }
  return summarise(seen);
}

/** Each configuration's median, spread and starts, from its starts' results ({ name: [probe result] }). */
const summarise = (seen) =>
  Object.fromEntries(
    Object.entries(seen).map(([name, runs]) => [
      name,
      { paintMs: median(runs.map((r) => r.paintMs)), pssMb: median(runs.map((r) => r.pssMb)), spread: spread(runs.map((r) => r.paintMs)), starts: runs.length, results: runs },
    ]),
  );

/** The rows of several startRows calls as one (their starts together). */
const together = (parts) => {
  const seen = {};
  for (const part of parts) for (const [name, row] of Object.entries(part)) (seen[name] ??= []).push(...row.results);
  return summarise(seen);
};

async function drain() {
  const { stdout } = await run(join(repoRoot, "bench", "pty", "run.sh"), [], { maxBuffer: 1 << 24, timeout: 900000 });
  for (const line of stdout.trim().split("\n")) log(`bench/pty: ${line}`);
  const rate = (prefix) => Number(new RegExp(`^${prefix}.*?([0-9.]+) MiB/s`, "m").exec(stdout)?.[1]);
  return { floor: rate("floor"), readPty: rate("tvr-commands") };
}

const rows = {};
const xvfb = await startDisplay();
const display = xvfb.env.DISPLAY;
// The cloud's data folder outlives a restart with a delay: the signed-in profiles' accounts live there.
const cloudData = mkdtempSync(join(work, "cloud-"));
const withInstructor = (started) =>
  Object.assign(started, {
    instructor: (args) =>
      run("npm", ["--prefix", join(repoRoot, "local-cloud"), "run", "--silent", "instructor", "--", ...args], {
        env: { ...process.env, TVR_CLOUD_PORT: "9500", TVR_CLOUD_DATA: cloudData },
      }),
  });
let cloud = withInstructor(await startCloud({ dataDir: cloudData }));
const pages = await startPageServer(join(repoRoot, "page", "dist"), PAGE_PORT);
try {
  log(`machine: ${(await run("nproc")).stdout.trim()} cores, load ${(await run("cat", ["/proc/loadavg"])).stdout.trim()}`);
  // A template's chromium/ folder lands in the fresh home, where this looks.
  const chromium = (url) => (home) => ["chromium", ...CHROMIUM_FLAGS, `--user-data-dir=${join(home.env.HOME, "chromium")}`, `--app=${url}`];

  // Start-up and memory, sign-in view, fresh profiles.
  if (wanted.has("start")) rows.start = await startRows({
    display,
    label: "sign-in",
    colour: SIGN_IN_FILL,
    configs: [
      { name: "host", argv: () => [release] },
      // The compositing lever's other side, for the record.
      { name: "host-gl", argv: () => [release], env: { TVR_COMPOSITING: "on" } },
      { name: "bare", argv: () => [join(work, "bare_webview"), pages.origin + "/"] },
      { name: "chromium", argv: chromium(pages.origin + "/") },
      // The engines' own share of a start, for the record: the least page in
      // the bare window set up as the app is here, and in chromium.
      { name: "bare-least", argv: () => [join(work, "bare_webview"), LEAST_PAGE], env: { BARE_COMPOSITING: "off", GDK_GL: "disable" } },
      { name: "chrom-least", argv: chromium(LEAST_PAGE) },
    ],
  });

  // Signed-in start: lobby cards.
  if (haveAutomation && (wanted.has("signed-in") || wanted.has("class") || wanted.has("network"))) {
    const appTemplate = await signedInAppTemplate({ display, cloud, into: join(work, "app-template") });
    const chromiumTemplate = join(work, "chromium-template");
    mkdirSync(chromiumTemplate);
    await signedInChromiumProfile({ display, cloud, pageOrigin: pages.origin, into: join(chromiumTemplate, "chromium") });
    if (wanted.has("signed-in")) rows.signedIn = await startRows({
      display,
      label: "lobby",
      colour: LOBBY_FILL,
      configs: [
        { name: "host", template: appTemplate, argv: () => [release] },
        { name: "chromium", template: chromiumTemplate, argv: chromium(pages.origin + "/") },
      ],
    });
    if (wanted.has("class")) rows.class = await measureClass({ display, template: appTemplate, cloud, work, echoSamples: ECHO_SAMPLES });
    if (rows.class && !rows.class.memory.na) {
      // The same page and state outside the host, where the terminal shows its message.
      await cloud.instructor(["live", "python-live"]);
      const peer = await startRows({
        display,
        label: "class",
        colour: LOBBY_FILL,
        configs: [{ name: "chromium", template: chromiumTemplate, argv: chromium(pages.origin + "/courses/python-live/live") }],
      });
      await cloud.instructor(["end", "python-live"]);
      rows.class.peerPssMb = peer.chromium.pssMb;
    }

    // Over a network: the same starts with every answer of the cloud held
    // NETWORK_RTT_MS, beside the same starts without, and the live marks
    // (python-live is live meanwhile) in both.
    if (wanted.has("network")) {
      const host = { name: "host", template: appTemplate, argv: () => [release] };
      const peer = { name: "chromium", template: chromiumTemplate, argv: chromium(pages.origin + "/") };
      const fresh = [
        { name: "host", argv: () => [release] },
        { name: "chromium", argv: chromium(pages.origin + "/") },
      ];
      await cloud.instructor(["live", "python-live"]);
      // The starts alternate between the two latencies, one start of each
      // configuration at a time, so that a busy spell on the shared machine
      // falls on both sides alike instead of on one block of starts.
      const runs = NETWORK_RUNS;
      const seen = { near: { live: [], cards: [], signIn: [] }, far: { live: [], cards: [], signIn: [] } };
      const restartCloud = async (delayMs) => {
        await cloud.stop();
        cloud = withInstructor(await startCloud({ dataDir: cloudData, delayMs }));
      };
      for (let i = 1; i <= runs; i++) {
        for (const [side, delayMs] of [["near", 0], ["far", NETWORK_RTT_MS]]) {
          await restartCloud(delayMs);
          const at = `${delayMs} ms, start ${i}`;
          seen[side].signIn.push(await startRows({ display, label: `sign-in, ${at}`, colour: SIGN_IN_FILL, configs: fresh, runs: 1 }));
          seen[side].cards.push(await startRows({ display, label: `lobby, ${at}`, colour: LOBBY_FILL, configs: [host, peer], runs: 1 }));
          seen[side].live.push(await startRows({ display, label: `live marks, ${at}`, colour: LIVE_FILL, configs: [host], runs: 1 }));
        }
      }
      const near = { live: together(seen.near.live), cards: together(seen.near.cards), signIn: together(seen.near.signIn) };
      const far = { live: together(seen.far.live), cards: together(seen.far.cards), signIn: together(seen.far.signIn) };
      await restartCloud(0);
      await cloud.instructor(["end", "python-live"]);
      rows.network = { rttMs: NETWORK_RTT_MS, runs, near, far };
    }
  }
  if (haveAutomation && wanted.has("bridge")) rows.bridge = await measureBridge({ display });
  if (wanted.has("drain")) rows.drain = await drain();
  if (wanted.has("sizes")) {
    rows.weight = pageWeight(join(repoRoot, "page", "dist"));
    rows.binary = strippedBinary(release, work);
  }
} finally {
  await pages.stop();
  await cloud.stop();
  await stopEnvironment(xvfb);
}
printTable(rows, { haveAutomation, runs: RUNS, wanted });
