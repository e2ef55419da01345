// The chat's dock on both lesson screens, in chromium: where it sits, what it
// leaves to the work, and what axe finds in it, at the largest and smallest
// window in both themes. The instructor's side is driven through the cloud's
// admin API.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { moderateViolations } from '../support/axe';
import { signInByMail } from '../support/sign-in';
import { ARTIFACTS, useBrowserStage } from '../support/browser-stage';
import { PAGE_ORIGIN, VIDEO_EMBED_ORIGIN } from '../support/services';
import { classroomFixture } from './classroom-fixture';

const COURSE = 'live-class';
const SMALL = { width: 1000, height: 600 };
const LARGE = { width: 1440, height: 900 };
const HEADER = 52;
const SLOW = 240_000;

const stage = useBrowserStage(classroomFixture());

async function signedIn(theme: 'dark' | 'light', viewport: { width: number; height: number }): Promise<Page> {
  const context = await stage.newContext({ theme });
  await context.route(`${VIDEO_EMBED_ORIGIN}/embed/**`, (route) =>
    route.fulfill({ contentType: 'text/html', body: '<body style="margin:0;background:#202030"></body>' }),
  );
  const page = await context.newPage();
  await page.setViewportSize(viewport);
  await signInByMail(page, 'student@tavrel.test');
  return page;
}

/** Through the router, as the lobby does. */
async function goTo(page: Page, path: string): Promise<void> {
  await page.evaluate((href) => {
    history.pushState(null, '', href);
    dispatchEvent(new PopStateEvent('popstate'));
  }, path);
}

async function box(page: Page, testId: string) {
  const found = await page.getByTestId(testId).first().boundingBox();
  if (!found) throw new Error(`${testId} is not shown`);
  return found;
}

type Box = { x: number; y: number; width: number; height: number };
const overlaps = (a: Box, b: Box) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;

/** The dock is at the right edge under the header, and clear of every panel named. */
async function expectDockBeside(page: Page, panels: string[]): Promise<Box> {
  const viewport = page.viewportSize()!;
  // The width settles over a frame after opening or resizing.
  await expect
    .poll(async () => {
      const dock = await box(page, 'chat-dock');
      return [Math.round(dock.x + dock.width), Math.round(dock.y), Math.round(dock.height)];
    })
    .toEqual([viewport.width, HEADER, viewport.height - HEADER]);
  const dock = await box(page, 'chat-dock');
  for (const panel of panels) {
    const shown = await box(page, panel);
    expect(overlaps(dock, shown), `${panel} is under the chat`).toBe(false);
    expect(shown.width, `${panel} keeps a usable width`).toBeGreaterThanOrEqual(200);
  }
  return dock;
}

/** Every move under the step card stays inside the card, however narrow its column. */
async function expectMovesInsideCard(page: Page): Promise<void> {
  const card = await box(page, 'step-card');
  for (const button of await page.getByTestId('step-card').getByRole('button').all()) {
    const shown = (await button.boundingBox())!;
    expect(shown.x + shown.width, `"${await button.textContent()}" stays inside the step card`).toBeLessThanOrEqual(card.x + card.width + 0.5);
  }
}

const openChat = (page: Page) => page.getByRole('button', { name: 'Ask the teaching assistant' }).click();
const closeChat = (page: Page) => page.getByRole('button', { name: 'Close the chat' }).click();

