// The desktop host end to end: window, served page and policy, bridge, and
// the walls around native code.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
import { connect } from "node:net";
import { after, before, describe, test } from "node:test";

import { DesktopEnvironment, desktopBinary } from "../lib/desktop.mjs";
import { descendants, processStat } from "../lib/processes.mjs";
import { expectedPolicy } from "../lib/expected-policy.mjs";

// Calls the bridge from the page; answers [outcome, typeof, value].
const INVOKE = `
  const [command, args, done] = arguments;
  window.__TVR_BRIDGE__.invoke(command, args).then(
    (value) => done(["ok", typeof value, value]),
    (error) => done(["err", typeof error, error instanceof Error ? "Error: " + error.message : error]));`;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Running, in the sense of neither gone nor a zombie.
function alive(pid) {
  const stat = processStat(pid);
  return stat !== null && stat.state !== "Z";
}

async function until(check, what, timeout = 10000) {
  const deadline = Date.now() + timeout;
  while (!check()) {
    if (Date.now() > deadline) throw new Error(`timed out waiting until ${what}`);
    await sleep(100);
  }
}

describe("desktop host", () => {
  let env, app;
  before(async () => {
    env = new DesktopEnvironment();
    env.installBrowserRecorder();
    app = await env.launchApp();
    await app.waitFor("return document.readyState === 'complete'");
  });
  after(() => env.stop());

  test("one window titled Tavrel, 1440x900, never smaller than 1000x600", async () => {
    const windows = env.topLevelWindows().filter((w) => w.name === "Tavrel");
    assert.equal(windows.length, 1);
    assert.deepEqual([windows[0].width, windows[0].height], [1440, 900]);
    const rect = await app.windowRect();
    assert.deepEqual([rect.width, rect.height], [1440, 900]);

    await app.setWindowRect({ width: 800, height: 500 });
    await sleep(300);
    const shrunk = await app.windowRect();
    assert.deepEqual([shrunk.width, shrunk.height], [1000, 600]);
    await app.setWindowRect({ width: 1200, height: 700 });
    await sleep(300);
    const resized = await app.windowRect();
    assert.deepEqual([resized.width, resized.height], [1200, 700]);
    await app.setWindowRect({ width: 1440, height: 900 });
  });

  test("HTML answers carry the exact policy; other assets none", async () => {
    const headers = await app.executeAsync(`
      const done = arguments[0];
      Promise.all(["/", "/index.html", "/courses/abc/live"].map((p) => fetch(p)))
        .then(async (answers) => {
          const css = [...document.querySelectorAll("link[rel=stylesheet]")].map((l) => l.href)[0];
          const cssAnswer = css ? await fetch(css) : null;
          done({
            html: answers.map((a) => [a.headers.get("content-type"), a.headers.get("content-security-policy")]),
            sameBody: (await answers[0].text()) === (await answers[1].text()),
            css: cssAnswer && [cssAnswer.headers.get("content-type"), cssAnswer.headers.get("content-security-policy")],
          });
        }, (e) => done(String(e)));`);
    const policy = expectedPolicy();
    for (const [type, csp] of headers.html) {
      assert.match(type, /^text\/html/);
      assert.equal(csp, policy);
    }
    assert.equal(headers.sameBody, true);
    assert.match(headers.css[0], /^text\/css/);
    assert.equal(headers.css[1], null);
  });

  test("the policy is enforced: no injected inline script, no eval", async () => {
    const outcome = await app.executeAsync(`
      const done = arguments[0];
      const violations = [];
      document.addEventListener("securitypolicyviolation", (e) => violations.push(e.violatedDirective));
      const script = document.createElement("script");
      script.textContent = "window.__injected = true";
      document.body.appendChild(script);
      let evalRan = false;
      try { window.eval("1"); evalRan = true; } catch (_) {}
      setTimeout(() => done({ injected: window.__injected === true, evalRan, violations }), 300);`);
    assert.equal(outcome.injected, false);
    assert.equal(outcome.evalRan, false);
    assert.ok(outcome.violations.some((v) => v.startsWith("script-src")), JSON.stringify(outcome.violations));
  });

  test("a client route loads the entry document", async () => {
    await app.navigate("app://localhost/courses/abc/live");
    const page = await app.execute(
      "return [location.pathname, document.contentType, !!document.getElementById('root'), document.title]");
    assert.deepEqual(page, ["/courses/abc/live", "text/html", true, "Tavrel — Student"]);
    await app.navigate("app://localhost/");
  });

  test("a reload ends the old page's terminal sessions and spawned programs", async () => {
    const [, , id] = await app.executeAsync(INVOKE, ["spawn_pty", { cols: 80, rows: 24 }]);
    const [, , child] = await app.executeAsync(INVOKE, ["spawn_process", { program: "sleep", args: ["300"] }]);
    await app.executeAsync(INVOKE, ["write_pty", { id, data: "echo shell-$$\n" }]);
    let output = "";
    for (const deadline = Date.now() + 10000; !/shell-\d+/.test(output) && Date.now() < deadline; await sleep(100)) {
      const [outcome, , value] = await app.executeAsync(INVOKE, ["read_pty", { id }]);
      if (outcome === "ok") output += value.output;
    }
    const shell = Number(output.match(/shell-(\d+)/)?.[1]);
    assert.ok(alive(shell) && alive(child));

    await app.call("POST", "/refresh", {});
    await app.waitFor("return document.readyState === 'complete'");
    try {
      await until(() => !alive(shell), "the old page's shell has ended");
      await until(() => !alive(child), "the old page's program has ended");
    } finally {
      if (alive(child)) process.kill(child, "SIGKILL");
    }
    assert.deepEqual(await app.executeAsync(INVOKE, ["read_pty", { id }]), ["err", "string", `PTY session ${id} not found`]);
  });

  test("pushed output lies in a ring per session: exact across its wrap, released when the session ends or the page goes", async () => {
    const [, , parent] = await app.executeAsync(INVOKE, ["run_command", { program: "sh", args: ["-c", "echo $PPID"] }]);
    const appPid = Number(parent);
    const [web] = descendants(appPid).filter((p) => p.name.startsWith("WebKitWebProces"));
    // Rings mapped by the window and the web process.
    const rings = () => [appPid, web.pid].map((pid) => (readFileSync(`/proc/${pid}/maps`, "utf8").match(/memfd:tvr-page-ring/g) ?? []).length);
    // A session whose pushed bytes the page gathers (acknowledging them when `ack`), noting every stream it is sent.
    const START = `
      const [ack, done] = arguments;
      const bridge = window.__TVR_BRIDGE__;
      bridge.invoke("spawn_pty", { cols: 80, rows: 24 }).then(async (id) => {
        const s = window.__ring = { id, text: "", received: 0, streams: new Set(), end: null };
        const decoder = new TextDecoder();
        document.addEventListener("tvr-bridge-bytes", (e) => {
          s.streams.add(e.detail.stream);
          if (e.detail.stream !== id) return;
          s.text += decoder.decode(e.detail.bytes, { stream: true });
          s.received += e.detail.bytes.length;
          if (ack) bridge.invoke("ack_pty", { id, bytes: e.detail.bytes.length });
          if (e.detail.end !== null) s.end = e.detail.end;
        });
        await bridge.invoke("stream_pty", { id });
        done(id);
      });`;
    // The page checks what came between the markers against `seq 1 <count>`: where it first differs, or -1.
    const CHECK = `
      const [count] = arguments;
      const text = window.__ring.text;
      {
        const begin = text.indexOf("BEGIN\\r\\n") + 7, end = text.indexOf("\\r\\nEND");
        const got = text.slice(begin, end);
        let expected = "";
        for (let i = 1; i <= count; i++) expected += (i > 1 ? "\\r\\n" : "") + i;
        let at = -1;
        for (let i = 0; i < Math.max(got.length, expected.length); i++) if (got[i] !== expected[i]) { at = i; break; }
        return [begin > 6 && end > begin, at];
      }`;
    const seqThrough = async (count) => {
      const id = await app.executeAsync(START, [true]);
      await app.executeAsync(INVOKE, ["write_pty", { id, data: `echo BEG''IN; seq 1 ${count}; echo E''ND\n` }]);
      await app.waitFor('return window.__ring.text.includes("\\r\\nEND")', { timeout: 30000 });
      return id;
    };

    // ~2.2 MB: more than twice round the ring.
    let id = await seqThrough(300000);
    assert.deepEqual(await app.execute(CHECK, [300000]), [true, -1]);
    assert.deepEqual(rings(), [1, 1]);
    await app.executeAsync(INVOKE, ["write_pty", { id, data: "exit\n" }]);
    await app.waitFor("return window.__ring.end !== null", { timeout: 10000 });
    await until(() => rings().every((n) => n === 0), "both processes have let the ended session's ring go");

    // A session held at its bound with nothing acknowledged, then the page is replaced.
    id = await app.executeAsync(START, [false]);
    await app.executeAsync(INVOKE, ["write_pty", { id, data: "yes\n" }]);
    await app.waitFor("return window.__ring.received > 16384", { timeout: 10000 });
    assert.deepEqual(rings(), [1, 1]);
    await app.call("POST", "/refresh", {});
    await app.waitFor("return document.readyState === 'complete' && !window.__ring");
    await until(() => rings().every((n) => n === 0), "the replaced page's rings are gone from both processes");
    // The new page's session gets a ring of its own, and nothing of the old one's.
    const fresh = await seqThrough(20000);
    assert.notEqual(fresh, id);
    assert.deepEqual(await app.execute(CHECK, [20000]), [true, -1]);
    assert.deepEqual(await app.execute("return [...window.__ring.streams]"), [fresh]);
    assert.deepEqual(rings(), [1, 1]);
    await app.executeAsync(INVOKE, ["kill_pty", { id: fresh }]);
    await until(() => rings().every((n) => n === 0), "a killed session's ring is gone from both processes");
  });

  // This machine has no GPU, so the view draws without compositing.
  test("without compositing the window process loads no GL driver; the web process and programs keep the machine's", async () => {
    const [, , seen] = await app.executeAsync(INVOKE, ["run_command", {
      program: "sh", args: ["-c", "echo $PPID ${__EGL_VENDOR_LIBRARY_FILENAMES-none}"] }]);
    const [appPid, vendorList] = seen.trim().split(" ");
    assert.equal(vendorList, "none");
    const maps = (pid) => readFileSync(`/proc/${pid}/maps`, "utf8");
    assert.doesNotMatch(maps(appPid), /_dri\.so|libLLVM/);
    const web = descendants(Number(appPid)).filter((p) => p.name.startsWith("WebKitWebProces"));
    assert.ok(web.length > 0);
    for (const { pid } of web) assert.match(maps(pid), /libEGL_mesa/);
  });

  test("the hosted flag and bridge are the host's, set before the page runs", async () => {
    const flags = await app.execute(`
      const d = Object.getOwnPropertyDescriptor(window, "__TVR_HOSTED__");
      const b = Object.getOwnPropertyDescriptor(window, "__TVR_BRIDGE__");
      return [d && d.value, d && d.configurable, b && b.configurable, typeof window.webkit];`);
    // Not configurable: defined by the injected script, which no page script precedes.
    assert.deepEqual(flags, [true, false, false, "undefined"]);
  });

  test("invoke answers with values and refuses with plain strings", async () => {
    assert.deepEqual(await app.executeAsync(INVOKE, ["tvr_echo", {}]), ["ok", "object", null]);
    const cases = [
      ["spawn_pty", { cols: 70000, rows: 24 }, /`cols`.*`spawn_pty`/],
      ["read_pty", {}, /`id`.*`read_pty`/],
      ["Spawn_pty", { cols: 80, rows: 24 }, /Spawn_pty/],
    ];
    for (const [command, args, message] of cases) {
      const [outcome, type, value] = await app.executeAsync(INVOKE, [command, args]);
      assert.equal(outcome, "err", command);
      assert.equal(type, "string", command);
      assert.match(value, message);
    }
  });

  test("calls go to the host as user messages, read_pty alone through the isolated world's script channel", async () => {
    // A script message wakes a script engine in each process that WebKit drops
    // after 10 s without one: the first keystroke after a pause paid for two.
    const seen = await app.executeAsync(`
      const done = arguments[0];
      const relayed = [], called = [];
      const note = (e) => relayed.push(JSON.parse(e.detail).cmd);
      const noteCall = (e) => called.push(e.detail);
      document.addEventListener("tvr-bridge-request", note);
      document.addEventListener("tvr-bridge-call", noteCall);
      const bridge = window.__TVR_BRIDGE__;
      Promise.all([bridge.invoke("tvr_echo", {}), bridge.invoke("spawn_pty", { cols: 0 }).catch(String),
                   bridge.invoke("read_pty", {}).catch(String)]).then(([echo, refused, read]) => {
        document.removeEventListener("tvr-bridge-request", note);
        document.removeEventListener("tvr-bridge-call", noteCall);
        const d = Object.getOwnPropertyDescriptor(window, "__TVR_SEND__");
        done({ echo, refused, read, relayed, called, sender: d && [typeof d.value, d.writable, d.enumerable] });
      });`);
    assert.equal(seen.echo, null, JSON.stringify(seen));
    assert.match(seen.refused, /`rows`.*`spawn_pty`/);
    assert.match(seen.read, /`id`.*`read_pty`/);
    assert.deepEqual(seen.relayed, ["read_pty"]);
    assert.deepEqual(seen.called, ["tvr_echo", "spawn_pty"]);  // named for the benchmarks that count host calls
    assert.deepEqual(seen.sender, ["function", false, false]);
  });

  test("long outputs of overlapping reads reach the page whole, each with its own call", async () => {
    // Long strings of an answer cross to the page ahead of it, as parts; two
    // reads answered back to back must not swap or split them.
    const outcome = await app.executeAsync(`
      const done = arguments[0];
      const bridge = window.__TVR_BRIDGE__;
      const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
      (async () => {
        const ids = [await bridge.invoke("spawn_pty", { cols: 80, rows: 24 }), await bridge.invoke("spawn_pty", { cols: 80, rows: 24 })];
        const letters = ["a", "b"];
        await Promise.all(ids.map((id, i) => bridge.invoke("write_pty", { id, data: "yes " + letters[i] + " | head -n 100000; echo DO''NE\\n" })));
        const texts = ["", ""], sizes = [];
        for (let turn = 0; turn < 100 && !texts.every((t) => t.includes("DONE")); turn++) {
          await sleep(300);
          const answers = await Promise.all(ids.map((id) => bridge.invoke("read_pty", { id })));
          answers.forEach((answer, i) => { texts[i] += answer.output; sizes.push(answer.output.length); if (answer.running !== true || answer.statusMessage !== null) throw new Error(JSON.stringify(answer)); });
        }
        await Promise.all(ids.map((id) => bridge.invoke("kill_pty", { id })));
        done({ counts: texts.map((t, i) => [t.split(letters[i] + "\\r\\n").length - 1, t.split(letters[1 - i] + "\\r\\n").length - 1]),
               longest: Math.max(...sizes) });
      })().catch((e) => done({ error: String(e) }));`);
    assert.deepEqual(outcome.counts, [[100000, 0], [100000, 0]], JSON.stringify(outcome));
    assert.ok(outcome.longest >= 16384, `no read brought a long output: ${outcome.longest}`);
  });

  test("a call nested a million levels deep is refused and the app goes on serving", async () => {
    const answer = await app.executeAsync(`
      const done = arguments[0];
      document.addEventListener("tvr-bridge-response", function seen(e) {
        const msg = e.detail;
        if (msg.id !== 424242) return;
        document.removeEventListener("tvr-bridge-response", seen);
        done(msg.r);
      });
      const depth = 1000000;
      const text = '{"id":424242,"cmd":"tvr_echo","args":{"a":' + "[".repeat(depth) + "]".repeat(depth) + "}}";
      document.dispatchEvent(new CustomEvent("tvr-bridge-request", { detail: text }));`);
    assert.equal(answer.ok, false, JSON.stringify(answer));
    assert.deepEqual(await app.executeAsync(INVOKE, ["tvr_echo", {}]), ["ok", "object", null]);
    // Deep enough to refuse, shallow enough for the page's own JSON: refused natively.
    let deep = {};
    for (let i = 0; i < 100; i++) deep = { a: deep };
    const [outcome, , message] = await app.executeAsync(INVOKE, ["tvr_echo", deep]);
    assert.equal(outcome, "err");
    assert.match(message, /nested deeper than 64/);
  });

  test("only the user's own click opens a link in the system browser", async () => {
    await app.execute(`
      // What any page script can send: the relay used to pass it to native code as it came.
      for (const detail of [{ openExternal: "https://example.invalid/forged" },
                            { id: 99, cmd: "tvr_echo", args: {}, openExternal: "https://example.invalid/forged-call" }])
        document.dispatchEvent(new CustomEvent("tvr-bridge-request", { detail: JSON.stringify(detail) }));
      const link = (id, href) => {
        const a = document.createElement("a");
        a.id = id;
        a.href = href;
        a.textContent = id;
        a.style.cssText = "position:fixed;top:10px;left:10px;z-index:99999;font-size:40px;background:white";
        document.body.appendChild(a);
        return a;
      };
      link("scripted", "https://example.invalid/scripted").click();  // untrusted
      link("clicked", "https://example.invalid/clicked");`);
    await app.click(await app.find("#clicked"));
    const deadline = Date.now() + 5000;
    while (!env.openedInBrowser().length && Date.now() < deadline) await sleep(100);
    await sleep(1000);  // time for anything else to arrive
    assert.deepEqual(env.openedInBrowser(), ["https://example.invalid/clicked"]);
    assert.match(await app.url(), /^app:\/\/localhost\//);
    await app.navigate("app://localhost/");
  });

  test("the top frame never stays on about:blank; frames still start there", async () => {
    const frame = await app.execute(`
      const f = document.createElement("iframe");
      document.body.appendChild(f);
      return [f.contentWindow.location.href, !!f.contentDocument];`);
    assert.deepEqual(frame, ["about:blank", true]);

    await app.execute(`location.href = "about:blank"`);
    await sleep(1000);
    assert.match(await app.url(), /^app:\/\/localhost\//);
    await app.waitFor("return document.readyState === 'complete' && !!document.getElementById('root')");

    // A link in lesson content, clicked by the user.
    await app.execute(`
      const a = document.createElement("a");
      a.id = "blank-link";
      a.href = "about:blank";
      a.textContent = "blank";
      a.style.cssText = "position:fixed;top:10px;left:10px;z-index:99999;font-size:40px;background:white";
      document.body.appendChild(a);`);
    await app.click(await app.find("#blank-link"));
    await sleep(1000);
    assert.match(await app.url(), /^app:\/\/localhost\//);
    await app.waitFor("return document.readyState === 'complete' && !!document.getElementById('root')");
  });

  test("frames of other origins cannot reach native code", async () => {
    await app.execute(`
      window.__violations = [];
      document.addEventListener("securitypolicyviolation", (e) => window.__violations.push(e.blockedURI));
      const sandboxed = document.createElement("iframe");
      sandboxed.id = "sandboxed";
      sandboxed.setAttribute("sandbox", "allow-scripts");
      sandboxed.srcdoc = "<p>other origin</p>";
      document.body.appendChild(sandboxed);
      const data = document.createElement("iframe");
      data.src = "data:text/html,<script>parent.postMessage('ran','*')<\\/script>";
      document.body.appendChild(data);
      const remote = document.createElement("iframe");
      remote.src = "https://example.invalid/";
      document.body.appendChild(remote);`);
    await sleep(500);
    const frame = await app.find("#sandboxed");
    await app.switchToFrame(frame);
    const inside = await app.executeAsync(`
      const done = arguments[0];
      let parentDocument = "reachable";
      try { parent.document.title; } catch (e) { parentDocument = e.name; }
      done([typeof window.webkit, typeof window.__TVR_BRIDGE__, typeof window.__TVR_HOSTED__, parentDocument]);`);
    await app.switchToParent();
    assert.deepEqual(inside, ["undefined", "undefined", "undefined", "SecurityError"]);
    const blocked = await app.execute("return window.__violations");
    assert.ok(blocked.some((uri) => uri.startsWith("data")), JSON.stringify(blocked));
    assert.ok(blocked.some((uri) => uri.startsWith("https://example.invalid")), JSON.stringify(blocked));
    await app.navigate("app://localhost/");
  });

  test("events the host emits reach the page's listeners", async () => {
    await app.execute(`
      window.__codes = [];
      window.__TVR_BRIDGE__.listen("youtube-oauth-code", (code) => window.__codes.push(code));`);
    assert.deepEqual(await app.executeAsync(INVOKE, ["start_oauth_server", {}]), ["ok", "object", null]);
    // The browser's redirect, as the loopback listener receives it.
    await new Promise((resolve, reject) => {
      const attempt = (left) => {
        const socket = connect(8080, "127.0.0.1", () => socket.end("GET /callback?code=4%2Fab+c HTTP/1.1\r\nHost: x\r\n\r\n"));
        socket.on("error", (e) => (left > 0 ? setTimeout(() => attempt(left - 1), 100) : reject(e)));
        socket.on("close", resolve);
        socket.resume();
      };
      attempt(30);
    });
    assert.deepEqual(await app.waitFor("return window.__codes.length && window.__codes"), ["4/ab c"]);
  });

  test("the top frame stays on the app's origin", async () => {
    const opened = await app.execute(`return window.open("https://example.invalid/popup") === null`);
    assert.equal(opened, true);
    // The video stand-in's origin is open to frames only.
    for (const target of ["https://example.invalid/top", "http://127.0.0.1:9/", "http://127.0.0.1:9500/embed/x", "file:///etc/passwd"]) {
      await app.execute(`location.href = arguments[0]`, [target]);
      await sleep(700);
      assert.match(await app.url(), /^app:\/\/localhost\//, target);
    }
    assert.equal(env.topLevelWindows().filter((w) => w.name === "Tavrel").length, 1);
  });
});

for (const signal of ["SIGTERM", "SIGINT"]) {
  test(`${signal} ends the app like closing its window: spawned programs are killed`, async () => {
    const env = new DesktopEnvironment();
    let child;
    try {
      const app = await env.launchApp();
      await app.waitFor("return document.readyState === 'complete'");
      [, , child] = await app.executeAsync(INVOKE, ["spawn_process", { program: "sleep", args: ["300"] }]);
      const [, , parent] = await app.executeAsync(INVOKE, ["run_command", { program: "sh", args: ["-c", "echo $PPID"] }]);
      const appPid = Number(parent);
      assert.ok(alive(child) && alive(appPid));
      process.kill(appPid, signal);
      await until(() => !alive(appPid), "the app has ended");
      await until(() => !alive(child), "the spawned program has been killed", 3000);
    } finally {
      if (child && alive(child)) process.kill(child, "SIGKILL");
      await env.stop();
    }
  });
}

// Distinct colours in the window's on-screen pixels, and how many are magenta.
function windowPaint(env) {
  const pixels = env.screenPixels(env.topLevelWindows().find((w) => w.name === "Tavrel"));
  const colours = new Set();
  let magenta = 0;
  for (const pixel of pixels) {
    colours.add(pixel & 0xffffff);
    if ((pixel & 0xffffff) === 0xff00ff) magenta++;
  }
  return { colours: colours.size, magenta };
}

test("a crashed web process is replaced: the app page loads again and the reason is logged", async () => {
  const env = new DesktopEnvironment();
  try {
    const app = await env.launchApp();
    await app.waitFor("return document.readyState === 'complete' && !!document.getElementById('root')");
    const [, , parent] = await app.executeAsync(INVOKE, ["run_command", { program: "sh", args: ["-c", "echo $PPID"] }]);
    const appPid = Number(parent);
    const webProcesses = () => descendants(appPid).filter((p) => p.name.startsWith("WebKitWebProces"));
    const [crashing] = webProcesses();
    // A mark on screen that only the old page shows (a window left as it was keeps showing it).
    await app.execute(`
      const mark = document.createElement("div");
      mark.style.cssText = "position:fixed;inset:0;z-index:2147483647;background:#ff00ff";
      document.body.appendChild(mark);`);
    await until(() => windowPaint(env).magenta > 100000, "the mark is on screen", 20000);

    process.kill(crashing.pid, "SIGKILL");
    await until(() => webProcesses().some((p) => p.pid !== crashing.pid), "a new web process", 20000);
    await until(() => {
      const paint = windowPaint(env);
      return paint.magenta === 0 && paint.colours > 50;
    }, "the app page is on screen again", 20000);
    assert.match(env.output, /The web process crashed; loading the app page again/);
  } finally {
    await env.stop();
  }
});

// A page's process has loaded its page once it has worked and then stays idle for a second.
async function settled(pid) {
  let last = -1;
  let still = 0;
  await until(() => {
    const now = processStat(pid)?.cpuSeconds ?? 0;
    still = now === last && now > 0 ? still + 1 : 0;
    last = now;
    return still >= 10;
  }, `web process ${pid} has loaded its page`, 60000);
}

// WebDriver sessions end with their web process, so this test watches the
// processes, standard error and the screen instead.
test("a web process killed after every load is replaced 3 times a minute, then the window says why and can reload", async () => {
  const env = new DesktopEnvironment();
  try {
    const app = await env.launchApp();
    await app.waitFor("return document.readyState === 'complete' && !!document.getElementById('root')");
    const [, , parent] = await app.executeAsync(INVOKE, ["run_command", { program: "sh", args: ["-c", "echo $PPID"] }]);
    const appPid = Number(parent);
    const killed = new Set();
    const fresh = () => descendants(appPid).filter((p) => p.name.startsWith("WebKitWebProces") && !killed.has(p.pid));
    const reloads = () => (env.output.match(/loading the app page again/g) ?? []).length;
    const killLoaded = async () => {
      await until(() => fresh().length > 0, "a new web process", 30000);
      const [current] = fresh();
      await settled(current.pid);
      killed.add(current.pid);
      process.kill(current.pid, "SIGKILL");
    };

    // The first load and three reloads, each killed once loaded.
    for (let load = 0; load < 4; load++) await killLoaded();
    const stopped = "Tavrel stopped working: its page's web process crashed 4 times within 60 s";
    await until(() => env.output.includes(stopped), "standard error says why the app stopped", 30000);
    assert.equal(reloads(), 3);
    assert.match(env.output, /the app page was loaded again 3 times within 60 s, so not again/);
    // The plain page gets a process of its own and keeps it: nothing reloads any more.
    await until(() => fresh().length > 0, "a process for the plain page", 30000);
    const [plain] = fresh();
    await settled(plain.pid);
    assert.equal(reloads(), 3);
    assert.ok(alive(plain.pid));
    if (process.env.TVR_E2E_PICTURES) {
      const { encodePng } = await import("../lib/screen-image.mjs");
      const window = env.topLevelWindows().find((w) => w.name === "Tavrel");
      const pixels = env.screenPixels(window);
      writeFileSync(process.env.TVR_E2E_PICTURES, encodePng(pixels.map((p) => p & 0xffffff), window.width, window.height));
    }

    // "Reload" (focused on the plain page) asks for the app page once more; crashes count afresh.
    spawnSync("xdotool", ["search", "--name", "^Tavrel$", "windowfocus", "--sync", "key", "Return"], {
      env: env.env,
    });
    await killLoaded();
    await until(() => reloads() === 4, "a reload after the fresh start", 30000);
  } finally {
    await env.stop();
  }
});

test("web storage persists across restarts", async () => {
  const env = new DesktopEnvironment();
  try {
    let app = await env.launchApp();
    await app.execute("localStorage.setItem('tvr_probe', 'kept')");
    await app.close();
    await sleep(500);
    app = await env.launchApp();
    assert.equal(await app.execute("return localStorage.getItem('tvr_probe')"), "kept");
  } finally {
    await env.stop();
  }
});

test("a window that cannot be built ends the program with an error", () => {
  const env = { ...process.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const run = spawnSync(desktopBinary, [], { env, encoding: "utf8", timeout: 20000 });
  assert.notEqual(run.status, 0);
  assert.match(run.stderr, /could not be built/);
});
