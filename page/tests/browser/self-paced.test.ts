// The self-paced view in a real browser: the built page from the preview
// server against the local cloud's demo material ("Web Pages by Hand", whose
// first lesson has a 21-second recorded timeline).
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { signInByMail } from '../support/sign-in';
import { ARTIFACTS, useSharedStage } from '../support/browser-stage';
import { PAGE_ORIGIN, VIDEO_EMBED_ORIGIN } from '../support/services';

const COURSE_PATH = '/courses/web-basics/learn';

const stage = useSharedStage();

/** Signs `email` in through a mailed link, then opens `path`. */
async function signedInAt(email: string, path: string): Promise<Page> {
  const context = await stage.newContext();
  const page = await context.newPage();
  await signInByMail(page, email);
  await page.goto(PAGE_ORIGIN + path);
  return page;
}

async function openCourse(email: string): Promise<Page> {
  const page = await signedInAt(email, COURSE_PATH);
  await page.getByTestId('step-card').waitFor();
  return page;
}

const text = (page: Page, testId: string) => page.getByTestId(testId).innerText();
const stepTitle = (page: Page) => page.getByTestId('step-card').locator('h2').innerText();
const expectText = (page: Page, testId: string, expected: string) =>
  expect.poll(() => text(page, testId), { timeout: 15000 }).toBe(expected);

