#!/usr/bin/env node
// Where a live class's memory goes, in the real desktop binary (the
// automation build, `make build-e2e`): a student in python-live with the
// terminal open, after 1 MiB of output (as bench/all's "memory in class"
// row), the PSS of each of the app's processes (the terminal's shell left
// out) split by kind of mapping: the heap, other anonymous memory, the
// script engine's own regions, GL (Mesa and its LLVM), fonts, other
// libraries, shared memory and the rest. Repeats --runs times, each in a
// fresh app, and prints each run's table and the totals' spread.
// Uses the loopback port 9500 (run it in a network namespace of its own when
// others may use the port). TVR_E2E_BINARY measures another build with the
// same script; the app's environment is this script's, so a setting such as
// MALLOC_ARENA_MAX can be tried from the command line.
// Usage: node bench/terminal/class-memory.mjs [--runs 3] [--detail]
import { closeSync, openSync, readFileSync, readSync } from "node:fs";

import { WATCH, press, watched } from "../all/classroom.mjs";
import { stopEnvironment } from "../all/launch.mjs";
import { commandOf, processTree } from "../all/memory.mjs";
import { startLiveClass } from "./live-class.mjs";

const option = (name, fallback) => {
  const i = process.argv.indexOf(name);
  return i > 0 ? Number(process.argv[i + 1]) : fallback;
};
const runs = option("--runs", 3);
const detail = process.argv.includes("--detail");
// When the processes' PSS is read after the flood's end (ms); the table is the one at 2 s, as bench/all reads.
const timeline_at = process.argv.includes("--settle") ? [0, 1000, 2000, 5000, 10000, 20000] : [2000];
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const load = () => readFileSync("/proc/loadavg", "utf8").trim();
const SHELLS = new Set(["bash", "sh", "dash", "zsh", "base64", "head", "cat"]);