describe('the chat dock', () => {
  it('sits in one place on every screen and never covers the steps or the terminal at 1000×600; its width is the student’s', async () => {
    await stage.cloud.admin('/admin/live', { courseId: COURSE, lessonIndex: 0, stepIndex: 1 });
    const page = await signedIn('dark', SMALL);
    await goTo(page, `/courses/${COURSE}/live`);
    await page.getByTestId('live-badge').waitFor();

    const rail = await expectDockBeside(page, ['step-column', 'terminal-column']);
    expect(rail.width).toBe(48);
    await openChat(page);
    const open = await expectDockBeside(page, ['step-column', 'terminal-column']);
    await page.getByRole('button', { name: 'Terminal' }).click();
    expect(await expectDockBeside(page, ['terminal-column'])).toEqual(open);
    await page.getByRole('button', { name: 'Stream' }).click();
    expect(await expectDockBeside(page, ['stream-player'])).toEqual(open);
    await page.getByRole('button', { name: 'Lesson' }).click();

    // Dragged wider, the chat stops where the work would get too narrow (at this
    // size, 300 px); the keyboard moves the edge too.
    const handle = page.getByRole('separator', { name: 'Chat width' });
    const grip = await handle.boundingBox();
    await page.mouse.move(grip!.x + 4, grip!.y + 200);
    await page.mouse.down();
    await page.mouse.move(grip!.x - 500, grip!.y + 200, { steps: 5 });
    await page.mouse.up();
    expect((await expectDockBeside(page, ['step-column', 'terminal-column'])).width).toBe(300);
    await handle.focus();
    await page.keyboard.press('ArrowRight');
    expect(await handle.getAttribute('aria-valuenow')).toBe('284');
    await page.keyboard.press('Home');
    expect(await handle.getAttribute('aria-valuenow')).toBe('280');
    await page.keyboard.press('ArrowLeft');

    // The width is kept for the next visit, and the self-paced view docks the chat in the same place.
    await goTo(page, `/courses/${COURSE}/learn`);
    await page.getByTestId('step-card').waitFor();
    expect(await expectDockBeside(page, ['step-column', 'terminal-column'])).toEqual(rail);
    await openChat(page);
    expect((await expectDockBeside(page, ['step-column', 'terminal-column'])).width).toBe(296);
    await expectMovesInsideCard(page);
    // Closing gives the room back to the work.
    await closeChat(page);
    await expectDockBeside(page, ['terminal-column']);
    expect((await box(page, 'chat-dock')).width).toBe(48);
  }, SLOW);

  it.each(['dark', 'light'] as const)('axe finds nothing moderate in the chat or the self-paced view (%s theme)', async (theme) => {
    await stage.cloud.admin('/admin/live', { courseId: COURSE, lessonIndex: 1, stepIndex: 0 });
    const findings: Record<string, string[]> = {};
    const check = async (page: Page, state: string, within?: string) => {
      await page.waitForTimeout(400); // transitions settle before colours are measured
      const found = await moderateViolations(page, within);
      if (found.length) findings[state] = found;
    };
    for (const [size, viewport] of [
      ['large', LARGE],
      ['small', SMALL],
    ] as const) {
      const page = await signedIn(theme, viewport);
      await goTo(page, `/courses/${COURSE}/live`);
      await page.getByTestId('live-badge').waitFor();
      await check(page, 'classroom, chat closed', '[data-testid=chat-dock]');
      await openChat(page);
      // Outside the desktop app the assistant cannot answer: the failure, with the way to ask again.
      await page.getByRole('textbox', { name: 'Ask a question' }).fill('Why does print need brackets?');
      await page.keyboard.press('Enter');
      await page.getByRole('button', { name: 'Try again' }).waitFor();
      await check(page, 'classroom, chat open after a failed answer', '[data-testid=chat-dock]');
      await page.screenshot({ path: `${ARTIFACTS}dock-classroom-lesson-${size}-${theme}.png` });
      await page.getByRole('button', { name: 'Terminal' }).click();
      await page.screenshot({ path: `${ARTIFACTS}dock-classroom-terminal-${size}-${theme}.png` });
      await page.getByRole('button', { name: 'Stream' }).click();
      await page.screenshot({ path: `${ARTIFACTS}dock-classroom-stream-${size}-${theme}.png` });
      await page.getByRole('button', { name: 'Lesson' }).click();

      await goTo(page, `/courses/${COURSE}/learn`);
      await page.getByTestId('step-card').waitFor();
      await check(page, 'self-paced');
      await page.screenshot({ path: `${ARTIFACTS}dock-self-paced-${size}-${theme}.png` });
      await openChat(page);
      await check(page, 'self-paced, chat open');
      await page.screenshot({ path: `${ARTIFACTS}dock-self-paced-chat-${size}-${theme}.png` });
      await closeChat(page);

      // A finished lesson: the acknowledgement, "Continue" and the undo (an earlier pass may have marked the steps).
      await page.getByTestId('lesson-plan').getByText('Variables').click();
      for (let step = 0; step < 2; step++) {
        const mark = page.getByTestId('step-card').getByRole('button', { name: 'Mark complete' });
        if (await mark.count()) await mark.click();
        await page.getByTestId('step-done').waitFor();
        if (step === 0) await page.getByTestId('step-card').getByRole('button', { name: 'Next' }).click();
      }
      await page.getByRole('button', { name: 'Continue: Wrap-up' }).waitFor();
      await check(page, 'self-paced, lesson finished');
      await page.screenshot({ path: `${ARTIFACTS}dock-self-paced-finished-${size}-${theme}.png` });
      await page.context().close();
    }
    expect(findings).toEqual({});
  }, SLOW);
});
