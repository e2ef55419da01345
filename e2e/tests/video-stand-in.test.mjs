// Videos in the real desktop app on the local build, offline: the live stream
// plays in the local cloud's stand-in player, the classroom's mute reaches it
// (read back from the player page itself), and the demo course's media-file
// step video plays.
import assert from "node:assert/strict";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";

import { repoRoot } from "../lib/desktop.mjs";
import { useDesktopStage } from "../lib/stage.mjs";

const STUDENT = "student@tavrel.test";
const artifacts = join(repoRoot, "e2e", ".artifacts");

const desktop = useDesktopStage({ artifacts });
let app;

async function admin(route, body) {
  const token = readFileSync(join(desktop.cloud.dataDir, "admin-token"), "utf8").trim();
  const response = await fetch(`${desktop.cloud.origin}${route}`, {
    method: "POST",
    headers: { Authorization: `Bearer ${token}`, "Content-Type": "application/json" },
    body: JSON.stringify(body),
  });
  assert.equal(response.status, 200, await response.text());
}

/** Runs `script` inside the stream player's frame and returns its result. */
async function inPlayer(script) {
  await app.switchToFrame(await app.find("[data-testid=stream-player]"));
  try {
    return await app.execute(script);
  } finally {
    await app.switchToParent();
  }
}

const playerSound = () => inPlayer("return document.querySelector('[data-testid=sound]').textContent");

async function playerSoundBecomes(expected) {
  const deadline = Date.now() + 15000;
  let last;
  while ((last = await playerSound()) !== expected && Date.now() < deadline) await new Promise((r) => setTimeout(r, 200));
  assert.equal(last, expected);
}

test("the stream layout shows the stand-in, muting reaches it, and the media-file step video plays", async () => {
  await admin("/admin/live", { courseId: "python-live", lessonIndex: 0, stepIndex: 0 });
  app = await desktop.env.launchApp();
  await desktop.signIn(app, STUDENT);

  await app.waitFor("return !!document.querySelector('[data-course-id=\"python-live\"]')", { timeout: 30000 });
  await app.click(await app.find('[data-course-id="python-live"]'));
  await app.waitFor("return !!document.querySelector('[data-testid=live-badge]')");
  await app.click(await app.find('[data-layout="vibe_coding"]'));
  await app.waitFor("return !!document.querySelector('[data-testid=stream-player]')");

  // The player page loaded from the local cloud, and its clock runs.
  const deadline = Date.now() + 20000;
  let shown = null;
  while (Date.now() < deadline) {
    shown = await inPlayer("const c = document.querySelector('[data-testid=clock]'); return c ? [document.body.dataset.videoId, c.textContent] : [location.href, document.documentElement.outerHTML.slice(0, 300)]").catch((error) => String(error));
    if (Array.isArray(shown) && shown[1] !== "0:00") break;
    await new Promise((r) => setTimeout(r, 300));
  }
  writeFileSync(join(artifacts, "desktop-stream-stand-in.png"), await app.screenshot());
  assert.deepEqual(shown?.[0], "M7lc1UVf-VE", JSON.stringify(shown));
  assert.notEqual(shown?.[1], "0:00", "the clock runs");
  // The classroom tells the loaded player its slider's volume.
  await playerSoundBecomes("Sound on · volume 80");

  await app.click(await app.find("button[title=Mute]"));
  await playerSoundBecomes("Muted · volume 80");
  writeFileSync(join(artifacts, "desktop-stream-muted.png"), await app.screenshot());
  await app.click(await app.find("button[title=Unmute]"));
  await playerSoundBecomes("Sound on · volume 80");

  // The self-paced course's second step plays the local cloud's media file.
  await app.click(await app.find("[data-testid=classroom-header] button"));
  await app.waitFor("return !!document.querySelector('[data-course-id=\"web-basics\"]')");
  await app.click(await app.find('[data-course-id="web-basics"]'));
  await app.waitFor("return !!document.querySelector('[data-testid=step-strip] button:nth-child(2)')");
  await app.click(await app.find("[data-testid=step-strip] button:nth-child(2)"));
  const played = await app.waitFor(
    `const v = document.querySelector('[data-testid=step-video] video');
     if (!v) return null;
     if (v.error) return 'error ' + v.error.code + ' ' + v.error.message;
     return v.currentTime > 1 ? [v.currentSrc, v.videoWidth, v.videoHeight] : null;`,
    { timeout: 30000 },
  );
  assert.deepEqual(played, ["http://127.0.0.1:9500/media/demo-step.webm", 320, 180]);
  writeFileSync(join(artifacts, "desktop-media-step-video.png"), await app.screenshot());
  await admin("/admin/end", { courseId: "python-live" });
});
