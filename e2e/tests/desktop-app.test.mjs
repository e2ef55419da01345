// What students expect of a desktop app, in the real binary: the window's
// icon, the window reopening where it was left, one instance per session, and
// "Your class is live." notifications through a notification service of the
// test's own on a private session bus, with the terminal's links opening in
// the system browser.
import assert from "node:assert/strict";
import { execFile, execFileSync, spawn } from "node:child_process";
import { existsSync, readFileSync, writeFileSync, mkdirSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { promisify } from "node:util";

import { DesktopEnvironment, desktopBinary, repoRoot } from "../lib/desktop.mjs";
import { startNotificationService, startSessionBus } from "../lib/session-bus.mjs";
import { useDesktopStage } from "../lib/stage.mjs";

const STUDENT = "student@tavrel.test";
const pictures = join(repoRoot, "e2e", ".artifacts", "desktop-app");
const COURSE = "python-live";
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function until(check, what, timeout = 20000) {
  const deadline = Date.now() + timeout;
  let last;
  while (Date.now() < deadline) {
    last = await check();
    if (last) return last;
    await sleep(100);
  }
  throw new Error(`timed out waiting for ${what} (last: ${JSON.stringify(last)})`);
}

const appWindow = (env) => env.topLevelWindows().find((w) => w.name === "Tavrel");
const windowProperty = (env, name) =>
  execFileSync("xprop", ["-name", "Tavrel", name], { env: env.env, encoding: "utf8" });

describe("the window", () => {
  let env, app;
  const stateFile = () => join(env.env.XDG_DATA_HOME, "tvr-student", "window-state.json");
  const savedState = () => (existsSync(stateFile()) ? JSON.parse(readFileSync(stateFile(), "utf8")) : null);
  const writeState = (state) => {
    mkdirSync(join(env.env.XDG_DATA_HOME, "tvr-student"), { recursive: true });
    writeFileSync(stateFile(), JSON.stringify({ format: 1, maximized: false, monitors: [[0, 0, 1920, 1080]], ...state }));
  };
  async function start() {
    app = await env.launchApp();
    await app.waitFor("return document.readyState === 'complete'");
    return until(() => appWindow(env), "the window");
  }
  async function quit() {
    await app.close();
    env.sessions = [];
    await until(() => !appWindow(env), "the window to close");
  }

  before(() => {
    env = new DesktopEnvironment();
  });
  after(() => env.stop());

  test("has the brand mark as its icon", async () => {
    await start();
    // xprop draws each size it finds (and stops before the largest, 256 px).
    const icon = windowProperty(env, "_NET_WM_ICON");
    for (const size of [16, 32, 48, 64, 128]) assert.match(icon, new RegExp(`Icon \\(${size} x ${size}\\)`));
    await quit();
  });

  test("reopens at its last size and place; off every screen, centred; never below the minimum", async () => {
    let window = await start();
    assert.deepEqual([window.width, window.height], [1440, 900]); // nothing saved yet: the default, centred
    assert.deepEqual([window.x, window.y], [240, 90]);
    await app.setWindowRect({ x: 130, y: 70, width: 1200, height: 760 });
    await until(() => savedState()?.x === 130 && savedState()?.width === 1200 && savedState(), "the state to be saved");
    assert.deepEqual(savedState(), { format: 1, x: 130, y: 70, width: 1200, height: 760, maximized: false,
                                     monitors: [[0, 0, 1920, 1080]] });
    await quit();

    window = await start();
    assert.deepEqual([window.x, window.y, window.width, window.height], [130, 70, 1200, 760]);
    await quit();

    // A place on a screen that is gone, and a damaged file.
    writeState({ x: 2500, y: 70, width: 1100, height: 700 });
    window = await start();
    assert.deepEqual([window.x, window.y, window.width, window.height], [410, 190, 1100, 700]);
    await quit();
    writeFileSync(stateFile(), "{\"format\":1,\"width\":");
    window = await start();
    assert.deepEqual([window.x, window.y, window.width, window.height], [240, 90, 1440, 900]);
    await quit();

    writeState({ x: 10, y: 10, width: 400, height: 300 });
    window = await start();
    assert.deepEqual([window.width, window.height], [1000, 600]);
    await quit();
  });

  test("reopens maximised when it was closed maximised", async () => {
    writeState({ x: 100, y: 100, width: 1200, height: 700, maximized: true });
    await start();
    // No window manager runs here: the request is the window's initial state.
    assert.match(windowProperty(env, "_NET_WM_STATE"), /_NET_WM_STATE_MAXIMIZED_VERT.*_NET_WM_STATE_MAXIMIZED_HORZ|_NET_WM_STATE_MAXIMIZED_HORZ.*_NET_WM_STATE_MAXIMIZED_VERT/);
    await quit();
  });
});

describe("one instance", () => {
  let env, bus, app, cover;
  before(async () => {
    env = new DesktopEnvironment();
    await env.startDisplay();
    bus = await startSessionBus(env.root);
    env.env.DBUS_SESSION_BUS_ADDRESS = bus.address;
    env.env.NO_AT_BRIDGE = "1"; // the bus would start the accessibility services
  });
  after(async () => {
    cover?.kill();
    await env.stop();
    bus?.stop();
  });

  test("a second start brings the running window forward and ends", async () => {
    app = await env.launchApp();
    await app.waitFor("return document.readyState === 'complete'");
    await until(() => appWindow(env), "the window");
    // Another program's window over the app's.
    cover = spawn("xmessage", ["-title", "cover", "-geometry", "1900x1060+0+0", "another program"], {
      env: env.env,
      stdio: "ignore",
    });
    // xwininfo lists the top-level windows topmost first.
    const order = () => env.topLevelWindows().map((w) => w.name);
    await until(() => order().indexOf("cover") >= 0 && order().indexOf("cover") < order().indexOf("Tavrel"), "the cover on top");

    const second = await promisify(execFile)(desktopBinary, [], { env: env.env, timeout: 20000 });
    assert.equal(second.stderr.includes("error"), false, second.stderr);
    await until(() => order().indexOf("Tavrel") < order().indexOf("cover"), "the app's window on top");
    assert.equal(env.topLevelWindows().filter((w) => w.name === "Tavrel").length, 1);
    // The first instance is still the one WebDriver drives.
    assert.equal(await app.execute("return document.readyState"), "complete");
  });
});

describe("class notifications", () => {
  const desktop = useDesktopStage();
  let bus, service, app;
  const instructor = (...args) =>
    promisify(execFile)(process.execPath, ["--import", "tsx", "src/instructor-cli.ts", ...args], {
      cwd: join(repoRoot, "local-cloud"),
      env: { ...process.env, TVR_CLOUD_PORT: "9500", TVR_CLOUD_DATA: desktop.cloud.dataDir },
    });
  const goLive = async () => {
    await instructor("end", COURSE);
    await sleep(500);
    await instructor("live", COURSE, "0", "1");
  };
  const notices = () => service.received.filter((n) => n.summary === "Your class is live.");

  before(async () => {
    desktop.env.installBrowserRecorder();
    await desktop.env.startDisplay();
    bus = await startSessionBus(desktop.env.root);
    desktop.env.env.DBUS_SESSION_BUS_ADDRESS = bus.address;
    desktop.env.env.NO_AT_BRIDGE = "1"; // the bus would start the accessibility services
    service = await startNotificationService(bus.address);
    await instructor("end", COURSE);
    app = await desktop.env.launchApp();
    await desktop.signIn(app, STUDENT);
    await app.waitFor("return !!document.querySelector('[data-testid=course-list]')", { timeout: 30000 });
  });
  after(() => {
    service?.stop();
    bus?.stop();
  });

  test("a course going live is announced once, naming it; a click opens the class", async () => {
    await goLive();
    const [notice] = await until(() => notices().length && notices(), "the notification");
    assert.equal(notice.body, "Python from Zero has started. Click to join.");
    assert.equal(notice.app, "Tavrel");
    assert.deepEqual(notice.actions, ["default", "Open"]);
    assert.match(notice.hints["desktop-entry"], /tavrel-student/);
    // The instructor moving on is no new class.
    await instructor("live", COURSE, "0", "2");
    await sleep(1500);
    assert.equal(notices().length, 1);

    service.click(notice.id);
    await app.waitFor(`return location.pathname === '/courses/${COURSE}/live'`);
  });

  test("the switch turns them off, and stays off across starts", async () => {
    await app.navigate("app://localhost/");
    const pressed = () => app.execute("return document.querySelector('[data-testid=live-notifications-switch]')?.getAttribute('aria-pressed')");
    await until(async () => (await pressed()) === "true", "the switch, on");
    await app.click(await app.find("[data-testid=live-notifications-switch]"));
    await until(async () => (await pressed()) === "false", "the switch, off");
    // Pictures of the header with the switch off, in both themes, for a person to look at.
    mkdirSync(pictures, { recursive: true });
    for (const theme of ["dark", "light"]) {
      if ((await app.execute("return document.documentElement.dataset.theme")) !== theme)
        await app.click(await app.find("button[title^='Switch to']"));
      await app.waitFor(`return document.documentElement.dataset.theme === '${theme}'`);
      writeFileSync(join(pictures, `lobby-notifications-off-${theme}.png`), await app.screenshot());
    }
    const before = notices().length;
    await goLive();
    await sleep(2500);
    assert.equal(notices().length, before);

    // The same profile started again: still off.
    await app.close();
    desktop.env.sessions = [];
    await until(() => !appWindow(desktop.env), "the window to close");
    app = await desktop.env.launchApp();
    await app.waitFor("return !!document.querySelector('[data-testid=course-list]')", { timeout: 30000 });
    await until(async () => (await pressed()) === "false", "the switch, still off");
    await app.click(await app.find("[data-testid=live-notifications-switch]"));
    await until(async () => (await pressed()) === "true", "the switch, on again");
    writeFileSync(join(pictures, "lobby-notifications-on.png"), await app.screenshot());
  });

  test("a web address the shell prints opens in the system browser on Ctrl+click", async () => {
    await app.navigate("app://localhost/__workbench/terminal");
    const rows = "[...document.querySelectorAll('.xterm-rows > div')].map((row) => row.textContent)";
    await app.waitFor(`return ${rows}.some((row) => /[$#] *$/.test(row))`, { timeout: 30000 });
    await app.type(await app.find(".xterm-helper-textarea"), "echo https://docs.example.test/$((6*7))\uE007");
    // The middle of the printed address, in the window's coordinates.
    const point = await app.waitFor(`
      const row = [...document.querySelectorAll('.xterm-rows > div')].find((r) => r.textContent.startsWith('https://docs.example.test/42'));
      if (!row) return null;
      const walker = document.createTreeWalker(row, NodeFilter.SHOW_TEXT);
      let index = 10;
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        if (index < node.textContent.length) {
          const range = document.createRange();
          range.setStart(node, index);
          range.setEnd(node, index + 1);
          const box = range.getBoundingClientRect();
          return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) };
        }
        index -= node.textContent.length;
      }
      return null;`);
    const CONTROL = "\uE009";
    await app.call("POST", "/actions", {
      actions: [
        { type: "key", id: "keyboard", actions: [{ type: "keyDown", value: CONTROL }, { type: "pause", duration: 0 },
                                                  { type: "pause", duration: 0 }, { type: "pause", duration: 0 },
                                                  { type: "keyUp", value: CONTROL }] },
        { type: "pointer", id: "mouse", parameters: { pointerType: "mouse" },
          actions: [{ type: "pause", duration: 0 }, { type: "pointerMove", x: point.x, y: point.y, duration: 0 },
                    { type: "pointerDown", button: 0 }, { type: "pointerUp", button: 0 }, { type: "pause", duration: 0 }] },
      ],
    });
    await until(() => desktop.env.openedInBrowser().length && desktop.env.openedInBrowser(), "the browser");
    assert.deepEqual(desktop.env.openedInBrowser(), ["https://docs.example.test/42"]);
  });
});
