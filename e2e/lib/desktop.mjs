// Starts the real desktop binary under a private Xvfb through WebKitWebDriver,
// with every XDG directory in a private temporary folder, and ends them all.
import { spawn, execFileSync } from "node:child_process";
import { mkdtempSync, mkdirSync, rmSync, existsSync, readFileSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

import { WebDriverSession } from "./webdriver.mjs";

const here = dirname(fileURLToPath(import.meta.url));
export const repoRoot = resolve(here, "../..");
// The automation-enabled build (`make build-e2e`); release builds refuse WebDriver.
export const desktopBinary = process.env.TVR_E2E_BINARY ?? join(repoRoot, "build-e2e", "tavrel-student");

export function freePort() {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolvePort(port));
    });
  });
}

async function waitUntil(check, what, timeout = 15000) {
  const deadline = Date.now() + timeout;
  while (Date.now() < deadline) {
    if (await check()) return;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`timed out waiting for ${what}`);
}

function freeDisplay() {
  for (let n = 90 + Math.floor(Math.random() * 100); n < 400; n++)
    if (!existsSync(`/tmp/.X11-unix/X${n}`) && !existsSync(`/tmp/.X${n}-lock`)) return n;
  throw new Error("no free X display number");
}

// A private home for one or more app starts: XDG folders, TMPDIR, an X server.
export class DesktopEnvironment {
  // hideCursor: no pointer drawn on the screen, for pictures a person looks at.
  constructor({ hideCursor = false } = {}) {
    this.hideCursor = hideCursor;
    this.root = mkdtempSync(join(tmpdir(), "tvr-e2e-"));
    const dir = (name) => {
      const path = join(this.root, name);
      mkdirSync(path, { recursive: true, mode: 0o700 });
      return path;
    };
    this.env = {
      ...process.env,
      HOME: dir("home"),
      XDG_DATA_HOME: dir("data"),
      XDG_CACHE_HOME: dir("cache"),
      XDG_CONFIG_HOME: dir("config"),
      XDG_STATE_HOME: dir("state"),
      XDG_RUNTIME_DIR: dir("runtime"),
      TMPDIR: dir("tmp"),
      // No session bus unless a test starts its own (lib/session-bus.mjs): the
      // app then makes no single-instance claim a parallel run could see.
      DBUS_SESSION_BUS_ADDRESS: `unix:path=${join(this.root, "no-session-bus")}`,
    };
    this.children = [];
  }

  // Makes a recorder the system browser of this environment: every address the
  // app hands to the browser is appended to a file, read by openedInBrowser().
  installBrowserRecorder() {
    this.browserLog = join(this.root, "browser-opened.txt");
    const recorder = join(this.root, "record-browser");
    writeFileSync(recorder, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${this.browserLog}'\n`, { mode: 0o755 });
    mkdirSync(join(this.env.XDG_DATA_HOME, "applications"), { recursive: true });
    writeFileSync(
      join(this.env.XDG_DATA_HOME, "applications", "tvr-test-browser.desktop"),
      `[Desktop Entry]\nType=Application\nName=Test browser\nExec=${recorder} %u\n` +
        "MimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n");
    writeFileSync(
      join(this.env.XDG_CONFIG_HOME, "mimeapps.list"),
      "[Default Applications]\nx-scheme-handler/http=tvr-test-browser.desktop\n" +
        "x-scheme-handler/https=tvr-test-browser.desktop\n");
  }

  // The screen's pixels in a rectangle, as 32-bit values row by row.
  screenPixels({ x = 0, y = 0, width, height }) {
    const file = readFileSync(join(this.framebufferDir, "Xvfb_screen0"));
    const field = (index) => file.readUInt32BE(index * 4);
    const [headerSize, bytesPerLine, colours] = [field(0), field(12), field(19)];
    const start = headerSize + colours * 12;
    const pixels = new Uint32Array(width * height);
    for (let row = 0; row < height; row++)
      for (let column = 0; column < width; column++)
        pixels[row * width + column] = file.readUInt32LE(start + (y + row) * bytesPerLine + (x + column) * 4);
    return pixels;
  }

  openedInBrowser() {
    return existsSync(this.browserLog) ? readFileSync(this.browserLog, "utf8").split("\n").filter(Boolean) : [];
  }

  async startDisplay() {
    const display = freeDisplay();
    // The screen's pixels are kept in a file (XWD format), read by screenPixels().
    this.framebufferDir = join(this.root, "framebuffer");
    mkdirSync(this.framebufferDir);
    // -noreset: by default the server resets when its last client leaves and
    // refuses connections meanwhile, so a check made just after the app quits
    // could find no display at all.
    const xvfb = spawn("Xvfb", [`:${display}`, "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset",
                                "-fbdir", this.framebufferDir, ...(this.hideCursor ? ["-nocursor"] : [])], {
      stdio: "ignore",
    });
    this.children.push(xvfb);
    this.env.DISPLAY = `:${display}`;
    await waitUntil(() => existsSync(`/tmp/.X11-unix/X${display}`), "Xvfb");
    return this.env.DISPLAY;
  }

  // Starts WebKitWebDriver and a session that launches the desktop binary.
  async launchApp({ binary = desktopBinary, log = false } = {}) {
    if (!this.env.DISPLAY) await this.startDisplay();
    const port = await freePort();
    const driver = spawn("WebKitWebDriver", [`--port=${port}`], {
      env: this.env,
      stdio: log ? "inherit" : ["ignore", "pipe", "pipe"],
    });
    this.children.push(driver);
    // The app's own standard output and error arrive through the driver's.
    this.output = "";
    for (const stream of [driver.stdout, driver.stderr]) stream?.on("data", (chunk) => (this.output += chunk));
    const base = `http://127.0.0.1:${port}`;
    await waitUntil(() => fetch(`${base}/status`).then((r) => r.ok, () => false), "WebKitWebDriver");
    const session = await WebDriverSession.create(base, {
      alwaysMatch: { "webkitgtk:browserOptions": { binary, args: [] } },
    });
    this.sessions = [...(this.sessions ?? []), session];
    return session;
  }

  // Names and geometry of the top-level X windows (no window manager runs).
  topLevelWindows() {
    const tree = execFileSync("xwininfo", ["-root", "-children"], { env: this.env, encoding: "utf8" });
    return [...tree.matchAll(/0x[0-9a-f]+ "([^"]*)":.*?(\d+)x(\d+)\+(-?\d+)\+(-?\d+)/g)].map((m) => ({
      name: m[1],
      width: Number(m[2]),
      height: Number(m[3]),
      x: Number(m[4]),
      y: Number(m[5]),
    }));
  }

  async stop() {
    for (const session of this.sessions ?? []) await session.close();
    for (const child of this.children.reverse()) if (child.exitCode === null) child.kill("SIGTERM");
    await new Promise((r) => setTimeout(r, 200));
    // The web process may still be writing its caches for a while after it is
    // told to end; a folder left in the temporary directory is no failure.
    try {
      rmSync(this.root, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    } catch (error) {
      console.warn(`could not remove ${this.root}: ${error.message}`);
    }
  }
}
