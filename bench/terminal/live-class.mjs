// A live class for the benches that measure one in the desktop binary (the
// automation build): a display, the loopback cloud with python-live live and
// a signed-in profile, and a way to open the class with the terminal focused.
// Uses the loopback port 9500.
import { cpSync, mkdtempSync, rmSync } from "node:fs";
import { execFile } from "node:child_process";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";

import { startCloud } from "../../e2e/lib/cloud.mjs";
import { DesktopEnvironment, repoRoot } from "../../e2e/lib/desktop.mjs";
import { stopEnvironment } from "../all/launch.mjs";
import { commandOf, processTree } from "../all/memory.mjs";
import { signedInAppTemplate } from "../all/profiles.mjs";

export async function startLiveClass(prefix) {
  const work = mkdtempSync(join(tmpdir(), prefix));
  const cloudData = mkdtempSync(join(work, "cloud-"));
  const display = new DesktopEnvironment();
  await display.startDisplay();
  const cloud = await startCloud({ dataDir: cloudData });
  const instructor = (args) =>
    promisify(execFile)("npm", ["--prefix", join(repoRoot, "local-cloud"), "run", "--silent", "instructor", "--", ...args], {
      env: { ...process.env, TVR_CLOUD_PORT: "9500", TVR_CLOUD_DATA: cloudData },
    });
  const stop = async () => {
    await instructor(["end", "python-live"]).catch(() => {});
    await cloud.stop();
    await stopEnvironment(display);
    rmSync(work, { recursive: true, force: true });
  };
  let template;
  try {
    template = await signedInAppTemplate({ display: display.env.DISPLAY, cloud, into: join(work, "template") });
    await instructor(["live", "python-live"]);
  } catch (error) {
    await stop();
    throw error;
  }

  // A new start of the app in the class, terminal clicked: its environment
  // (stopEnvironment ends it), the WebDriver session and the app's process.
  const open = async () => {
    const env = new DesktopEnvironment();
    env.env.DISPLAY = display.env.DISPLAY;
    env.env.SHELL = "/bin/bash";
    cpSync(join(template, "data"), env.env.XDG_DATA_HOME, { recursive: true });
    try {
      const app = await env.launchApp();
      await app.waitFor("return !!document.querySelector('[data-course-id]')", { timeout: 60000 });
      await app.navigate("app://localhost/courses/python-live/live");
      await app.waitFor("return !!document.querySelector('.xterm-rows')", { timeout: 30000 });
      await app.click(await app.find(".xterm"));
      const driver = env.children.find((c) => c.spawnfile === "WebKitWebDriver");
      const root = processTree(driver.pid).find((pid) => commandOf(pid) === "tavrel-student");
      return { env, app, root };
    } catch (error) {
      await stopEnvironment(env);
      throw error;
    }
  };
  return { open, stop };
}
