// A student's whole visit to the real desktop app, in the order they live it:
// sign in through the mailed link, join the live class the instructor command
// drives, follow it, copy a pushed snippet, use the terminal and the teaching
// assistant, wait when the class ends, study a self-paced course, replay its
// recording at 2x, and sign out. A picture of the window is kept at every
// stage in e2e/.artifacts/journey/ for a person to look at.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { rmSync } from "node:fs";
import { join } from "node:path";
import { before, test } from "node:test";
import { promisify } from "node:util";

import { repoRoot } from "../lib/desktop.mjs";
import { saveWindowPicture } from "../lib/screen-image.mjs";
import { useDesktopStage } from "../lib/stage.mjs";
import { openInStudentBrowser } from "../lib/student-browser.mjs";

const STUDENT = "student@tavrel.test";
const LIVE_COURSE = "python-live";
const SELF_PACED_COURSE = "web-basics";
const ENTER = "\uE007";
const CONTROL = "\uE009";
const SHIFT = "\uE008";
const run = promisify(execFile);
const pictures = join(repoRoot, "e2e", ".artifacts", "journey");
// The README's pictures are made again from this journey when this names a folder (docs/).
const docsPictures = process.env.TVR_DOCS_PICTURES;

// The offline teaching-assistant stand-in only wants the key header present.
const desktop = useDesktopStage({ hideCursor: true, variables: { SHELL: "/bin/bash", ANTHROPIC_API_KEY: "local-offline-key" } });
let app;
before(() => rmSync(pictures, { recursive: true, force: true }));

const instructor = async (...args) =>
  (
    await run(process.execPath, ["--import", "tsx", "src/instructor-cli.ts", ...args], {
      cwd: join(repoRoot, "local-cloud"),
      env: { ...process.env, TVR_CLOUD_PORT: "9500", TVR_CLOUD_DATA: desktop.cloud.dataDir },
    })
  ).stdout;

const shown = (text) => app.waitFor("return document.body.innerText.includes(arguments[0])", { args: [text], timeout: 30000 });
const testIdText = (id) => `return document.querySelector('[data-testid="${id}"]')?.innerText`;
const click = async (css) => app.click(await app.find(css));
/** Clicks the visible button whose text is exactly `label` (inside `scope`, a CSS selector). */
async function clickButton(label, scope = "body") {
  const button = await app.waitFor(
    `return [...document.querySelector(arguments[1]).querySelectorAll('button')]
       .find((b) => b.innerText.trim() === arguments[0] && b.offsetParent !== null) ?? null`,
    { args: [label, scope] },
  );
  await app.click(Object.values(button)[0]);
}
/** The terminal's rows as text. */
const TERMINAL_ROWS = `[...document.querySelectorAll('[data-testid=terminal-column] .xterm-rows > div')].map((r) => r.textContent.trimEnd())`;

let stage = 0;
/** Keeps a picture of the window once the page has painted what it shows now. */
async function picture(name, docsName) {
  await app.executeAsync("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()))");
  await new Promise((r) => setTimeout(r, 400)); // the X server's copy of the last frame
  const file = await saveWindowPicture(desktop.env, app, join(pictures, `${String(++stage).padStart(2, "0")}-${name}.png`));
  if (docsPictures && docsName) await saveWindowPicture(desktop.env, app, join(docsPictures, `${docsName}.png`), { width: 880 });
  return file;
}

/** The replay's clock (whole seconds) and the page's frame time it was read at. */
const REPLAY_CLOCK = `const done = arguments[0];
  // Called after the replay's own callback of the same frame, so both see one frame time.
  requestAnimationFrame((frameTime) => {
    const [minutes, seconds] = document.querySelector('[data-testid=replay-time]').innerText.split(' / ')[0].split(':');
    done({ frameTime, clock: Number(minutes) * 60 + Number(seconds) });
  });`;

