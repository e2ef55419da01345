// The rows that need a student in a class with the terminal panel open, in
// the desktop app's automation build driven through WebDriver:
//  - memory in class: PSS of the app's processes (the panel's shell left
//    out) after 1 MiB of output in the terminal;
//  - echo: keystroke to its echo painted, each after 10 s of idle;
//  - terminal: `cat` of 16 MiB to the last byte painted, beside xterm's own
//    write rate for the same amount of text on the same page; both warm (the
//    script engine compiles xterm's parser to fast code only after some
//    megabytes, so each side first takes 4 MiB untimed);
//  - idle class: 60 s of a live class with nothing happening: the host calls
//    the page makes, the CPU time of the window and web processes, and their
//    wake-ups (context switches) and the page's own (timer and animation-frame
//    callbacks), per second;
//  - output that arrives on its own: a program printing one line a second,
//    from the print to the line painted;
//  - Ctrl-C during `yes`: from the key to the prompt's answer painted.
// Each returns { na: reason } when the page has no terminal panel there.
import { cpSync, existsSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { randomBytes } from "node:crypto";
import { join } from "node:path";

import { DesktopEnvironment, repoRoot } from "../../e2e/lib/desktop.mjs";
import { stopEnvironment } from "./launch.mjs";
import { commandOf, processTree, treeCpuSeconds, treeMemory } from "./memory.mjs";

const MIB = 1 << 20;
const ROWS = ".xterm-rows";
const SHELLS = new Set(["bash", "sh", "dash", "zsh", "base64", "head", "cat"]);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Printable lines like a program's output: base64 of random bytes, 76 + LF.
export function textFile(path, bytes) {
  const lines = [];
  let size = 0;
  while (size < bytes) {
    const line = randomBytes(57).toString("base64") + "\n";
    lines.push(line);
    size += line.length;
  }
  writeFileSync(path, lines.join("").slice(0, bytes));
}

// Defines window.__tvrAfterPaint(fn): fn runs once the rows' latest change is
// painted. xterm mostly changes the rows in its animation-frame render and
// the engine paints that same frame once the callbacks return, so a task
// queued from such a change runs when the frame is painted (waiting for the
// next animation frame instead would add a whole frame); a small write it
// draws at once, in a task of its own, is painted with the next frame.
export const AFTER_PAINT = `
  if (!window.__tvrAfterPaint) {
    let inFrame = false;
    const ask = window.requestAnimationFrame.bind(window);
    // Set while a frame's callbacks run, and the microtasks they queue (a
    // mutation observer's among them).
    window.requestAnimationFrame = (callback) => ask((t) => {
      inFrame = true;
      try { callback(t); } finally { queueMicrotask(() => { inFrame = false; }); }
    });
    window.__tvrAfterPaint = (fn) => (inFrame ? setTimeout(fn) : ask(() => setTimeout(fn)));
  }`;

// Watches the terminal's rows from the next keydown until `wanted` (text, or
// any change when empty) shows, and notes when that change is painted.
export const WATCH = `${AFTER_PAINT}
  const [wanted, key] = arguments;
  const rows = document.querySelector(${JSON.stringify(ROWS)});
  const before = rows.textContent;
  const state = (window.__tvrWatch = { start: null, painted: null });
  const onKey = (event) => { if (state.start === null && (!key || event.key === key)) state.start = performance.now(); };
  document.addEventListener('keydown', onKey, true);
  const seen = () => (wanted ? rows.textContent.includes(wanted) : rows.textContent !== before);
  const observer = new MutationObserver(() => {
    if (state.start === null || !seen()) return;
    observer.disconnect();
    document.removeEventListener('keydown', onKey, true);
    window.__tvrAfterPaint(() => (state.painted = performance.now()));
  });
  observer.observe(rows, { subtree: true, childList: true, characterData: true });`;

export async function watched(app, timeout) {
  const state = await app.waitFor("const s = window.__tvrWatch; return s && s.painted !== null && s", {
    timeout,
    interval: 20,
  });
  return state.painted - state.start;
}

// xterm's own write rate on the same page: the same module, a terminal of
// the panel's size laid over it, fed the same amount of such text.
// With `varied` (an argument after the size) each line is a random one of the
// same shape as the panel's file (bench/terminal/classroom-trace.mjs), rather
// than one line repeated, which the engine's text caches draw more cheaply.
export const XTERM_FLOOR = `
  const args = [...arguments];
  const done = args.pop();
  const [bytes, warmUpBytes, cols, rows, varied = false] = args;
  const host = document.createElement('div');
  const panel = document.querySelector('.xterm').getBoundingClientRect();
  Object.assign(host.style, { position: 'fixed', left: panel.left + 'px', top: panel.top + 'px',
    width: panel.width + 'px', height: panel.height + 'px', zIndex: 99999, background: '#000' });
  document.body.appendChild(host);
  // The panel's own widget options, so that only the way the bytes arrive differs.
  const term = new window.__tvrXterm.Terminal({ cols, rows, scrollback: 5000, fontFamily: '"IBM Plex Mono", "Fira Code", monospace',
    fontSize: 13, lineHeight: 1.5, cursorBlink: true, cursorStyle: 'block', allowProposedApi: true });
  term.open(host);
  const alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
  let line = '';
  for (let i = 0; i < 76; i++) line += alphabet[(i * 37 + 11) % 64];
  // Writes of 1 MiB, the most one read of the panel brings (the host's bound),
  // each after the last was parsed.
  const block = (line + '\\r\\n').repeat(Math.ceil((1024 * 1024) / 78));
  // Varied: distinct blocks of random base64 lines, made before the clock starts.
  const randomLine = () => btoa(String.fromCharCode(...crypto.getRandomValues(new Uint8Array(57))));
  const blocks = [];
  if (varied) {
    for (let made = 0; made < bytes + warmUpBytes; made += block.length) {
      const lines = [];
      for (let size = 0; size < block.length; size += 78) lines.push(randomLine());
      blocks.push((lines.join('\\r\\n') + '\\r\\n').slice(0, block.length));
    }
  }
  let nextBlock = 0;
  const blockOf = () => (varied ? blocks[nextBlock++ % blocks.length] : block);
  // Each write's call and parsed times go to a trace when one listens
  // (bench/terminal/classroom-trace.mjs).
  let timed = false;
  const write = (amount) => new Promise((finished) => {
    let written = 0;
    const next = () => {
      if (written >= amount) return finished();
      const chunk = blockOf().slice(0, Math.min(block.length, amount - written));
      written += chunk.length;
      const record = window.__tvrTrace && [performance.now(), 0, timed];
      if (record) window.__tvrTrace.writes.push(record);
      term.write(chunk, () => { if (record) record[1] = performance.now(); next(); });
    };
    next();
  });
  write(warmUpBytes).then(() => {
    timed = true;
    const start = performance.now();
    return write(bytes).then(() => requestAnimationFrame(() => setTimeout(() => {
      const ms = performance.now() - start;
      term.dispose(); host.remove();
      done(ms);
    })));
  });`;

// The panel's columns and rows, for a floor widget of its size.
export const panelSize = `
  const rows = document.querySelector('.xterm-rows').children.length || 24;
  const measure = document.querySelector('.xterm-char-measure-element');
  const width = document.querySelector('.xterm-screen')?.getBoundingClientRect().width ?? 0;
  const char = measure && measure.textContent.length ? measure.getBoundingClientRect().width / measure.textContent.length : 0;
  return [char && width ? Math.floor(width / char) : 80, rows];`;

// Counts, in the page, what wakes it: every host call (each is named by an
// event of the bridge: a call event, or for read_pty a request event to its
// relay) and the callbacks of timers and animation frames, which are wrapped
// to count them.
export const COUNT_WAKE_UPS = `
  const counts = (window.__tvrWakeUps = { hostCalls: 0, timers: 0, frames: 0 });
  for (const name of ['tvr-bridge-call', 'tvr-bridge-request']) document.addEventListener(name, () => counts.hostCalls++, true);
  if (!window.__tvrWrapped) {
    window.__tvrWrapped = true;
    for (const name of ['setTimeout', 'setInterval']) {
      const original = window[name];
      window[name] = function (callback, ...rest) {
        if (typeof callback !== 'function') return original.call(this, callback, ...rest);
        return original.call(this, function (...args) { window.__tvrWakeUps.timers++; return callback.apply(this, args); }, ...rest);
      };
    }
    const frame = window.requestAnimationFrame;
    window.requestAnimationFrame = function (callback) {
      return frame.call(this, (t) => { window.__tvrWakeUps.frames++; callback(t); });
    };
  }`;

// Context switches of a process's threads so far, by thread: each is a
// wake-up or a preemption. By thread, because a thread that ends between two
// samples takes its count with it.
export function contextSwitches(pid, into = new Map()) {
  try {
    for (const task of readdirSync(`/proc/${pid}/task`)) {
      try {
        const status = readFileSync(`/proc/${pid}/task/${task}/status`, "utf8");
        let count = 0;
        for (const key of ["voluntary_ctxt_switches", "nonvoluntary_ctxt_switches"])
          count += Number(new RegExp(`^${key}:\\s+(\\d+)`, "m").exec(status)?.[1] ?? 0);
        into.set(`${pid}/${task}`, count);
      } catch {
        // ended meanwhile
      }
    }
  } catch {
    // gone meanwhile
  }
  return into;
}

// Switches between two samples: threads in both count their difference,
// threads new in the second all of theirs.
export function switchesBetween(before, after) {
  let total = 0;
  for (const [thread, count] of after) total += count - (before.get(thread) ?? 0);
  return total;
}

// Watches for lines `TVR_TICK <n> <epoch ms when printed>` painted; each
// latency is from the print (the shell's clock) to the paint (the page's).
const WATCH_TICKS = `${AFTER_PAINT}
  const rows = document.querySelector(${JSON.stringify(ROWS)});
  const ticks = (window.__tvrTicks = { seen: new Set(), latencies: [] });
  new MutationObserver(() => {
    for (const match of rows.textContent.matchAll(/TVR_TICK (\\d+) (\\d{13})/g)) {
      if (ticks.seen.has(match[1])) continue;
      ticks.seen.add(match[1]);
      const printed = Number(match[2]);
      window.__tvrAfterPaint(() => ticks.latencies.push(performance.timeOrigin + performance.now() - printed));
    }
  }).observe(rows, { subtree: true, childList: true, characterData: true });`;

// Real key presses (W3C actions) to whatever has the focus: xterm's input
// element is hidden, so WebDriver would not type into it directly.
export async function press(app, text) {
  const actions = [];
  for (const key of text) actions.push({ type: "keyDown", value: key }, { type: "keyUp", value: key });
  await app.call("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions }] });
}

export async function loadXterm(app) {
  const lib = join(repoRoot, "page", "node_modules", "@xterm", "xterm", "lib", "xterm.js");
  if (!existsSync(lib)) return false;
  // The UMD build, evaluated with its own module object so that it lands on a
  // name of ours and not in the page's globals.
  const source = readFileSync(lib, "utf8");
  await app.execute(`const module = { exports: {} }; const exports = module.exports;\n${source}\n;window.__tvrXterm = module.exports;`);
  return true;
}

/** Runs the class rows; `template` is a signed-in home (holding data/). */
export async function measureClass({ display, template, cloud, work, echoSamples = 10, idleMs = 10000, quietMs = 60000, ticks = 20 }) {
  const env = new DesktopEnvironment();
  env.env.DISPLAY = display;
  env.env.SHELL = "/bin/bash";
  cpSync(join(template, "data"), env.env.XDG_DATA_HOME, { recursive: true });
  const result = {};
  try {
    await cloud.instructor(["live", "python-live"]);
    const app = await env.launchApp();
    await app.call("POST", "/timeouts", { script: 600000 });
    await app.waitFor("return !!document.querySelector('[data-course-id]')", { timeout: 60000 });
    await app.navigate("app://localhost/courses/python-live/live");
    try {
      await app.waitFor(`return !!document.querySelector('.xterm') && !!document.querySelector(${JSON.stringify(ROWS)})`, {
        timeout: 30000,
      });
    } catch {
      const na = { na: "the classroom has no terminal panel yet" };
      return { memory: na, echo: na, terminal: na };
    }
    await app.click(await app.find(".xterm"));  // focus
    const typeLine = (text) => press(app, text + "\uE007");
    await sleep(2000);  // the shell's prompt

    // Memory after 1 MiB of output.
    await app.execute(WATCH, ["TVR_42_MIB", "Enter"]);
    await typeLine("head -c 786432 /dev/urandom | base64 -w 100; echo TVR_$((6*7))_MIB");
    await watched(app, 120000);
    await sleep(2000);
    const driver = env.children.find((c) => c.spawnfile === "WebKitWebDriver");
    const appPid = processTree(driver.pid).find((pid) => commandOf(pid) === "tavrel-student");
    result.memory = treeMemory(appPid, (pid) => SHELLS.has(commandOf(pid)));

    const isShell = (pid) => SHELLS.has(commandOf(pid));
    // An idle class: what wakes the app in a quiet minute.
    await typeLine("clear");
    // The minute starts once the terminal has been quiet long enough for its
    // cursor to rest (the page's own mark of a quiet terminal, 10 s after the
    // last output), not 3 s after the command: until then the 1 MiB of output
    // above is still being tidied away and the cursor still blinks for the
    // command just typed, which is the end of that work, not a class where
    // nothing happens. The 10 s before the first echo below measure the same
    // class from a keystroke on ("idle in class").
    await app.waitFor("return !!document.querySelector('.tvr-cursor-resting')", { timeout: 60000, interval: 500 });
    await sleep(1000);
    const tree = () => processTree(appPid).filter((pid) => !isShell(pid));
    const switches = () => {
      const by = { window: new Map(), web: new Map() };
      for (const pid of tree()) {
        const name = commandOf(pid);
        if (name === "tavrel-student") contextSwitches(pid, by.window);
        else if (name.startsWith("WebKitWebProces")) contextSwitches(pid, by.web);
      }
      return by;
    };
    await app.execute(COUNT_WAKE_UPS);
    const quietCpu = treeCpuSeconds(appPid, (pid) => isShell(pid) || !/^(tavrel-student|WebKitWebProces)/.test(commandOf(pid)));
    const quietSwitches = switches();
    await sleep(quietMs);
    const page = await app.execute("return window.__tvrWakeUps");
    const after = switches();
    result.quiet = {
      seconds: quietMs / 1000,
      cpuSeconds: treeCpuSeconds(appPid, (pid) => isShell(pid) || !/^(tavrel-student|WebKitWebProces)/.test(commandOf(pid))) - quietCpu,
      hostCalls: page.hostCalls,
      perSecond: {
        window: switchesBetween(quietSwitches.window, after.window) / (quietMs / 1000),
        web: switchesBetween(quietSwitches.web, after.web) / (quietMs / 1000),
        timers: page.timers / (quietMs / 1000),
        frames: page.frames / (quietMs / 1000),
      },
    };

    // Output that arrives on its own: one line a second.
    await app.execute(WATCH_TICKS);
    await typeLine(`for i in $(seq 1 ${ticks}); do sleep 1; echo "TVR_TICK $i $(date +%s%3N)"; done`);
    const tickLatencies = await app.waitFor(`const t = window.__tvrTicks; return t.latencies.length >= ${ticks} && t.latencies`, {
      timeout: (ticks + 30) * 1000,
      interval: 200,
    });
    tickLatencies.sort((a, b) => a - b);
    result.ticks = { p50: tickLatencies[Math.floor(0.5 * ticks)], p95: tickLatencies[Math.min(ticks - 1, Math.floor(0.95 * ticks))], samples: ticks };

    // Ctrl-C during a flood: from the key to the prompt's answer.
    await typeLine("yes");
    await sleep(2000);
    await app.execute(WATCH, ["TVR_42_CC", "c"]);
    await app.call("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions: [
      { type: "keyDown", value: "\uE009" }, { type: "keyDown", value: "c" }, { type: "keyUp", value: "c" }, { type: "keyUp", value: "\uE009" }] }] });
    await typeLine("echo TVR_$((6*7))_CC");
    result.interrupt = { ms: await watched(app, 60000) };
    await typeLine("clear");
    await sleep(1000);

    // Echo after idle; the first idle spell also gives the CPU an idle class costs.
    const echoes = [];
    for (let i = 0; i < echoSamples; i++) {
      const cpuBefore = treeCpuSeconds(appPid, isShell);
      await sleep(idleMs);
      if (i === 0) result.idle = { cpuSeconds: treeCpuSeconds(appPid, isShell) - cpuBefore, seconds: idleMs / 1000 };
      await app.execute(WATCH, ["", "x"]);
      await press(app, "x");
      echoes.push(await watched(app, 10000));
      await press(app, "\uE003");  // take it back
    }
    echoes.sort((a, b) => a - b);
    const at = (q) => echoes[Math.min(echoes.length - 1, Math.floor(q * echoes.length))];
    result.echo = { p50: at(0.5), p95: at(0.95), samples: echoes.length };

    // 16 MiB to the last byte painted, then xterm's own rate.
    const file = join(work, "sixteen-mib.txt");
    textFile(file, 16 * MIB);
    await app.execute(WATCH, ["TVR_42_WARM", "Enter"]);
    await typeLine(`head -c ${4 * MIB} ${file}; echo TVR_$((6*7))_WARM`);  // untimed warm-up
    await watched(app, 600000);
    await typeLine("clear");
    await sleep(1000);
    await app.execute(WATCH, ["TVR_42_END", "Enter"]);
    await typeLine(`cat ${file}; echo TVR_$((6*7))_END`);
    const catMs = await watched(app, 600000);
    let floorMs = null;
    if (await loadXterm(app)) {
      const size = await app.execute(panelSize);
      floorMs = await app.executeAsync(XTERM_FLOOR, [16 * MIB, 4 * MIB, size[0], size[1]]);
    }
    result.terminal = { catMs, floorMs };
    return result;
  } finally {
    await stopEnvironment(env);
    await cloud.instructor(["end", "python-live"]).catch(() => {});
  }
}
