// The one table bench/all prints: every row's figure, its floor or peer from
// the same run, the ratio, the goal and whether it holds (Markdown, so a run
// can be pasted as it is).
const MIB = 1 << 20;
const fixed = (v, d = 0) => (v === null || v === undefined || !Number.isFinite(v) ? "?" : v.toFixed(d));
const ratio = (a, b) => (a && b ? a / b : null);
const holds = (checks) => (checks.some((c) => c === null) ? "?" : checks.every(Boolean) ? "yes" : "no");
// For a row with a floor and a peer: which of the two goals holds.
const holdsBoth = (floor, peer) =>
  floor === peer ? holds([floor]) : `floor: ${holds([floor])}, chromium: ${holds([peer])}`;
const na = (reason) => ({ measured: `n/a (${reason})`, floor: "", ratio: "", holds: "n/a" });

const MEMORY_GOAL = "≤ 0.69× chromium";
const ECHO_GOAL = "p50 ≤ 10 / p95 ≤ 20 ms";
const IDLE_GOAL = "0 host calls; ≤ 2 % of a core";

export function printTable(rows, { runs, wanted }) {
  const noE2e = "needs `make build-e2e`";
  const out = [];
  const add = (name, cells, goal) => out.push([name, cells.measured, cells.floor, cells.ratio, goal, cells.holds]);

  const s = rows.start;
  if (s) {
    const f = ratio(s.host.paintMs, s.bare.paintMs);
    const c = ratio(s.host.paintMs, s.chromium.paintMs);
    add("start-up", {
      measured: `${fixed(s.host.paintMs)} ms`,
      floor: `bare window ${fixed(s.bare.paintMs)} ms; chromium ${fixed(s.chromium.paintMs)} ms`,
      ratio: `${fixed(f, 2)}× floor; ${fixed(c, 2)}× chromium`,
      holds: holdsBoth(f === null ? null : f <= 1.1, c === null ? null : c <= 0.7),
    }, "≤ 1.1× floor, ≤ 0.7× chromium");
  }
  if (!wanted.has("signed-in")) {
    // not asked for
  } else if (rows.signedIn) {
    const h = rows.signedIn.host.paintMs;
    const p = rows.signedIn.chromium.paintMs;
    const c = ratio(h, p);
    add("signed-in start", { measured: `${fixed(h)} ms`, floor: `chromium ${fixed(p)} ms`, ratio: `${fixed(c, 2)}× chromium`, holds: holds([c === null ? null : c <= 0.7]) }, "≤ 0.7× chromium");
  } else add("signed-in start", na(noE2e), "≤ 0.7× chromium");
  if (!wanted.has("network")) {
    // not asked for
  } else if (rows.network) {
    const { rttMs, runs: networkRuns, near, far } = rows.network;
    // A median with its spread: "1630 ms (1580–1702)".
    const ms = (row) => `${fixed(row.paintMs)} ms${row.spread ? ` (${fixed(row.spread.min)}–${fixed(row.spread.max)}${row.spread.missed ? `, ${row.spread.missed} never` : ""})` : ""}`;
    const trips = (slow, fast) => (slow === null || fast === null ? null : (slow - fast) / rttMs);
    const signed = (v) => (v === null ? "?" : `${v >= 0 ? "+" : "−"}${fixed(Math.abs(v), 1)}`);
    // A start shown beside chromium showing the same build at the same latency.
    const besideChromium = (name, pair, measured = ms(pair.host)) => {
      const c = ratio(pair.host.paintMs, pair.chromium.paintMs);
      add(name, { measured, floor: `chromium ${ms(pair.chromium)}`, ratio: `${fixed(c, 2)}× chromium`, holds: holds([c === null ? null : c <= 0.7]) }, "≤ 0.7× chromium");
    };
    if (near.signIn) besideChromium("sign-in view, 0 ms (network rows' starts)", near.signIn);
    besideChromium("signed-in start, 0 ms (network rows' starts)", near.cards, `cards ${ms(near.cards.host)}`);
    besideChromium(`sign-in view, ${rttMs} ms round trip`, far.signIn);
    const cards = trips(far.cards.host.paintMs, near.cards.host.paintMs);
    const live = trips(far.live.host.paintMs, near.live.host.paintMs);
    const peer = ratio(far.cards.host.paintMs, far.cards.chromium.paintMs);
    add(`signed-in start, ${rttMs} ms round trip`, {
      measured: `cards ${ms(far.cards.host)}, ${signed(cards)} round trips over 0 ms; live marks ${ms(far.live.host)}, ${signed(live)} over 0 ms: ${ms(near.live.host)}`,
      floor: `chromium: cards ${ms(far.cards.chromium)}`,
      ratio: `${fixed(peer, 2)}× chromium`,
      holds: holds([cards === null ? null : cards <= 1, live === null ? null : live <= 3, peer === null ? null : peer <= 0.7]),
    }, "cards ≤ +1 round trip, live marks ≤ +3; ≤ 0.7× chromium");
  } else add("signed-in start over a network", na(noE2e), "cards ≤ +1 round trip, live marks ≤ +3; ≤ 0.7× chromium");
  if (s) {
    const f = ratio(s.host.pssMb, s.bare.pssMb);
    const c = ratio(s.host.pssMb, s.chromium.pssMb);
    add("memory", {
      measured: `${fixed(s.host.pssMb)} MB PSS`,
      floor: `bare window ${fixed(s.bare.pssMb)} MB; chromium ${fixed(s.chromium.pssMb)} MB`,
      ratio: `${fixed(f, 2)}× floor; ${fixed(c, 2)}× chromium`,
      holds: holdsBoth(f === null ? null : f <= 1.0, c === null ? null : c <= 0.75),
    }, "≤ 1.0× floor, ≤ 0.75× chromium");
  }
  if (s?.["host-gl"]) {
    const g = s["host-gl"];
    add("(compositing forced on)", {
      measured: `start-up ${fixed(g.paintMs)} ms, ${fixed(g.pssMb)} MB PSS`,
      floor: "bare window, chromium as above",
      ratio: `${fixed(ratio(g.paintMs, s.bare.paintMs), 2)}× / ${fixed(ratio(g.pssMb, s.bare.pssMb), 2)}× floor; ${fixed(ratio(g.paintMs, s.chromium.paintMs), 2)}× / ${fixed(ratio(g.pssMb, s.chromium.pssMb), 2)}× chromium`,
      holds: "(for the record)",
    }, "—");
  }
  if (s?.["bare-least"]) {
    const least = s["bare-least"].paintMs;
    add("(least page)", {
      measured: `bare window set up as the app, one-block page: ${fixed(least)} ms`,
      floor: `chromium on it ${fixed(s["chrom-least"].paintMs)} ms; on the app's page ${fixed(s.chromium.paintMs)} ms`,
      ratio: `${fixed(ratio(least, s.chromium.paintMs), 2)}× chromium on the app's page`,
      holds: "(for the record)",
    }, "—");
  }
  const cls = rows.class;
  if (!wanted.has("class")) {
    // not asked for
  } else if (!cls) {
    for (const [name, goal] of [["memory in class", MEMORY_GOAL], ["echo", ECHO_GOAL], ["terminal", "≥ 1.0×"], ["idle class", IDLE_GOAL], ["output on its own", "p95 ≤ 33 ms"], ["Ctrl-C during yes", "≤ 300 ms"]]) add(name, na(noE2e), goal);
  } else {
    if (cls.memory.na) add("memory in class", na(cls.memory.na), MEMORY_GOAL);
    else {
      const c = ratio(cls.memory.pssMb, cls.peerPssMb);
      add("memory in class", { measured: `${fixed(cls.memory.pssMb)} MB PSS (automation build)`, floor: `chromium ${fixed(cls.peerPssMb)} MB`, ratio: `${fixed(c, 2)}× chromium`, holds: holds([c === null ? null : c <= 0.69]) }, MEMORY_GOAL);
    }
    if (cls.echo.na) add("echo", na(cls.echo.na), ECHO_GOAL);
    else add("echo", { measured: `p50 ${fixed(cls.echo.p50)} ms / p95 ${fixed(cls.echo.p95)} ms (${cls.echo.samples} keys, each after 10 s idle)`, floor: "—", ratio: "—", holds: holds([cls.echo.p50 <= 10 && cls.echo.p95 <= 20]) }, ECHO_GOAL);
    if (cls.quiet) {
      const q = cls.quiet;
      const share = (100 * q.cpuSeconds) / q.seconds;
      const w = q.perSecond;
      add("idle class", {
        measured: `${q.hostCalls} host calls, ${fixed(q.cpuSeconds, 2)} s CPU (window + web) in ${fixed(q.seconds)} s`,
        floor: `wake-ups/s: window ${fixed(w.window, 1)}, web ${fixed(w.web, 1)}; page timers ${fixed(w.timers, 2)}, frames ${fixed(w.frames, 2)}`,
        ratio: `${fixed(share, 1)} % of a core`,
        holds: holds([q.hostCalls === 0 && share <= 2]),
      }, IDLE_GOAL);
    }
    if (cls.ticks) add("output on its own", { measured: `p50 ${fixed(cls.ticks.p50)} ms / p95 ${fixed(cls.ticks.p95)} ms (${cls.ticks.samples} lines, one a second)`, floor: "—", ratio: "—", holds: holds([cls.ticks.p95 <= 33]) }, "p95 ≤ 33 ms");
    if (cls.interrupt) add("Ctrl-C during yes", { measured: `${fixed(cls.interrupt.ms)} ms to the prompt's answer`, floor: "—", ratio: "—", holds: holds([cls.interrupt.ms <= 300]) }, "≤ 300 ms");
    if (cls.idle) {
      add("(idle in class)", {
        measured: `${fixed(cls.idle.cpuSeconds, 2)} s CPU in ${fixed(cls.idle.seconds)} s`,
        floor: "—",
        ratio: `${fixed((100 * cls.idle.cpuSeconds) / cls.idle.seconds, 1)} % of a core`,
        holds: "(for the record)",
      }, "—");
    }
    if (cls.terminal.na) add("terminal", na(cls.terminal.na), "≥ 1.0×");
    else {
      const t = cls.terminal;
      const r = t.floorMs ? t.floorMs / t.catMs : null;
      add("terminal", {
        measured: `16 MiB in ${fixed(t.catMs)} ms = ${fixed((16 * 1000) / t.catMs, 1)} MiB/s`,
        floor: t.floorMs ? `xterm alone ${fixed(t.floorMs)} ms = ${fixed((16 * 1000) / t.floorMs, 1)} MiB/s` : "xterm not installed",
        ratio: `${fixed(r, 2)}×`,
        holds: holds([r === null ? null : r >= 1.0]),
      }, "≥ 1.0×");
    }
  }
  if (!wanted.has("bridge")) {
    // not asked for
  } else if (rows.bridge) {
    const b = rows.bridge;
    const r = ratio(b.command, b.echo);
    add("bridge", { measured: `is_process_running ${fixed(b.command * 1000)} µs`, floor: `tvr_echo ${fixed(b.echo * 1000)} µs`, ratio: `${fixed(r, 2)}×`, holds: holds([r === null ? null : r <= 1.2]) }, "≤ 1.2×");
  } else add("bridge", na(noE2e), "≤ 1.2×");
  if (rows.drain) {
    const d = rows.drain;
    const r = ratio(d.readPty, d.floor);
    add("drain", { measured: `read_pty ${fixed(d.readPty, 1)} MiB/s`, floor: `PTY reader ${fixed(d.floor, 1)} MiB/s`, ratio: `${fixed(r, 2)}×`, holds: holds([r === null ? null : r >= 0.5]) }, "≥ 0.5×");
  }
  if (rows.weight) {
    const w = rows.weight;
    const lesson = w.largestLesson ? `; largest lesson chunk ${fixed(w.largestLesson.raw / 1000, 1)} kB / ${fixed(w.largestLesson.brotli / 1000, 1)} kB (${w.largestLesson.name})` : "";
    add("page weight", { measured: `entry ${fixed(w.entry.raw / 1000, 1)} kB raw / ${fixed(w.entry.brotli / 1000, 1)} kB Brotli${lesson}`, floor: "—", ratio: "—", holds: holds([w.entry.raw <= 370000]) }, "entry ≤ 370 kB raw");
  }
  if (rows.binary) add("binary", { measured: `${fixed(rows.binary.stripped / 1e6, 2)} MB stripped (${fixed(rows.binary.raw / 1e6, 2)} MB as built)`, floor: "—", ratio: "—", holds: holds([rows.binary.stripped <= 5e6]) }, "≤ 5 MB");

  if (rows.network) console.log(`\nbench/all: the network rows: medians of ${rows.network.runs} starts per configuration (fewest–most in brackets)`);
  console.log(process.env.SESSION_BUS === "0"
    ? "\nbench/all: started without a session bus (SESSION_BUS=0): GLib's attempts to launch one count in the app's starts"
    : "\nbench/all: every start runs on a session bus of its own, with the accessibility bus up, as on a desktop");
  console.log(`\nbench/all: medians of ${runs} starts per configuration; MB = 2^20 bytes of memory, kB/MB of files = 10^3/10^6 bytes\n`);
  console.log("| row | measured | floor / peer (same run) | ratio | goal | holds |");
  console.log("|---|---|---|---|---|---|");
  for (const r of out) console.log(`| ${r.join(" | ")} |`);
}
