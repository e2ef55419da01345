// A live class in the real desktop app over a network that fails: the fault
// relay sits between the app and the local cloud. A stalled connection (open
// and silent) must show "Reconnecting…", the class must follow the instructor
// once the connection is back, a question escalated while cut off must reach
// the instructor once, and what the student types in the terminal meanwhile
// must all reach the shell.
import assert from "node:assert/strict";
import { readFileSync, rmSync } from "node:fs";
import { test } from "node:test";

import { scriptedInstructor } from "../lib/faults/scripted-instructor.mjs";
import { useDesktopStage } from "../lib/stage.mjs";

const STUDENT = "student@tavrel.test";
const COURSE = "python-live";
const ENTER = "\uE007";

const desktop = useDesktopStage({ faults: true, variables: { ANTHROPIC_API_KEY: "local-offline-key", SHELL: "/bin/bash" } });
let app, instructor;

const click = async (css) => app.click(await app.find(css));
async function clickButton(label) {
  const button = await app.waitFor(
    "return [...document.querySelectorAll('button')].find((b) => b.innerText.trim() === arguments[0] && b.offsetParent !== null) ?? null",
    { args: [label] },
  );
  await app.click(Object.values(button)[0]);
}
const reconnectingShown = "return !!document.querySelector('[data-testid=reconnecting]')";
const reconnectingGone = "return !document.querySelector('[data-testid=reconnecting]')";
const stepShown = (step, steps) => `return document.querySelector('[data-testid=step-pill]')?.innerText === 'Step ${step + 1} / ${steps}'`;
const typeInShell = async (text) => app.type(await app.find("[data-testid=terminal-column] .xterm-helper-textarea"), text);

test("stall and cut: noticed, followed after, questions delivered once, typing kept", async () => {
  await desktop.cloud.admin("/admin/end", { courseId: COURSE });
  // The step guide, which shows where the student is, is part of the lesson layout.
  instructor = await scriptedInstructor(desktop.cloud, COURSE, { layouts: ["lesson_view"] });
  const steps = (await desktop.cloud.admin("/admin/courses")).find((c) => c.id === COURSE)
    .lessons.find((l) => l.id === instructor.lessonId).steps.length;
  const moveTo = async (step) => {
    while (Number(instructor.last.cursor.split(".")[2]) !== step) await instructor.next();
  };

  app = await desktop.env.launchApp();
  await desktop.signIn(app, STUDENT);
  await app.waitFor(`return !!document.querySelector('[data-course-id="${COURSE}"]')`, { timeout: 30000 });
  await click(`[data-course-id="${COURSE}"]`);
  await app.waitFor("return !!document.querySelector('[data-testid=live-badge]')");
  await app.waitFor(stepShown(0, steps));
  await app.waitFor("return !!document.querySelector('[data-testid=terminal-column] .xterm-helper-textarea')");
  const file = `/tmp/tvr-class-faults-${process.pid}.txt`;
  await typeInShell(`rm -f ${file}; echo typed-before >> ${file}${ENTER}`);

  // A question for the assistant first, while the connection is fine.
  await click('button[aria-label="Ask the teaching assistant"]');
  await app.type(await app.find("textarea.ta-input"), "What is a variable?" + ENTER);
  await app.waitFor("return document.querySelectorAll('[data-testid=ta-messages] .ta-answer').length > 0", { timeout: 30000 });

  // Stall: the connection stays open and passes nothing.
  desktop.proxy.stall();
  await app.waitFor(reconnectingShown, { timeout: 10000 });
  await typeInShell(`echo typed-during-stall >> ${file}${ENTER}`);
  await clickButton("Escalate to instructor");
  await moveTo(2);
  desktop.proxy.resume();
  await app.waitFor(reconnectingGone, { timeout: 60000 });
  await app.waitFor(stepShown(2, steps), { timeout: 5000 });
  await app.waitFor("return !!document.querySelector('[data-role=escalated]')", { timeout: 30000 });

  // Cut: the connection is reset, and the new ones get nowhere for a while.
  // (The assistant's service is beyond the same network: it answers first.)
  await app.type(await app.find("textarea.ta-input"), "And a constant?" + ENTER);
  await app.waitFor("return document.querySelectorAll('[data-testid=ta-messages] .ta-answer').length > 1", { timeout: 30000 });
  desktop.proxy.stall();
  desktop.proxy.cut();
  await app.waitFor(reconnectingShown, { timeout: 10000 });
  await typeInShell(`echo typed-while-cut >> ${file}${ENTER}`);
  await clickButton("Escalate to instructor");
  await moveTo(1);
  desktop.proxy.resume();
  await app.waitFor(reconnectingGone, { timeout: 60000 });
  await app.waitFor(stepShown(1, steps), { timeout: 5000 });
  await app.waitFor("return document.querySelectorAll('[data-role=escalated]').length === 2", { timeout: 30000 });

  const questions = (await desktop.cloud.admin(`/admin/questions?courseId=${COURSE}`)).map((q) => q.text);
  assert.deepEqual(questions, ["What is a variable?", "And a constant?"]);
  await typeInShell(`echo typed-after >> ${file}${ENTER}`);
  for (let i = 0; i < 100 && !readFileSync(file, "utf8").includes("typed-after"); i++) await new Promise((r) => setTimeout(r, 100));
  assert.deepEqual(readFileSync(file, "utf8").trim().split("\n"), ["typed-before", "typed-during-stall", "typed-while-cut", "typed-after"]);
  rmSync(file, { force: true });
});
