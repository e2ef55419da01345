// A live class in the real desktop app: sign in, join the demo course's class
// that local-cloud's instructor command starts, and keep one shell for the
// whole visit, through a switch to the stream layout and back, until the
// student leaves the class.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { promisify } from "node:util";

import { repoRoot } from "../lib/desktop.mjs";
import { useDesktopStage } from "../lib/stage.mjs";

const STUDENT = "student@tavrel.test";
const COURSE = "python-live";
const ENTER = "\uE007";
const run = promisify(execFile);

const desktop = useDesktopStage();
let app;

const instructor = (...args) =>
  run(process.execPath, ["--import", "tsx", "src/instructor-cli.ts", ...args], {
    cwd: join(repoRoot, "local-cloud"),
    env: { ...process.env, TVR_CLOUD_PORT: "9500", TVR_CLOUD_DATA: desktop.cloud.dataDir },
  });

/** Whether a process runs (a zombie waiting to be reaped does not). */
function running(pid) {
  try {
    return !/^\d+ \(.*\) Z/.test(readFileSync(`/proc/${pid}/stat`, "utf8"));
  } catch {
    return false;
  }
}

const click = async (css) => app.click(await app.find(css));

/** Types a command into the shell and returns what its output line matched. */
async function shellSays(command, pattern) {
  await app.type(await app.find(".xterm-helper-textarea"), command + ENTER);
  const text = await app.waitFor(
    `const rows = document.querySelector('[data-testid=terminal-column] .xterm-rows');
     const m = rows && new RegExp(arguments[0]).exec(rows.innerText); return m && m[1];`,
    { args: [pattern], timeout: 15000 },
  );
  return text;
}

test("join the live class, keep the same shell across layouts, lose it on leaving", async () => {
  await instructor("live", COURSE, "0", "1");

  app = await desktop.env.launchApp();
  await desktop.signIn(app, STUDENT);

  await app.waitFor(`return !!document.querySelector('[data-course-id="${COURSE}"]')`, { timeout: 30000 });
  await click(`[data-course-id="${COURSE}"]`);
  await app.waitFor("return !!document.querySelector('[data-testid=live-badge]')");
  await app.waitFor("return document.querySelector('[data-testid=step-pill]')?.innerText === 'Step 2 / 3'");
  await app.waitFor("return !!document.querySelector('[data-testid=terminal-column] .xterm-helper-textarea')");

  const pid = await shellSays('echo "first=$$"', "first=(\\d+)");
  assert.ok(running(pid), "the shell runs on this machine");

  // The stream layout hides the terminal; the shell stays.
  await click('[data-layout="vibe_coding"]');
  await app.waitFor(
    "return getComputedStyle(document.querySelector('[data-testid=terminal-column]')).visibility === 'hidden'",
  );
  await new Promise((r) => setTimeout(r, 1000));
  await click('[data-layout="lesson_view"]');
  await app.waitFor(
    "return getComputedStyle(document.querySelector('[data-testid=terminal-column]')).visibility === 'visible'",
  );
  assert.equal(await shellSays('echo "again=$$"', "again=(\\d+)"), pid);
  assert.equal(
    await app.execute("return document.querySelectorAll('[data-testid=terminal-column] .xterm').length"),
    1,
  );

  // Leaving the class ends the shell.
  await click("[data-testid=classroom-header] button");
  await app.waitFor(`return !!document.querySelector('[data-course-id="${COURSE}"]')`);
  const deadline = Date.now() + 10000;
  while (running(pid) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 100));
  assert.equal(running(pid), false, "the shell is gone");

  await instructor("end", COURSE);
});
