// The self-paced view in the real desktop app: open a self-paced course from
// the lobby, mark a step complete, and use the terminal.
import assert from "node:assert/strict";
import { test } from "node:test";

import { useDesktopStage } from "../lib/stage.mjs";

const STUDENT = "student@tavrel.test";
const ENTER = "\uE007";
const SCREEN = `[...document.querySelectorAll('.xterm-rows > div')].map((row) => row.textContent.trimEnd())`;

const desktop = useDesktopStage({ variables: { SHELL: "/bin/bash" } });

// Waits until the element with the test id `id` shows exactly `expected`.
async function waitForText(app, id, expected, timeout = 20000) {
  await app.waitFor(`return document.querySelector('[data-testid="${id}"]')?.innerText === arguments[0]`, {
    args: [expected],
    timeout,
  });
}

test("self-paced course: a step marked complete, and the terminal", async () => {
  const app = await desktop.env.launchApp();
  await desktop.signIn(app, STUDENT);

  // The lobby's self-paced card opens the course.
  await app.waitFor("return !!document.querySelector('[data-course-id=\"web-basics\"]')", { timeout: 30000 });
  await app.click(await app.find('[data-course-id="web-basics"]'));
  await app.waitFor("return location.pathname === '/courses/web-basics/learn' && !!document.querySelector('[data-testid=step-card]')");
  await waitForText(app, "lesson-title", "HTML building blocks");
  await waitForText(app, "lesson-progress", "This lesson: 0 of 3 steps done");

  const markComplete = await app.waitFor(
    "return [...document.querySelectorAll('[data-testid=step-card] button')].find((b) => b.innerText.trim() === 'Mark complete') ?? null",
  );
  await app.click(Object.values(markComplete)[0]);
  await waitForText(app, "lesson-progress", "This lesson: 1 of 3 steps done");
  assert.equal(
    await app.execute(
      "return [...document.querySelectorAll('[data-testid=step-card] button')].some((b) => b.innerText.trim() === 'Mark complete')",
    ),
    false,
  );

  // The student's own shell, in the terminal column.
  await app.waitFor(`return ${SCREEN}.some((row) => /[$#]$/.test(row))`, { timeout: 30000 });
  await app.execute("document.querySelector('.xterm-helper-textarea').focus()");
  await app.keys("echo self-$((6*7))" + ENTER);
  await app.waitFor(`return ${SCREEN}.some((row) => row === 'self-42')`, { timeout: 15000 });
});
