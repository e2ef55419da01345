// The text caret of an idle window rests, shown, after the desktop's blink
// timeout and blinks again from the next key, as in GTK's own text fields:
// seen on the screen, in a field with a red caret on a plain page of the app's
// origin. The desktop's settings (settings.ini) make the cycle and the timeout
// short. Keys are pressed on the X server (xdotool): WebDriver's go to the
// web view without passing through the window's event handling.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";

import { DesktopEnvironment } from "../lib/desktop.mjs";

const BLINK_MS = 800;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const FIELD = { left: 40, top: 40, width: 240, height: 90 };

let env, app;
before(async () => {
  env = new DesktopEnvironment();
  mkdirSync(join(env.env.XDG_CONFIG_HOME, "gtk-3.0"), { recursive: true });
  writeFileSync(join(env.env.XDG_CONFIG_HOME, "gtk-3.0", "settings.ini"),
                `[Settings]\ngtk-cursor-blink-time=${BLINK_MS}\ngtk-cursor-blink-timeout=2\n`);
  app = await env.launchApp();
  await app.waitFor("return document.readyState === 'complete'");
  await app.navigate("app://localhost/a-plain-page");
  await app.waitFor("return document.readyState === 'complete'");
});
const pressKey = (key) =>
  execFileSync("xdotool", ["search", "--name", "^Tavrel$", "windowfocus", "--sync", "key", key], { env: env.env });
after(() => env.stop());

// Samples the field's pixels every 50 ms until `done(samples)` holds; each
// sample says whether the red caret is on the screen.
async function watchCaret(done, what, timeout = 20000) {
  const window = env.topLevelWindows().find((w) => w.name === "Tavrel");
  const rect = { x: window.x + FIELD.left, y: window.y + FIELD.top, width: FIELD.width, height: FIELD.height };
  const samples = [];
  const deadline = Date.now() + timeout;
  while (Date.now() < deadline) {
    const shown = env.screenPixels(rect).some((p) => (p & 0xffffff) === 0xff0000);
    samples.push({ at: Date.now(), shown });
    if (done(samples)) return samples;
    await sleep(50);
  }
  throw new Error(`timed out waiting for ${what} (${samples.filter((s) => s.shown).length} of ${samples.length} shown)`);
}
const blinked = (samples) => samples.some((s) => s.shown) && samples.some((s) => !s.shown);
// The same for two whole cycles: a blinking caret is hidden for half of each.
function unchangedFor(samples, ms) {
  const last = samples.at(-1);
  const since = samples.findLast((s) => s.shown !== last.shown);
  return samples[0].at <= last.at - ms && (!since || since.at <= last.at - ms);
}

test("the caret rests shown after the blink timeout and blinks again from the next key", async () => {
  await app.execute(`
    const field = document.createElement("textarea");
    Object.assign(field.style, { position: "fixed", left: "${FIELD.left}px", top: "${FIELD.top}px",
      width: "${FIELD.width}px", height: "${FIELD.height}px", zIndex: 2147483647, font: "40px monospace",
      background: "#fff", color: "#000", caretColor: "#f00", border: "0", outline: "0", margin: "0", padding: "4px" });
    document.body.append(field);
    field.focus();`);
  pressKey("a");
  await watchCaret(blinked, "the caret to blink while in use");
  const rest = await watchCaret((s) => unchangedFor(s, 2 * BLINK_MS), "the caret to rest");
  assert.equal(rest.at(-1).shown, true, "the caret rests shown");

  pressKey("b");
  await watchCaret(blinked, "the caret to blink again after a key", 10000);
  // And it rests again after the next timeout.
  const again = await watchCaret((s) => unchangedFor(s, 2 * BLINK_MS), "the caret to rest again");
  assert.equal(again.at(-1).shown, true);
});
