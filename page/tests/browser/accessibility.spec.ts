// Accessibility of every view and state in both themes, measured with axe-core
// (no serious or critical finding), on the built page against a local cloud
// seeded with the demo material, the instructor's side driven through the
// cloud's admin API.
import { describe, expect, it } from 'vitest';
import type { Locator, Page } from 'playwright-core';
import { moderateViolations, seriousViolations } from '../support/axe';
import { stopsWithoutVisibleFocus } from '../support/focus';
import { waitUntilSignedIn, type Chromium } from '../support/browser';
import { signInByMail } from '../support/sign-in';
import { useBrowserStage } from '../support/browser-stage';
import { PAGE_ORIGIN, VIDEO_EMBED_ORIGIN, mailCount, waitForMail } from '../support/services';

// Every state is measured and every Tab stop pictured twice: minutes on a busy machine.
const SLOW = 300_000;

// No course in the data: the cloud seeds its demo material.
const stage = useBrowserStage({ documents: {} });

async function newPage(options: Parameters<Chromium['newContext']>[0]): Promise<Page> {
  const context = await stage.newContext(options);
  // The video service's player pages, answered by an empty stand-in.
  await context.route(`${VIDEO_EMBED_ORIGIN}/embed/**`, (route) =>
    route.fulfill({ contentType: 'text/html', body: '<body style="margin:0;background:#202030"></body>' }),
  );
  return context.newPage();
}

describe('axe finds no serious or critical violation, and focus is visible', () => {
  it('the checks fail on a page with faults, and name the rule and the element', async () => {
    const page = await newPage({});
    await page.setContent('<main><button id="bare"><svg width="10" height="10"></svg></button><img src="x.png"></main>');
    const found = await seriousViolations(page);
    expect(found.some((line) => line.startsWith('button-name (critical) #bare: '))).toBe(true);
    expect(found.some((line) => line.startsWith('image-alt (critical) img: '))).toBe(true);

    await page.setContent('<main><button>Ringed</button><button style="outline:none">Ringless</button><button>Last</button></main>');
    expect(await stopsWithoutVisibleFocus(page)).toEqual(['button "Ringless"']);
  });

  it.each(['dark', 'light'] as const)('on every view and state in the %s theme', async (theme) => {
    const findings: Record<string, string[]> = {};
    const check = async (page: Page, state: string, options: { focus?: boolean; moderate?: boolean } = {}) => {
      // Transitions and slide-ins settle before colours are measured.
      await page.waitForTimeout(400);
      // The classroom's screens are held to moderate findings too (landmarks among them).
      const found = await (options.moderate ? moderateViolations : seriousViolations)(page);
      if (options.focus) found.push(...(await stopsWithoutVisibleFocus(page)).map((stop) => `no visible focus: ${stop}`));
      if (found.length) findings[state] = found;
    };

    // Inside the desktop host, the waiting panel also shows the relay code.
    const hosted = await newPage({ hosted: true, theme });
    await hosted.goto(PAGE_ORIGIN + '/');
    await hosted.getByRole('heading', { name: 'Sign in' }).waitFor();
    await check(hosted, 'sign-in', { focus: true });
    await hosted.getByPlaceholder('you@example.com').fill('learner@tavrel.test');
    await hosted.getByRole('button', { name: 'Send Sign-In Link' }).click();
    await hosted.getByTestId('relay-code').waitFor();
    await check(hosted, 'waiting panel', { focus: true });

    const page = await newPage({ theme });
    await signInByMail(page, 'student@tavrel.test');

    // One live course and the others not started.
    await stage.cloud.admin('/admin/live', { courseId: 'git-hybrid' });
    await page.getByTestId('live-pill').waitFor();
    await check(page, 'lobby', { focus: true });

    await page.locator('[data-course-id="python-live"]').click();
    await page.getByTestId('waiting-screen').waitFor();
    await check(page, 'waiting screen', { focus: true, moderate: true });

    // On an exercise step, with a snippet holding every kind of highlighted word.
    await stage.cloud.admin('/admin/live', { courseId: 'python-live', lessonIndex: 0, stepIndex: 2 });
    await page.getByTestId('live-badge').waitFor();
    await stage.cloud.admin('/admin/push', {
      courseId: 'python-live',
      lessonId: 'hello-python',
      record: { action: 'code_snippet', code: 'class Greeting:\n    count = 42  # how many\nprint(Greeting.count, "Ada")', language: 'python' },
    });
    await page.getByTestId('code-snippet-panel').and(page.locator('[data-shown="true"]')).waitFor();
    await check(page, 'classroom, lesson layout on the live step with a snippet', { moderate: true });
    await page.getByRole('button', { name: 'Back' }).click();
    await page.getByRole('button', { name: 'Return to live' }).waitFor();
    await check(page, 'classroom, lesson layout in review mode', { focus: true, moderate: true });
    // The chat with a question, the answer (an apology outside the desktop app) and the way to the instructor.
    await page.getByRole('button', { name: 'Ask the teaching assistant' }).click();
    await page.getByRole('textbox', { name: 'Ask a question' }).fill('Why does print need brackets?');
    await page.keyboard.press('Enter');
    await page.getByRole('button', { name: 'Escalate to instructor' }).waitFor();
    await check(page, 'classroom, chat open', { focus: true });
    await page.getByRole('button', { name: 'Close' }).click();
    await page.getByRole('button', { name: 'Terminal' }).click();
    await check(page, 'classroom, terminal layout', { moderate: true });
    await page.getByRole('button', { name: 'Stream' }).click();
    await check(page, 'classroom, stream layout', { focus: true, moderate: true });
    await page.getByRole('button', { name: 'Lesson' }).click();
    await page.getByRole('button', { name: 'Keyboard shortcuts' }).click();
    await page.getByTestId('shortcuts').waitFor();
    await check(page, 'classroom, shortcuts list', { moderate: true });
    await page.keyboard.press('Escape');
    await stage.cloud.admin('/admin/end', { courseId: 'python-live' });
    await stage.cloud.admin('/admin/end', { courseId: 'git-hybrid' });
    await page.getByTestId('class-ended').waitFor();
    await check(page, 'classroom, class ended', { focus: true, moderate: true });

    await page.goto(PAGE_ORIGIN + '/courses/web-basics/learn');
    await page.getByTestId('step-card').waitFor();
    await check(page, 'self-paced');
    await page.getByRole('button', { name: 'Ask the teaching assistant' }).click();
    await page.getByRole('textbox', { name: 'Ask a question' }).waitFor();
    await check(page, 'self-paced, chat open');
    await page.getByRole('button', { name: 'Close' }).click();
    await page.getByRole('button', { name: 'Watch recording' }).click();
    await page.getByTestId('replay-controls').waitFor();
    await check(page, 'self-paced, replay bar', { focus: true });

    expect(findings).toEqual({});
  }, SLOW);
});

