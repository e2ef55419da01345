// Starts one program on the bench's X display under paint_probe with a fresh
// private home, and returns what the probe saw: the time from exec to the
// view being painted (the view is named by one of its flat fill colours) and
// the memory of the program's whole process tree PROBE_END_MS after exec.
import { execFile } from "node:child_process";
import { cpSync, mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { join } from "node:path";

export const CHROMIUM_FLAGS = [
  "--no-sandbox", // needed as root; the host's web process keeps its sandbox
  "--no-first-run",
  "--no-default-browser-check",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--window-size=1440,900",
  "--test-type", // no "unsupported flag" bar over the page
];

/** A fresh home: XDG folders and TMPDIR under one temporary folder. */
export function freshHome(parent, template) {
  const root = mkdtempSync(join(parent, "home-"));
  const dirs = {
    HOME: root,
    XDG_DATA_HOME: join(root, "data"),
    XDG_CACHE_HOME: join(root, "cache"),
    XDG_CONFIG_HOME: join(root, "config"),
    XDG_STATE_HOME: join(root, "state"),
    XDG_RUNTIME_DIR: join(root, "runtime"),
    TMPDIR: join(root, "tmp"),
  };
  for (const dir of Object.values(dirs)) mkdirSync(dir, { recursive: true, mode: 0o700 });
  if (template) cpSync(template, root, { recursive: true });
  return { env: dirs, remove: () => rmSync(root, { recursive: true, force: true }) };
}

// Each start gets a session bus of its own, as on a desktop, where one is
// always there: without it GLib tries to launch one for the app several times
// a start (each a fork of the app and a failed exec of dbus-launch, 3-10 ms),
// which chromium's own bus client never tries, so a start without a bus would
// be charged for something no student's start pays. The accessibility bus a
// desktop keeps running is started before the program too, so that the
// first program to ask for it does not pay for its launch. SESSION_BUS=0
// measures without.
const SESSION_BUS = process.env.SESSION_BUS !== "0";
const WITH_BUS = [
  "dbus-run-session", "--", "sh", "-c",
  'dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1; exec "$@"',
  "with-bus",
];

/**
 * Runs `argv` under the probe (on a session bus of its own unless SESSION_BUS=0). `colour` is the view's fill (rrggbb); `extraEnv`
 * adds settings (a host lever, say). Resolves with
 * { paintMs, pssMb, rssMb, processes, pixels, memoryLate } (paintMs null when the view never
 * showed; memoryLate when memory was read after endMs because the view came late).
 */
export function probe({ probeBinary, display, home, argv, colour, endMs = 10000, extraEnv = {}, screenshot, sessionBus = SESSION_BUS }) {
  const env = {
    PATH: process.env.PATH,
    LANG: process.env.LANG ?? "C.UTF-8",
    DISPLAY: display,
    ...home.env,
    PROBE_COLOR: colour,
    PROBE_END_MS: String(endMs),
    ...(process.env.PROBE_TRACE ? { PROBE_TRACE: "1" } : {}),
    ...(screenshot ? { PROBE_SCREENSHOT: screenshot } : {}),
    ...extraEnv,
  };
  return new Promise((resolve, reject) => {
    const [file, ...args] = sessionBus ? [...WITH_BUS, probeBinary, ...argv] : [probeBinary, ...argv];
    execFile(file, args, { env, timeout: 60000, maxBuffer: 1 << 24 }, (error, stdout, stderr) => {
      if (env.PROBE_TRACE) for (const l of stderr.split("\n")) if (l.startsWith("probe:")) console.log(`  ${l}`);
      const line = stdout.trim().split("\n").filter((l) => l.startsWith("paint_ms=")).pop();
      if (!line) return reject(new Error(`paint_probe gave no result for ${argv[0]}: ${error?.message ?? ""}`));
      const field = (name) => Number(new RegExp(`${name}=(-?[0-9.]+)`).exec(line)?.[1]);
      const paint = field("paint_ms");
      resolve({
        paintMs: paint >= 0 ? paint : null,
        pssMb: field("pss_mb"),
        rssMb: field("rss_mb"),
        processes: field("processes"),
        pixels: field("pixels"),
        memoryLate: field("memory_late") === 1,
        firstPaintMs: field("first_paint_ms") >= 0 ? field("first_paint_ms") : null,
      });
    });
  });
}

/** Ends a DesktopEnvironment; a web process still writing its caches may make the first removal fail. */
export async function stopEnvironment(env) {
  try {
    await env.stop();
  } catch {
    await new Promise((r) => setTimeout(r, 1000));
    rmSync(env.root, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  }
}