describe('self-paced view', () => {
  it('one progress display that agrees with itself through marks, an undo, a finished lesson and "Continue", kept across a reload', async () => {
    const page = await openCourse('student@tavrel.test');
    expect(await text(page, 'course-title')).toBe('Web Pages by Hand');
    expect(await text(page, 'lesson-title')).toBe('HTML building blocks');
    await expectText(page, 'course-progress', '0 of 2 lessons complete');
    expect(await text(page, 'lesson-progress')).toBe('This lesson: 0 of 3 steps done');
    // The first step's video is placed "full": above the step guide, not over the terminal.
    await expect(page.getByTestId('step-video').getAttribute('data-placement')).resolves.toBe('full');

    const card = page.getByTestId('step-card');
    const bar = page.getByRole('progressbar', { name: 'Course progress' });
    for (const [steps, lessons, percent] of [
      ['1 of 3', '0 of 2', '0'],
      ['2 of 3', '0 of 2', '0'],
      ['3 of 3', '1 of 2', '50'],
    ]) {
      await card.getByRole('button', { name: 'Mark complete' }).click();
      await expectText(page, 'lesson-progress', `This lesson: ${steps} steps done`);
      await expectText(page, 'course-progress', `${lessons} lessons complete`);
      expect([await text(page, 'course-percent'), await bar.getAttribute('aria-valuenow')]).toEqual([`${percent}%`, percent]);
      // A completed step has no button to mark it again, and says how to take the mark back.
      await expect(card.getByRole('button', { name: 'Mark complete' }).count()).resolves.toBe(0);
      await page.getByTestId('step-done').getByRole('button', { name: 'Undo' }).waitFor();
      if (steps === '1 of 3') {
        await card.getByRole('button', { name: 'Next' }).click();
        // The second step's video has no placement: it shows over the terminal, as a media element.
        const video = page.getByTestId('terminal-column').getByTestId('step-video');
        await expect(video.getAttribute('data-placement')).resolves.toBe('overlay');
        await expect(video.locator('video').count()).resolves.toBe(1);
      } else if (steps === '2 of 3') {
        await card.getByRole('button', { name: 'Next' }).click();
      }
    }
    const finished = page.getByTestId('lesson-finished');
    await expect(finished.innerText()).resolves.toContain('Lesson complete');
    await expect.poll(() => text(page, 'progress-announcement')).toBe('Lesson complete. Next: A little CSS.');

    // Undoing the last mark reopens the step and the lesson; marking it again finishes it again.
    await page.getByTestId('step-done').getByRole('button', { name: 'Undo' }).click();
    await expectText(page, 'course-progress', '0 of 2 lessons complete');
    expect(await text(page, 'lesson-progress')).toBe('This lesson: 2 of 3 steps done');
    await expect(finished.count()).resolves.toBe(0);
    await card.getByRole('button', { name: 'Mark complete' }).click();
    await expectText(page, 'course-progress', '1 of 2 lessons complete');

    // Outside the desktop app the terminal says where it works; the chat has no escalation here.
    await page.getByTestId('terminal-slot').getByText('Terminal is only available in the desktop app.').waitFor();
    await page.getByRole('button', { name: 'Ask the teaching assistant' }).click();
    await page.getByRole('textbox', { name: 'Ask a question' }).fill('What is a tag?');
    await page.keyboard.press('Enter');
    await page.getByRole('button', { name: 'Try again' }).waitFor();
    await expect(page.getByText('Escalate to instructor').count()).resolves.toBe(0);

    await page.reload();
    await page.getByTestId('step-card').waitFor();
    await expectText(page, 'course-progress', '1 of 2 lessons complete');
    await expectText(page, 'lesson-progress', 'This lesson: 3 of 3 steps done');
    await expect(page.getByTestId('step-card').getByRole('button', { name: 'Mark complete' }).count()).resolves.toBe(0);

    // "Continue" opens the next lesson at its first step.
    await page.getByRole('button', { name: 'Continue: A little CSS' }).click();
    expect(await text(page, 'lesson-title')).toBe('A little CSS');
    expect(await stepTitle(page)).toBe('Colour the heading');
    expect(await text(page, 'lesson-progress')).toBe('This lesson: 0 of 1 step done');
    await expect(finished.count()).resolves.toBe(0);
  });

  it('replays a recording at 2x, moving the step guide and showing its snippet, and exits cleanly', async () => {
    const page = await openCourse('student@tavrel.test');
    await page.getByRole('button', { name: 'Watch recording' }).click();
    const bar = page.getByTestId('replay-controls');
    await bar.waitFor();
    await expect(page.getByRole('button', { name: 'Watch recording' }).count()).resolves.toBe(0);
    // Asked to watch, it plays; no second press.
    const pause = bar.getByRole('button', { name: 'Pause', exact: true });
    await pause.waitFor();
    await expect.poll(() => text(page, 'replay-time'), { timeout: 10000 }).not.toBe('0:00 / 0:21');
    // One tick per recorded second, in plain words; actions at the same second share one.
    const ticks = await bar.getByTestId('replay-tick').evaluateAll((all) => all.map((tick) => tick.getAttribute('title')));
    expect(ticks).toEqual(['0:00: Next step', '0:06: Next step, Code shown', '0:12: Terminal shown', '0:18: Next step', '0:20: Link shared']);

    // From the start again, at 2x.
    await pause.click();
    await bar.getByRole('slider', { name: 'Replay position' }).press('Home');
    await expectText(page, 'replay-time', '0:00 / 0:21');
    await bar.getByRole('button', { name: '2x' }).click();
    await expect(bar.getByRole('button', { name: '2x' }).getAttribute('aria-pressed')).resolves.toBe('true');
    const started = Date.now();
    await bar.getByRole('button', { name: 'Play', exact: true }).click();

    // The recorded slide at 6 s lands about 3 s later, with the snippet pushed at the same second.
    await expect.poll(() => stepTitle(page), { timeout: 10000 }).toBe('Write index.html');
    const snippet = page.getByTestId('terminal-column').getByText('Code from instructor');
    await snippet.waitFor();
    await expect(page.getByTestId('terminal-column').locator('pre').innerText()).resolves.toBe('<h1>Hello, web</h1>');
    const elapsed = Date.now() - started;
    expect(elapsed).toBeGreaterThan(2500);

    await page.waitForTimeout(400); // the snippet's slide-in
    await page.screenshot({ path: `${ARTIFACTS}self-paced-replay-dark.png` });
    await page.getByTitle('Switch to light mode').click();
    await page.waitForTimeout(300);
    await page.screenshot({ path: `${ARTIFACTS}self-paced-replay-light.png` });
    await page.getByTitle('Switch to dark mode').click();

    await expect.poll(() => stepTitle(page), { timeout: 12000 }).toBe('Check your page');
    await expectText(page, 'replay-time', '0:21 / 0:21');
    await bar.getByRole('button', { name: 'Play', exact: true }).waitFor();

    await bar.getByRole('button', { name: 'Exit replay' }).click();
    await expect(bar.count()).resolves.toBe(0);
    await expect(snippet.count()).resolves.toBe(0);
    await page.getByRole('button', { name: 'Watch recording' }).waitFor();
  });

  it('seeks and plays from the keyboard, and selecting another lesson ends the replay', async () => {
    const page = await openCourse('student@tavrel.test');
    await page.getByRole('button', { name: 'Watch recording' }).click();
    const bar = page.getByTestId('replay-controls');
    const scrubber = bar.getByRole('slider', { name: 'Replay position' });
    await bar.getByRole('button', { name: 'Pause', exact: true }).click();
    await scrubber.focus();
    await page.keyboard.press('Home');
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowRight');
    expect(await text(page, 'replay-time')).toBe('0:10 / 0:21');
    // Seeking applies the recorded actions up to the new time.
    expect(await stepTitle(page)).toBe('Write index.html');
    await page.keyboard.press('ArrowLeft');
    expect(await text(page, 'replay-time')).toBe('0:05 / 0:21');
    await page.keyboard.press(' ');
    await bar.getByRole('button', { name: 'Pause', exact: true }).waitFor();
    await page.keyboard.press(' ');
    await bar.getByRole('button', { name: 'Play', exact: true }).waitFor();
    // On the focused play button, Space toggles once (not once more as a click).
    await bar.getByRole('button', { name: 'Play', exact: true }).focus();
    await page.keyboard.press(' ');
    await page.waitForTimeout(200);
    await expect(bar.getByRole('button', { name: 'Pause', exact: true }).count()).resolves.toBe(1);

    await page.getByTestId('lesson-plan').getByText('A little CSS').click();
    await expect(bar.count()).resolves.toBe(0);
    expect(await text(page, 'lesson-title')).toBe('A little CSS');
    expect(await stepTitle(page)).toBe('Colour the heading');
    // That lesson has no recording, and its step video sits over the terminal.
    await page.waitForTimeout(500);
    await expect(page.getByRole('button', { name: 'Watch recording' }).count()).resolves.toBe(0);
    const video = page.getByTestId('terminal-column').getByTestId('step-video');
    await expect(video.locator('iframe').getAttribute('src')).resolves.toBe(
      `${VIDEO_EMBED_ORIGIN}/embed/aqz-KE-bpKQ?autoplay=1&controls=1&rel=0&modestbranding=1`,
    );
  });

  it('says when a mark is not saved, and when the course cannot be read offers a retry', async () => {
    const page = await openCourse('learner@tavrel.test');
    await expectText(page, 'course-progress', '0 of 2 lessons complete');
    const isCommit = (url: URL) => url.pathname.endsWith(':commit');
    await page.context().route(isCommit, (route) => route.abort());
    const card = page.getByTestId('step-card');
    await card.getByRole('button', { name: 'Mark complete' }).click();
    await card.getByText('Not saved — try again').waitFor();
    expect(await text(page, 'lesson-progress')).toBe('This lesson: 0 of 3 steps done');
    await page.context().unroute(isCommit);
    await card.getByRole('button', { name: 'Mark complete' }).click();
    await expectText(page, 'lesson-progress', 'This lesson: 1 of 3 steps done');
    await expect(card.getByText('Not saved — try again').count()).resolves.toBe(0);

    // The step of a one-step lesson is saved but the lesson's completion is
    // not: the next visit completes the lesson, so it still counts.
    await page.getByTestId('lesson-plan').getByText('A little CSS').click();
    let commits = 0;
    await page.context().route(isCommit, (route) => (++commits === 1 ? route.continue() : route.abort()));
    await card.getByRole('button', { name: 'Mark complete' }).click();
    await expectText(page, 'lesson-progress', 'This lesson: 1 of 1 step done');
    await expect.poll(() => commits).toBe(2);
    expect(await text(page, 'course-progress')).toBe('0 of 2 lessons complete');
    await page.context().unroute(isCommit);
    await page.reload();
    await expectText(page, 'course-progress', '1 of 2 lessons complete');

    const isFirestore = (url: URL) => url.pathname.includes('/documents');
    await page.context().route(isFirestore, (route) => route.abort());
    await page.reload();
    await page.getByTestId('course-load-error').waitFor();
    await page.context().unroute(isFirestore);
    await page.getByRole('button', { name: 'Try again' }).click();
    await page.getByTestId('step-card').waitFor();
    expect(await text(page, 'course-title')).toBe('Web Pages by Hand');
  });

  it('reads the progress again after a failed read, and says a mark made meanwhile is not saved', async () => {
    const context = await stage.newContext();
    const page = await context.newPage();
    await signInByMail(page, 'student@tavrel.test');
    let failReads = true;
    let readsAfter = 0;
    await context.route(
      (url) => url.pathname.endsWith(':batchGet'),
      (route) => {
        if (!route.request().postData()?.includes('/progress/')) return route.continue();
        if (failReads) return route.abort();
        readsAfter += 1;
        return route.continue();
      },
    );
    await page.goto(PAGE_ORIGIN + COURSE_PATH);
    await page.getByTestId('lesson-plan').getByText('A little CSS').click();
    const card = page.getByTestId('step-card');
    await card.getByRole('button', { name: 'Mark complete' }).click();
    await card.getByText('Not saved — try again').waitFor();
    expect(await text(page, 'lesson-progress')).toBe('This lesson: 0 of 1 step done');
    await page.screenshot({ path: `${ARTIFACTS}self-paced-not-saved-dark.png` });
    await page.getByTitle('Switch to light mode').click();
    await page.screenshot({ path: `${ARTIFACTS}self-paced-not-saved-light.png` });
    await page.getByTitle('Switch to dark mode').click();

    failReads = false;
    await expect.poll(() => readsAfter, { timeout: 15000 }).toBeGreaterThan(0);
    await card.getByRole('button', { name: 'Mark complete' }).click();
    await expectText(page, 'lesson-progress', 'This lesson: 1 of 1 step done');
    await expect(card.getByText('Not saved — try again').count()).resolves.toBe(0);
  });

  it('sends a student without access to the course back to the course list', async () => {
    const page = await signedInAt('learner@tavrel.test', '/courses/git-hybrid/learn');
    await page.waitForURL(PAGE_ORIGIN + '/');
    await page.getByTestId('course-list').waitFor();
  });
});