// The kind of one mapping, from its name (and, for anonymous memory, its flags).
function kindOf(name) {
  if (name === "[heap]") return "heap";
  if (/\[stack/.test(name)) return "stacks";
  if (/^\/(dev\/shm|memfd:)|^\/memfd:|SYSV/.test(name)) return "shared memory";
  if (/\/dri\/|libLLVM|libgallium|libGLX|libEGL|libGL|libgbm|libglapi|libvulkan|mesa/i.test(name)) return "GL (Mesa, LLVM)";
  if (/\.(ttf|otf|ttc|pfb)$|fontconfig|\/fonts\//i.test(name)) return "fonts";
  if (/libjavascriptcoregtk/.test(name)) return "script engine (code)";
  if (/libwebkit/.test(name)) return "WebKit (code)";
  if (/\.so(\.|$)|\/ld-linux/.test(name)) return "other libraries";
  if (name.startsWith("/")) return "other files";
  if (name === "" || name.startsWith("[anon")) return "anonymous";
  return name;
}

// PSS in kB of each kind of mapping in one process; with `detail`, the named
// mappings too.
function breakdown(pid) {
  const kinds = new Map();
  const named = new Map();
  let text;
  try {
    text = readFileSync(`/proc/${pid}/smaps`, "utf8");
  } catch {
    return { kinds, named };
  }
  let name = "";
  let size = 0;
  for (const line of text.split("\n")) {
    const header = /^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$/.exec(line);
    if (header) {
      name = header[1];
      continue;
    }
    if (line.startsWith("Size:")) size = Number(line.split(/\s+/)[1]);
    if (!line.startsWith("Pss:")) continue;
    const pss = Number(line.split(/\s+/)[1]);
    // The script engine reserves its heap and code regions as large anonymous
    // mappings (gigabytes of address space); a plain allocation never is.
    let kind = kindOf(name);
    if (kind === "anonymous" && size >= 256 * 1024) kind = "anonymous, large reservations (script engine, gigacage)";
    kinds.set(kind, (kinds.get(kind) ?? 0) + pss);
    // Anonymous mappings by their size (glibc's thread arenas are 64 MiB, the
    // script engine's and the allocators' regions other sizes).
    const key = name || `anonymous, ${size >= 1024 ? `${Math.round(size / 1024)} MiB` : `${size} kB`} mappings`;
    if (detail) named.set(key, (named.get(key) ?? 0) + pss);
  }
  return { kinds, named };
}

function rollup(pid) {
  const out = {};
  try {
    for (const line of readFileSync(`/proc/${pid}/smaps_rollup`, "utf8").split("\n")) {
      const m = /^(Pss|Pss_Anon|Pss_File|Pss_Shmem|Rss|Private_Clean|Private_Dirty):\s+(\d+)/.exec(line);
      if (m) out[m[1]] = Number(m[2]);
    }
  } catch {
    // gone meanwhile
  }
  return out;
}

const mb = (kb) => (kb / 1024).toFixed(1);

// The processes' memory as if nothing else ran on the machine: PSS shares a
// library's pages with every process that maps them, other programs' too, so
// it falls while other WebKit programs run (and rises on a quiet machine).
// Here each resident page of a file or shared mapping counts once over the
// processes (found by its page frame in /proc/<pid>/pagemap, which needs
// root), and anonymous mappings count their PSS. In kB.
function aloneKb(pids) {
  const frames = new Set();
  let anon = 0;
  for (const pid of pids) {
    let text;
    let fd;
    try {
      text = readFileSync(`/proc/${pid}/smaps`, "utf8");
      fd = openSync(`/proc/${pid}/pagemap`, "r");
    } catch {
      continue;
    }
    try {
      let range = null;
      for (const line of text.split("\n")) {
        const header = /^([0-9a-f]+)-([0-9a-f]+) \S+ \S+ \S+ \S+\s*(.*)$/.exec(line);
        if (header) {
          const name = header[3];
          const file = name.startsWith("/") || name.startsWith("memfd:");
          range = { start: parseInt(header[1], 16), end: parseInt(header[2], 16), file };
          continue;
        }
        if (!range || !line.startsWith("Pss:")) continue;
        if (!range.file) {
          anon += Number(line.split(/\s+/)[1]);
          continue;
        }
        const pages = (range.end - range.start) / 4096;
        const entries = Buffer.alloc(pages * 8);
        readSync(fd, entries, 0, entries.length, (range.start / 4096) * 8);
        for (let i = 0; i < pages; i++) {
          const entry = entries.readBigUInt64LE(i * 8);
          if (entry >> 63n) frames.add(entry & ((1n << 55n) - 1n)); // present: its frame
        }
      }
    } finally {
      closeSync(fd);
    }
  }
  return anon + frames.size * 4;
}

function report(root) {
  let total = 0;
  let anon = 0;
  let uss = 0;
  const lines = [];
  for (const pid of processTree(root)) {
    const name = commandOf(pid);
    if (SHELLS.has(name)) continue;
    const r = rollup(pid);
    total += r.Pss ?? 0;
    anon += r.Pss_Anon ?? 0;
    uss += (r.Private_Clean ?? 0) + (r.Private_Dirty ?? 0);
    lines.push(`  ${name} (${pid}): PSS ${mb(r.Pss ?? 0)} MB, private ${mb((r.Private_Clean ?? 0) + (r.Private_Dirty ?? 0))} (anon ${mb(r.Pss_Anon ?? 0)}, file ${mb(r.Pss_File ?? 0)}, shmem ${mb(r.Pss_Shmem ?? 0)})`);
    const { kinds, named } = breakdown(pid);
    for (const [kind, kb] of [...kinds].sort((a, b) => b[1] - a[1])) if (kb >= 256) lines.push(`      ${kind.padEnd(58)} ${mb(kb).padStart(6)} MB`);
    if (detail) for (const [n, kb] of [...named].sort((a, b) => b[1] - a[1]).slice(0, 15)) lines.push(`        ${n.slice(-70).padEnd(70)} ${mb(kb).padStart(6)}`);
  }
  const alone = aloneKb(processTree(root).filter((pid) => !SHELLS.has(commandOf(pid))));
  return { total, anon, uss, alone, lines };
}

const liveClass = await startLiveClass("tvr-class-memory-");
const totals = [];
// Private memory (USS) beside PSS: PSS shares each library's pages among all
// the processes on the machine that map it, so it falls while other WebKit
// programs run; the private part is this app's alone.
const privates = [];
const alones = [];
try {
  for (let run = 1; run <= runs; run++) {
    const { env, app, root } = await liveClass.open();
    try {
      await app.call("POST", "/timeouts", { script: 600000 });
      await sleep(2000); // the shell's prompt
      const pss = () => processTree(root).filter((pid) => !SHELLS.has(commandOf(pid))).map((pid) => {
        const r = rollup(pid);
        return `${commandOf(pid).slice(0, 10)} ${mb(r.Pss ?? 0)} (anon ${mb(r.Pss_Anon ?? 0)})`;
      }).join(", ");
      console.log(`  before the flood: ${pss()}`);
      await app.execute(WATCH, ["TVR_42_MIB", "Enter"]);
      await press(app, "head -c 786432 /dev/urandom | base64 -w 100; echo TVR_$((6*7))_MIB\uE007");
      await watched(app, 120000);
      // The processes' PSS from the flood's end on, for how it settles.
      const timeline = [];
      let table;
      for (const at of timeline_at) {
        await sleep(at - (timeline.at(-1)?.[0] ?? 0));
        timeline.push([at, pss()]);
        if (at === 2000) table = report(root);
      }
      for (const [at, line] of timeline) console.log(`  ${String(at / 1000).padStart(4)} s after: ${line}`);
      const { total, anon, uss, alone, lines } = table;
      totals.push(total / 1024);
      privates.push(uss / 1024);
      alones.push(alone / 1024);
      console.log(`run ${run}: ${mb(total)} MB PSS, ${mb(anon)} MB of it anonymous; private ${mb(uss)} MB; as if alone ${mb(alone)} MB (load ${load()})`);
      console.log(lines.join("\n"));
    } finally {
      await stopEnvironment(env);
    }
  }
  for (const [label, values] of [["PSS", totals], ["private", privates], ["as if alone", alones]]) {
    const sorted = [...values].sort((a, b) => a - b);
    console.log(`${label} over ${runs} runs: median ${sorted[Math.floor(sorted.length / 2)].toFixed(1)} MB, ${sorted[0].toFixed(1)}–${sorted.at(-1).toFixed(1)}`);
  }
} finally {
  await liveClass.stop();
}