/** Presses Tab (Shift+Tab with `backwards`) until `target` holds the focus. */
async function tabTo(page: Page, target: Locator, options: { backwards?: boolean; maxPresses?: number } = {}): Promise<void> {
  const isFocused = () => target.evaluate((element) => element === document.activeElement).catch(() => false);
  for (let presses = 0; presses < (options.maxPresses ?? 80); presses++) {
    if (await isFocused()) return;
    const inTerminal = await page.evaluate(() => !!document.activeElement?.closest('.xterm'));
    // The terminal keeps Tab for the shell; Escape first lets the next Tab leave it.
    if (inTerminal) await page.keyboard.press('Escape');
    await page.keyboard.press(options.backwards ? 'Shift+Tab' : 'Tab');
  }
  throw new Error(`Tab never reached ${target}`);
}

describe('keyboard alone', () => {
  it('signs in, joins the live class from the lobby, follows a step and asks the assistant', async () => {
    await stage.cloud.admin('/admin/end', { courseId: 'python-live' });
    const page = await newPage({});
    await page.goto(PAGE_ORIGIN + '/');
    await page.getByRole('heading', { name: 'Sign in' }).waitFor();

    const email = 'learner@tavrel.test';
    const before = await mailCount(email);
    await tabTo(page, page.getByRole('textbox', { name: 'Email address' }));
    await page.keyboard.type(email);
    await page.keyboard.press('Enter');
    await page.getByText('Check your email').waitFor();
    // The student opens the mailed link from their mail.
    await page.goto((await waitForMail(email, before)).link);
    await waitUntilSignedIn(page);

    await tabTo(page, page.getByRole('button', { name: 'Python from Zero' }));
    await page.keyboard.press('Enter');
    await page.getByTestId('waiting-screen').waitFor();
    expect(new URL(page.url()).pathname).toBe('/courses/python-live/live');

    await stage.cloud.admin('/admin/live', { courseId: 'python-live', lessonIndex: 0, stepIndex: 2 });
    await page.getByTestId('live-badge').waitFor();
    await expect.poll(() => page.getByTestId('step-pill').innerText()).toBe('Step 3 / 3');
    await tabTo(page, page.getByRole('button', { name: 'Back' }));
    await page.keyboard.press('Enter');
    await expect.poll(() => page.getByTestId('step-pill').innerText()).toBe('Step 2 / 3');
    await tabTo(page, page.getByRole('button', { name: 'Return to live' }), { backwards: true });
    await page.keyboard.press('Space');
    await expect.poll(() => page.getByTestId('step-pill').innerText()).toBe('Step 3 / 3');

    // Past the terminal to the chat; opening it puts the focus in the question box.
    await tabTo(page, page.getByRole('button', { name: 'Ask the teaching assistant' }));
    await page.keyboard.press('Enter');
    const question = page.getByRole('textbox', { name: 'Ask a question' });
    await expect.poll(() => question.evaluate((element) => element === document.activeElement)).toBe(true);
    await page.keyboard.type('What does print do?');
    await page.keyboard.press('Enter');
    const escalate = page.getByRole('button', { name: 'Escalate to instructor' });
    await escalate.waitFor();
    await tabTo(page, escalate);
    await page.keyboard.press('Enter');
    await page.locator('[data-role="escalated"]').waitFor();
    const questions = await stage.cloud.admin<Array<{ text?: string; question?: string }>>('/admin/questions?courseId=python-live');
    expect(JSON.stringify(questions)).toContain('What does print do?');

    // Escape closes the chat and gives the focus back to its button.
    await page.keyboard.press('Escape');
    await page.getByRole('textbox', { name: 'Ask a question' }).waitFor({ state: 'detached' });
    await expect
      .poll(() => page.getByRole('button', { name: 'Ask the teaching assistant' }).evaluate((element) => element === document.activeElement))
      .toBe(true);
    await stage.cloud.admin('/admin/end', { courseId: 'python-live' });
  }, SLOW);
});