test("a student's journey: sign in, live class, self-paced course, replay, sign out", async () => {
  const started = Date.now();
  const goLive = await instructor("live", LIVE_COURSE, "0", "1");
  const liveLesson = /\(lesson ([^,]+),/.exec(goLive)[1];

  // Signed out: the student asks for a link.
  app = await desktop.env.launchApp();
  await app.waitFor("return !!document.querySelector('input[type=email]')");
  await picture("sign-in", "sign-in");
  await app.type(await app.find("input[type=email]"), STUDENT);
  await click("button[type=submit]");
  await shown("Check your email");
  const code = await app.waitFor(testIdText("relay-code"));
  await picture("check-your-email");

  // The mailbox, then the link in the student's own browser.
  const mail = (await desktop.cloud.mailbox()).filter((m) => m.email === STUDENT);
  assert.equal(mail.length, 1);
  await openInStudentBrowser(`${desktop.cloud.origin}/mailbox`, {
    waitForText: STUDENT,
    act: async (page) => {
      await page.screenshot({ path: join(pictures, `${String(++stage).padStart(2, "0")}-mailbox.png`) });
      const newest = page.getByRole("link", { name: "Sign in to Tavrel" }).first();
      assert.equal(await newest.getAttribute("href"), mail[0].link);
      await newest.click();
      await page.getByText("Yes, sign me in on that device").waitFor({ timeout: 20000 });
      assert.equal(await page.getByTestId("relay-code").innerText(), code);
      await page.screenshot({ path: join(pictures, `${String(++stage).padStart(2, "0")}-relay-page.png`) });
      await page.getByRole("button", { name: "Yes, sign me in on that device" }).click();
      await page.getByText("You are signed in").waitFor();
    },
  });

  // The lobby, with the class already live.
  await app.waitFor(`return !!document.querySelector('[data-course-id="${LIVE_COURSE}"]')`, { timeout: 30000 });
  await shown(STUDENT);
  await picture("lobby", "lobby");

  // The live class: the instructor's step, then a move to the next one.
  await click(`[data-course-id="${LIVE_COURSE}"]`);
  await app.waitFor("return !!document.querySelector('[data-testid=live-badge]')");
  await app.waitFor(`${testIdText("step-pill")} === 'Step 2 / 3'`);
  await app.waitFor(`return ${TERMINAL_ROWS}.some((row) => /[$#]$/.test(row))`, { timeout: 30000 });
  await picture("classroom");
  await instructor("live", LIVE_COURSE, "0", "2");
  await app.waitFor(`${testIdText("step-pill")} === 'Step 3 / 3'`);
  await picture("step-moved");

  // A pushed snippet, copied to the clipboard.
  const snippet = 'echo "snippet says $((6 * 7))"';
  await instructor("push", LIVE_COURSE, liveLesson, JSON.stringify({ action: "code_snippet", code: snippet, language: "bash" }));
  await app.waitFor("return document.querySelector('[data-testid=code-snippet-panel]')?.dataset.shown === 'true'");
  assert.equal(await app.execute(testIdText("snippet-code")), snippet);
  // The panel slides up: a click aimed while it moves can land beside the button.
  await app.waitFor("return document.querySelector('[data-testid=code-snippet-panel]').getAnimations().length === 0");
  await clickButton("Copy", "[data-testid=code-snippet-panel]");
  await app.waitFor("return document.querySelector('[data-testid=code-snippet-panel]').innerText.includes('Copied')");
  await picture("snippet-copied");
  await click('[data-testid=code-snippet-panel] button[aria-label="Dismiss"]');
  await app.waitFor("return !document.querySelector('[data-testid=code-snippet-panel]')");

  // The terminal: the copied snippet pasted (the clipboard really has it) and run.
  await app.execute("document.querySelector('[data-testid=terminal-column] .xterm-helper-textarea').focus()");
  await app.call("POST", "/actions", {
    actions: [{ type: "key", id: "keyboard", actions: [
      { type: "keyDown", value: CONTROL }, { type: "keyDown", value: SHIFT },
      { type: "keyDown", value: "V" }, { type: "keyUp", value: "V" },
      { type: "keyUp", value: SHIFT }, { type: "keyUp", value: CONTROL },
    ] }],
  });
  await app.waitFor(`return ${TERMINAL_ROWS}.some((row) => row.endsWith(arguments[0]))`, { args: [snippet], timeout: 15000 });
  await app.keys(ENTER);
  await app.waitFor(`return ${TERMINAL_ROWS}.includes('snippet says 42')`, { timeout: 15000 });
  await app.keys("python3 -c 'print(\"typed by hand\")'" + ENTER);
  await app.waitFor(`return ${TERMINAL_ROWS}.includes('typed by hand')`, { timeout: 15000 });
  await picture("terminal", "classroom");

  // The teaching assistant answers; the question goes on to the instructor.
  const question = "Why does print need parentheses?";
  await click('button[aria-label="Ask the teaching assistant"]');
  await app.type(await app.find("textarea.ta-input"), question + ENTER);
  const answer = await app.waitFor(
    "const a = document.querySelectorAll('[data-testid=ta-messages] .ta-answer'); return a.length ? a[a.length - 1].innerText : null",
    { timeout: 30000 },
  );
  assert.doesNotMatch(answer, /Sorry, I had trouble answering/);
  await clickButton("Escalate to instructor");
  await app.waitFor("return !!document.querySelector('[data-role=escalated]')");
  await picture("assistant-escalated");
  assert.match(await instructor("questions", LIVE_COURSE), new RegExp(`${STUDENT}: ${question.replace("?", "\\?")}`));

  // The class ends: it says so and keeps the lesson readable, then back to the lobby.
  await instructor("end", LIVE_COURSE);
  await app.waitFor("return !!document.querySelector('[data-testid=class-ended]')");
  await shown("Class ended");
  await picture("class-ended");
  await clickButton("Back to courses");
  await app.waitFor(`return location.pathname === '/' && !!document.querySelector('[data-course-id="${SELF_PACED_COURSE}"]')`);
  await picture("lobby-again");

  // A self-paced course: a step marked complete stays complete when the course is opened again.
  const openSelfPaced = async () => {
    await click(`[data-course-id="${SELF_PACED_COURSE}"]`);
    await app.waitFor(`return location.pathname === '/courses/${SELF_PACED_COURSE}/learn' && !!document.querySelector('[data-testid=step-card]')`);
    await app.waitFor(`${testIdText("lesson-title")} === 'HTML building blocks'`);
  };
  await openSelfPaced();
  await app.waitFor(`${testIdText("lesson-progress")} === 'This lesson: 0 of 3 steps done'`);
  await clickButton("Mark complete", "[data-testid=step-card]");
  await app.waitFor(`${testIdText("lesson-progress")} === 'This lesson: 1 of 3 steps done'`);
  await picture("step-complete");
  await clickButton("Back");
  await app.waitFor("return location.pathname === '/'");
  await openSelfPaced();
  await app.waitFor(`${testIdText("lesson-progress")} === 'This lesson: 1 of 3 steps done'`);

  // The lesson's recording at 2x: its clock runs faster than the page's own.
  await clickButton("Watch recording");
  await app.waitFor("return !!document.querySelector('[data-testid=replay-controls]')");
  await clickButton("2x", "[data-testid=replay-controls]");
  await app.waitFor("return document.querySelector('[data-testid=replay-controls] button[aria-pressed=true]')?.innerText === '2x'");
  if (await app.execute("return !!document.querySelector('[data-testid=replay-controls] button[aria-label=Play]')"))
    await click("[data-testid=replay-controls] button[aria-label=Play]");
  const first = await app.executeAsync(REPLAY_CLOCK);
  let last = first;
  const deadline = Date.now() + 60000;
  while (last.clock < first.clock + 8 && Date.now() < deadline) {
    await new Promise((r) => setTimeout(r, 200));
    last = await app.executeAsync(REPLAY_CLOCK);
  }
  await picture("replay-2x");
  // Whole seconds shown: the replay moved more than (shown difference - 1) seconds.
  const replaySeconds = last.clock - first.clock - 1;
  const pageSeconds = (last.frameTime - first.frameTime) / 1000;
  assert.ok(replaySeconds > 1.5 * pageSeconds, `replay advanced ${replaySeconds}+ s in ${pageSeconds.toFixed(2)} s`);

  // Back to the lobby and out.
  await clickButton("Back");
  await app.waitFor(`return !!document.querySelector('[data-course-id="${LIVE_COURSE}"]')`);
  await clickButton("Sign out");
  await app.waitFor("return !!document.querySelector('input[type=email]')", { timeout: 30000 });
  await picture("signed-out");

  console.log(`journey: ${((Date.now() - started) / 1000).toFixed(1)} s; pictures in ${pictures}`);
});
