// The class's shell in the real desktop app when the layout hides it and when
// it ends: typing while the instructor shows the stream reaches no shell, and a
// shell that exits is replaced without leaving the class.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { promisify } from "node:util";

import { repoRoot } from "../lib/desktop.mjs";
import { useDesktopStage } from "../lib/stage.mjs";

const STUDENT = "student@tavrel.test";
const COURSE = "python-live";
const ENTER = "\uE007";
const ROWS = "document.querySelector('[data-testid=terminal-column] .xterm-rows')";
const artifacts = join(repoRoot, "e2e", ".artifacts", "classroom-terminal");
const run = promisify(execFile);

const desktop = useDesktopStage({ artifacts });
let app;

const instructor = async (...args) =>
  (
    await run(process.execPath, ["--import", "tsx", "src/instructor-cli.ts", ...args], {
      cwd: join(repoRoot, "local-cloud"),
      env: { ...process.env, TVR_CLOUD_PORT: "9500", TVR_CLOUD_DATA: desktop.cloud.dataDir },
    })
  ).stdout;

/** Whether a process runs (a zombie waiting to be reaped does not). */
function running(pid) {
  try {
    return !/^\d+ \(.*\) Z/.test(readFileSync(`/proc/${pid}/stat`, "utf8"));
  } catch {
    return false;
  }
}

const click = async (css) => app.click(await app.find(css));
const screenText = () => app.execute(`return ${ROWS}?.innerText ?? ''`);
const focusIsInTerminal = () =>
  app.execute("return document.activeElement?.classList.contains('xterm-helper-textarea') === true");
const terminalVisibility = (value) =>
  app.waitFor(
    `return getComputedStyle(document.querySelector('[data-testid=terminal-column]')).visibility === '${value}'`,
  );

/** Waits for the shell's output to match `pattern` and returns its first group. */
const shellOutput = (pattern) =>
  app.waitFor(
    `const rows = ${ROWS}; const m = rows && new RegExp(arguments[0]).exec(rows.innerText); return m && m[1];`,
    { args: [pattern], timeout: 15000 },
  );

/** Types a command into the terminal (focusing it) and returns what its output matched. */
async function shellSays(command, pattern) {
  await app.type(await app.find("[data-testid=terminal-column] .xterm-helper-textarea"), command + ENTER);
  return shellOutput(pattern);
}

async function picture(name) {
  writeFileSync(join(artifacts, `${name}.png`), await app.screenshot());
}

test("a hidden shell takes no typing, and an ended shell is replaced in the class", async () => {
  const lesson = /\(lesson ([^,]+),/.exec(await instructor("live", COURSE, "0", "1"))[1];
  const layout = (mode) => instructor("push", COURSE, lesson, JSON.stringify({ action: "layout", mode }));

  app = await desktop.env.launchApp();
  await desktop.signIn(app, STUDENT);
  await app.waitFor(`return !!document.querySelector('[data-course-id="${COURSE}"]')`, { timeout: 30000 });
  await click(`[data-course-id="${COURSE}"]`);
  await app.waitFor("return !!document.querySelector('[data-testid=terminal-column] .xterm-helper-textarea')");

  const first = await shellSays('echo "first=$$"', "first=(\\d+)");
  assert.ok(await focusIsInTerminal());

  // The instructor shows the stream while the student is typing: what they
  // type then reaches nothing, neither run nor left on the prompt line.
  await layout("vibe_coding");
  await terminalVisibility("hidden");
  await app.keys('echo leak""ed' + ENTER);
  await app.keys('echo leak""ed');
  await layout("lesson_view");
  await terminalVisibility("visible");
  await app.waitFor("return document.activeElement?.classList.contains('xterm-helper-textarea')");
  // The focus came back with the terminal: plain key presses reach the shell.
  await app.keys('echo back""ok' + ENTER);
  await shellOutput("(backok)");
  assert.doesNotMatch(await screenText(), /leak/);
  assert.equal(await shellSays('echo "same=$$"', "same=(\\d+)"), first);

  // The shell ends: its last screen stays, and a button starts a new one.
  await app.type(await app.find("[data-testid=terminal-column] .xterm-helper-textarea"), "exit" + ENTER);
  await app.waitFor("return !!document.querySelector('[data-testid=terminal-restart]')", { timeout: 15000 });
  // The closing line reaches the rows on the widget's next frame, which may come after the button.
  await shellOutput("(Terminal session closed: )");
  assert.equal(
    await app.execute("return document.activeElement?.dataset.testid"),
    "terminal-restart",
    "the keyboard lands on the way to a new shell",
  );
  await picture("ended-dark");
  await click('button[title="Switch to light mode"]');
  await picture("ended-light");
  await click('button[title="Switch to dark mode"]');

  await click("[data-testid=terminal-restart]");
  await app.waitFor("return !document.querySelector('[data-testid=terminal-restart]')");
  const second = await shellSays('echo "second=$$"', "second=(\\d+)");
  assert.notEqual(second, first);
  assert.equal(running(first), false, "the ended shell is gone");
  assert.match(await screenText(), /Terminal session closed/, "the ended session's screen stays above the new prompt");
  assert.equal(await app.execute("return document.querySelectorAll('[data-testid=terminal-column] .xterm').length"), 1);

  // Ended again, then hidden and shown: the class opens a new shell by itself.
  await app.type(await app.find("[data-testid=terminal-column] .xterm-helper-textarea"), "exit" + ENTER);
  await app.waitFor("return !!document.querySelector('[data-testid=terminal-restart]')", { timeout: 15000 });
  await layout("vibe_coding");
  await terminalVisibility("hidden");
  await layout("lesson_view");
  await terminalVisibility("visible");
  await app.waitFor("return !document.querySelector('[data-testid=terminal-restart]')");
  const third = await shellSays('echo "third=$$"', "third=(\\d+)");
  assert.ok(third !== first && third !== second && running(third));

  await instructor("end", COURSE);
});
