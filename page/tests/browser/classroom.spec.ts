// The classroom in a real browser: the built page from the preview server, a
// local cloud with a course made for these tests, and the instructor's side
// driven through local-cloud's instructor command.
import { execFile } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { describe, expect, it } from 'vitest';
import type { Frame, Page } from 'playwright-core';
import { waitUntilSignedIn } from '../support/browser';
import { signInByMail } from '../support/sign-in';
import { ARTIFACTS, useBrowserStage } from '../support/browser-stage';
import { PAGE_ORIGIN, VIDEO_EMBED_ORIGIN } from '../support/services';
import { classroomFixture } from './classroom-fixture';

const localCloudDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../local-cloud');
const COURSE = 'live-class';
const run = promisify(execFile);

const stage = useBrowserStage(classroomFixture());

/** The instructor command, as `npm --prefix local-cloud run instructor -- ...` runs it. */
async function instructor(...args: string[]): Promise<void> {
  await run(process.execPath, ['--import', 'tsx', 'src/instructor-cli.ts', ...args], {
    cwd: localCloudDir,
    env: { ...process.env, TVR_CLOUD_PORT: String(stage.cloud.port), TVR_CLOUD_DATA: stage.cloud.dataDir },
  });
}
const push = (lessonId: string, record: Record<string, unknown>) => instructor('push', COURSE, lessonId, JSON.stringify(record));

/**
 * A signed-in student on the classroom's address. The video service's player
 * pages are answered by a stand-in that keeps the messages posted to it.
 */
async function openClassroom(email: string, theme: 'dark' | 'light' = 'dark'): Promise<Page> {
  const context = await stage.newContext({ theme });
  await context.route(`${VIDEO_EMBED_ORIGIN}/embed/**`, (route) =>
    route.fulfill({
      contentType: 'text/html',
      body: '<body style="margin:0;background:#202030"><script>window.got=[];addEventListener("message",e=>got.push(e.data))</script></body>',
    }),
  );
  const page = await context.newPage();
  await signInByMail(page, email);
  // Through the router, as the lobby does.
  await page.evaluate((href) => {
    history.pushState(null, '', href);
    dispatchEvent(new PopStateEvent('popstate'));
  }, `/courses/${COURSE}/live`);
  return page;
}

const text = (page: Page, testId: string) => page.getByTestId(testId).innerText();
const stepPill = (page: Page) => text(page, 'step-pill');
const waitForStep = (page: Page, pill: string, lessonTitle?: string) =>
  expect
    .poll(async () => [await stepPill(page).catch(() => ''), lessonTitle === undefined ? '' : await text(page, 'lesson-title')], {
      timeout: 10000,
    })
    .toEqual([pill, lessonTitle ?? '']);
const streamFrame = (page: Page) => page.getByTestId('stream-player');
const playerFrame = (page: Page): Frame | undefined => page.frames().find((frame) => frame.url().includes('/embed/'));
const isVisible = (page: Page, testId: string) => page.getByTestId(testId).isVisible();
/** Whether the floating chat and the snippet panel share any pixels. */
async function chatCoversSnippet(page: Page): Promise<boolean> {
  const [a, b] = await Promise.all([page.getByTestId('ta-chat').boundingBox(), page.getByTestId('code-snippet-panel').boundingBox()]);
  if (!a || !b) return false;
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// Each instructor command is a node process of its own, seconds apiece on a busy machine.
const SLOW = 180_000;

describe('classroom', () => {
  let page: Page;

  it('waits for the instructor, then admits the student on the live step', async () => {
    page = await openClassroom('student@tavrel.test');
    await page.getByTestId('waiting-screen').waitFor();
    await page.getByRole('heading', { name: 'Python from Zero' }).waitFor();
    await expect(page.getByText('Waiting for the instructor to start the session…').isVisible()).resolves.toBe(true);
    // A wait can be long: the theme and signing out are at hand.
    const waiting = page.getByTestId('waiting-screen');
    expect(await waiting.getByRole('button', { name: 'Sign out' }).isVisible()).toBe(true);
    expect(await waiting.getByRole('button', { name: 'Switch to light mode' }).isVisible()).toBe(true);
    await page.screenshot({ path: `${ARTIFACTS}classroom-waiting-dark.png` });
    // The waiting screen's slow dot pulses, and the live badge's dot once the class is live.
    // Dots change on the wall clock's grid: the first dim can come a whole period after the dot shows.
    const dims = (selector: string) => page.locator(selector).evaluate((dot) => dot.hasAttribute('data-dim'));
    await expect.poll(() => dims('.live-pulse-slow'), { timeout: 10_000 }).toBe(true);

    await instructor('live', COURSE, '0', '2');
    await page.getByTestId('live-badge').waitFor();
    await expect.poll(() => dims('.live-badge-dot'), { timeout: 10_000 }).toBe(true);
    await waitForStep(page, 'Step 3 / 6', 'Hello, Python');
    expect(await isVisible(page, 'waiting-screen')).toBe(false);
    expect(await text(page, 'course-title')).toBe('Python from Zero');
    expect(await text(page, 'lock-badge')).toBe('Live step lock');
    expect(await text(page, 'step-status')).toBe('You are on the live step');
    // Steps after the instructor's are locked.
    const chips = page.getByTestId('step-strip').getByRole('button');
    expect(await chips.evaluateAll((buttons) => buttons.map((b) => (b as HTMLButtonElement).disabled))).toEqual([
      false, false, false, true, true, true,
    ]);
    // The stream: the small player, with the session's video.
    expect(await streamFrame(page).getAttribute('src')).toContain('/embed/M7lc1UVf-VE?autoplay=1&controls=0');
    expect(await streamFrame(page).getAttribute('allow')).toBe(
      'accelerometer; autoplay; clipboard-write; encrypted-media; gyroscope; picture-in-picture',
    );
    const box = await streamFrame(page).boundingBox();
    expect(box).toEqual({ x: 0, y: 52, width: 260, height: 146 });
  }, SLOW);

  it('follows the instructor, and leaves a student who went back where they are', async () => {
    await instructor('live', COURSE, '0', '3');
    await waitForStep(page, 'Step 4 / 6');

    await page.getByRole('button', { name: 'Back' }).click();
    await page.getByRole('button', { name: 'Back' }).click();
    await waitForStep(page, 'Step 2 / 6');
    expect(await text(page, 'step-status')).toBe('Instructor is on step 4');
    expect(await text(page, 'lock-badge')).toBe('Review mode');
    // Where the class is stays in sight: a bar above the steps, and the instructor's step marked.
    expect(await text(page, 'review-bar')).toMatch(/You're reviewing · The class is on Hello, Python, step 4\.\s*Return to live/);
    const marked = () =>
      page.getByTestId('step-strip').getByRole('button').evaluateAll((all) => all.map((b) => !!b.querySelector('[data-testid=live-step-marker]')));
    expect(await marked()).toEqual([false, false, false, true, false, false]);

    await instructor('live', COURSE, '0', '4');
    await page.waitForTimeout(800);
    await waitForStep(page, 'Step 2 / 6');
    expect(await text(page, 'step-status')).toBe('Instructor is on step 5');

    await page.getByRole('button', { name: 'Return to live' }).click();
    await waitForStep(page, 'Step 5 / 6');
    expect(await page.getByRole('button', { name: 'Return to live' }).count()).toBe(0);

    // Alt+Right stops at the instructor's step; Alt+Left goes back.
    await page.keyboard.press('Alt+ArrowRight');
    await waitForStep(page, 'Step 5 / 6');
    await page.keyboard.press('Alt+ArrowLeft');
    await waitForStep(page, 'Step 4 / 6');

    // Another lesson: everybody jumps to it and the instructor's step.
    await instructor('live', COURSE, '1', '1');
    await waitForStep(page, 'Step 2 / 2', 'Variables');
    const lessonRows = page.getByTestId('lesson-plan').getByRole('button');
    expect(await lessonRows.evaluateAll((rows) => rows.map((r) => (r as HTMLButtonElement).disabled))).toEqual([false, false, true]);

    // An earlier lesson is all open and offers the way back.
    await lessonRows.first().click();
    await waitForStep(page, 'Step 1 / 6', 'Hello, Python');
    expect(await page.getByTestId('step-strip').getByRole('button').evaluateAll((b) => b.every((x) => !(x as HTMLButtonElement).disabled))).toBe(true);
    expect(await page.getByTestId('step-status').count()).toBe(0);
    // No step of this lesson is the live one; the live lesson is marked in the plan and named in the bar.
    expect(await marked()).toEqual([false, false, false, false, false, false]);
    expect(await lessonRows.evaluateAll((rows) => rows.map((r) => !!r.querySelector('[data-testid=live-lesson-marker]')))).toEqual([false, true, false]);
    expect(await text(page, 'review-bar')).toContain('The class is on Variables, step 2.');
    await page.getByRole('button', { name: 'Return to live' }).click();
    await waitForStep(page, 'Step 2 / 2', 'Variables');

    // A record pushed with a cursor moves the view wherever the student is.
    await push('second', { action: 'pause', cursor: `${COURSE}.0.1.0` });
    await waitForStep(page, 'Step 2 / 6', 'Hello, Python');
    await page.getByRole('button', { name: 'Return to live' }).click();
    await waitForStep(page, 'Step 2 / 2', 'Variables');
    expect(await page.getByTestId('review-bar').count()).toBe(0);
  }, SLOW);

  it('shows pushed snippets over the terminal and switches layouts', async () => {
    await push('second', { action: 'code_snippet', code: 'x = 42  # answer', language: 'python' });
    const snippet = page.getByTestId('code-snippet-panel');
    await expect.poll(() => snippet.getAttribute('data-shown')).toBe('true');
    expect(await page.getByTestId('terminal-column').getByTestId('code-snippet-panel').count()).toBe(1);
    await expect.poll(() => chatCoversSnippet(page), { timeout: 5000 }).toBe(false);
    await page.waitForTimeout(300);
    await page.screenshot({ path: `${ARTIFACTS}classroom-lesson-dark.png` });

    await push('second', { action: 'layout', mode: 'vibe_coding' });
    await expect.poll(() => page.getByTestId('class-area').getAttribute('data-layout')).toBe('vibe_coding');
    // The whole width but the chat's rail (48 px).
    expect(await streamFrame(page).boundingBox()).toEqual({ x: 0, y: 52, width: 1392, height: 848 });
    expect(await isVisible(page, 'terminal-column')).toBe(false);
    expect(await page.getByRole('button', { name: 'Stream' }).getAttribute('aria-pressed')).toBe('true');
    // The snippet is not lost to the stream: it comes up over it.
    await expect.poll(() => snippet.getAttribute('data-shown')).toBe('true');
    expect(await page.getByTestId('terminal-column').getByTestId('code-snippet-panel').count()).toBe(0);
    await page.screenshot({ path: `${ARTIFACTS}classroom-stream-dark.png` });

    // The student's own choice, from the keyboard.
    await page.getByRole('button', { name: 'Terminal' }).focus();
    await page.keyboard.press('Enter');
    await expect.poll(() => page.getByTestId('class-area').getAttribute('data-layout')).toBe('focus_terminal');
    expect(await isVisible(page, 'terminal-column')).toBe(true);
    expect(await page.getByTestId('side-column').boundingBox()).toMatchObject({ x: 0, width: 260 });
    expect(await page.getByTestId('lesson-plan').count()).toBe(0);
    await expect.poll(() => chatCoversSnippet(page), { timeout: 5000 }).toBe(false);
    await page.screenshot({ path: `${ARTIFACTS}classroom-terminal-dark.png` });

    // The smallest window: the chat stays clear of the snippet in both panel layouts.
    await page.setViewportSize({ width: 1000, height: 600 });
    await expect.poll(() => chatCoversSnippet(page), { timeout: 5000 }).toBe(false);
    await page.screenshot({ path: `${ARTIFACTS}classroom-terminal-small-dark.png` });
    await page.getByRole('button', { name: 'Lesson' }).click();
    await page.getByTestId('lesson-plan').waitFor();
    await expect.poll(() => chatCoversSnippet(page), { timeout: 5000 }).toBe(false);
    await page.setViewportSize({ width: 1440, height: 900 });
    expect(await page.getByTestId('step-column').boundingBox()).toMatchObject({ x: 260, width: 420 });
  }, SLOW);

  it('keeps the snippets of the visit, newest first with their times, across a reload', async () => {
    await push('second', { action: 'code_snippet', code: 'print("second")', language: 'python' });
    const entries = page.getByTestId('snippet-entry');
    const listed = () =>
      entries.evaluateAll((all) =>
        all.map((e) => [/^\d{1,2}:\d{2}/.test(e.querySelector('time')?.textContent ?? ''), !!e.querySelector('[data-testid=snippet-new]')]),
      );
    await expect.poll(() => entries.count()).toBe(2);
    expect(await listed()).toEqual([[true, true], [true, true]]);
    await expect.poll(() => text(page, 'snippet-code')).toBe('print("second")');
    await expect.poll(() => text(page, 'classroom-announcer')).toBe('New code from the instructor');
    // The one before is a click away; looking at it takes its "new" mark off.
    await entries.nth(1).click();
    await expect.poll(() => text(page, 'snippet-code')).toBe('x = 42  # answer');
    expect(await listed()).toEqual([[true, true], [true, false]]);
    await page.screenshot({ path: `${ARTIFACTS}classroom-snippets-dark.png` });

    await page.reload();
    await page.getByTestId('live-badge').waitFor();
    await expect.poll(() => entries.count(), { timeout: 10000 }).toBe(2);
    expect(await listed()).toEqual([[true, true], [true, false]]);
    await expect.poll(() => text(page, 'snippet-code')).toBe('print("second")');

    // Dismissed, the header's button brings them back.
    await page.getByRole('button', { name: 'Dismiss' }).click();
    await page.getByTestId('code-snippet-panel').waitFor({ state: 'detached' });
    await page.getByTestId('show-snippets').click();
    await expect.poll(() => entries.count()).toBe(2);
    expect(await listed()).toEqual([[true, false], [true, false]]);
  }, SLOW);

  it('mutes the stream through posted player commands', async () => {
    // The loaded player is told the slider's volume, so that it does not play at its own.
    const setVolume80 = JSON.stringify({ event: 'command', func: 'setVolume', args: [80] });
    await expect.poll(() => playerFrame(page)?.evaluate(() => (window as any).got)).toEqual([setVolume80]);
    await page.getByTestId('stream-controls').getByRole('button', { name: 'Mute' }).click();
    await page.getByTestId('stream-controls').getByRole('button', { name: 'Unmute' }).waitFor();
    await expect
      .poll(() => playerFrame(page)?.evaluate(() => (window as any).got))
      .toEqual([setVolume80, JSON.stringify({ event: 'command', func: 'mute', args: '' })]);
    await page.getByRole('button', { name: 'Unmute' }).click();
  }, SLOW);

  it('plays step videos in both placements, closes them when the step moves and reloads the stream', async () => {
    await push('second', { action: 'step_video', url: 'https://youtu.be/aqz-KE-bpKQ', placement: 'overlay', title: 'Watch this' });
    const video = page.getByTestId('step-video');
    await video.waitFor();
    expect(await video.getAttribute('data-placement')).toBe('overlay');
    expect(await page.getByTestId('step-video-frame').getAttribute('src')).toBe(
      `${VIDEO_EMBED_ORIGIN}/embed/aqz-KE-bpKQ?autoplay=1&controls=1&rel=0&modestbranding=1`,
    );
    expect(await text(page, 'step-video-title')).toBe('Watch this');
    const overlay = (await video.boundingBox())!;
    expect([overlay.width, Math.round(overlay.height), overlay.x + overlay.width, overlay.y + overlay.height]).toEqual([360, 203, 1372, 820]);
    expect(await streamFrame(page).getAttribute('src')).toContain('&_r=0');

    // Going back a step moves the live position: the video closes and the stream restarts.
    await instructor('live', COURSE, '1', '0');
    await video.waitFor({ state: 'detached' });
    await expect.poll(() => streamFrame(page).getAttribute('src')).toContain('&_r=1');
    await page.waitForTimeout(800);
    expect(await video.count()).toBe(0);

    // A media file, full size; then replaced by another video; then closed by the instructor.
    await push('second', { action: 'step_video', url: `${stage.cloud.origin}/media/clip.mp4` });
    await page.getByTestId('step-video-media').waitFor();
    expect(await video.getAttribute('data-placement')).toBe('full');
    expect(await video.boundingBox()).toEqual({ x: 0, y: 52, width: 1392, height: 848 });
    await push('second', { action: 'step_video', url: 'aqz-KE-bpKQ', placement: 'full' });
    await page.getByTestId('step-video-frame').waitFor();
    // An address on the service without a valid id is said so, never an empty player.
    await push('second', { action: 'step_video', url: 'https://www.youtube.com/watch?v=..', placement: 'full' });
    await expect.poll(() => text(page, 'video-unavailable')).toBe("This video can't be shown.");
    expect(await page.getByTestId('step-video-frame').count()).toBe(0);
    await push('second', { action: 'step_video', url: '' });
    await video.waitFor({ state: 'detached' });
    await expect.poll(() => streamFrame(page).getAttribute('src')).toContain('&_r=2');
  }, SLOW);

  it('says the class ended, keeping the steps, snippets and chat, and goes on when the class does', async () => {
    await instructor('end', COURSE);
    await page.getByTestId('class-ended').waitFor();
    expect(await page.getByRole('heading', { name: 'Class ended' }).isVisible()).toBe(true);
    expect(await page.getByRole('button', { name: 'Back to courses' }).isVisible()).toBe(true);
    expect(await page.getByTestId('waiting-screen').count()).toBe(0);
    expect(await streamFrame(page).count()).toBe(0);
    expect(await page.getByTestId('live-badge').count()).toBe(0);
    await expect.poll(() => text(page, 'classroom-announcer')).toBe('Class ended');
    // The lesson stays readable, every step open; the snippets and the chat are still there.
    expect(await isVisible(page, 'step-card')).toBe(true);
    expect(await page.getByTestId('step-strip').getByRole('button').evaluateAll((b) => b.every((x) => !(x as HTMLButtonElement).disabled))).toBe(true);
    expect(await page.getByTestId('snippet-entry').count()).toBe(2);
    expect(await page.getByRole('button', { name: 'Ask the teaching assistant' }).isVisible()).toBe(true);
    await page.screenshot({ path: `${ARTIFACTS}classroom-ended-dark.png` });

    await instructor('live', COURSE, '1', '0');
    await page.getByTestId('class-ended').waitFor({ state: 'detached' });
    await page.getByTestId('live-badge').waitFor();
    await waitForStep(page, 'Step 1 / 2', 'Variables');
  }, SLOW);

  it('zooms the lesson plan and step card with the font size', async () => {
    const increase = page.getByRole('button', { name: 'Increase font size' });
    for (let i = 0; i < 5; i++) await increase.click();
    expect(await text(page, 'font-size')).toBe('24px');
    expect(await increase.isDisabled()).toBe(true);
    // One setting for all lesson text: plan, step tabs and card, and the snippet panel grow alike.
    const zoomOf = (testId: string) =>
      page.getByTestId(testId).evaluate((el) => Number(getComputedStyle(el.closest('.lesson-text')!).zoom));
    for (const part of ['lesson-plan', 'step-strip', 'step-card']) expect(await zoomOf(part)).toBeCloseTo(24 / 14, 4);
    const chip = await page.getByTestId('step-strip').getByRole('button').first().boundingBox();
    expect(chip!.width).toBeCloseTo((180 * 24) / 14, 0);
    for (let i = 0; i < 5; i++) await page.getByRole('button', { name: 'Decrease font size' }).click();
  }, SLOW);

  it('looks right in the light theme', async () => {
    await page.getByTitle('Switch to light mode').click();
    await push('second', { action: 'code_snippet', code: 'name = "Ada"\nprint(f"Hi {name}")', language: 'python' });
    await page.waitForTimeout(400);
    await page.screenshot({ path: `${ARTIFACTS}classroom-lesson-light.png` });
    await page.getByRole('button', { name: 'Terminal' }).click();
    await page.waitForTimeout(200);
    await page.screenshot({ path: `${ARTIFACTS}classroom-terminal-light.png` });
    await page.getByRole('button', { name: 'Stream' }).click();
    await page.waitForTimeout(200);
    await page.screenshot({ path: `${ARTIFACTS}classroom-stream-light.png` });
    await instructor('end', COURSE);
    await page.getByTestId('class-ended').waitFor();
    await page.screenshot({ path: `${ARTIFACTS}classroom-ended-light.png` });
    await page.getByRole('button', { name: 'Back to courses' }).click();
    await expect.poll(() => new URL(page.url()).pathname).toBe('/');
  }, SLOW);

  it('sends a student without access back to the course list', async () => {
    const learner = await openClassroom('learner@tavrel.test');
    await expect.poll(() => new URL(learner.url()).pathname, { timeout: 15000 }).toBe('/');
    await learner.getByTestId('course-list').waitFor();
    expect(await learner.getByTestId('classroom').count()).toBe(0);
  }, SLOW);

  it('says so when the course cannot be read, and reads it again on request', async () => {
    const student = await openClassroom('student@tavrel.test');
    await student.goto(`${PAGE_ORIGIN}/`);
    await waitUntilSignedIn(student);
    const blocked = (url: URL) => url.pathname.includes('/documents') && url.pathname.includes(COURSE);
    await student.route(blocked, (route) => route.abort());
    await student.evaluate((href) => {
      history.pushState(null, '', href);
      dispatchEvent(new PopStateEvent('popstate'));
    }, `/courses/${COURSE}/live`);
    await student.getByTestId('course-load-error').waitFor();
    expect(await student.getByText('This course could not be loaded.').isVisible()).toBe(true);

    // The session is still followed: the class opens with the message in place of the steps.
    await instructor('live', COURSE, '0', '0');
    await student.getByTestId('live-badge').waitFor();
    expect(await student.getByTestId('course-load-error').isVisible()).toBe(true);

    await student.unroute(blocked);
    await student.getByRole('button', { name: 'Try again' }).click();
    await waitForStep(student, 'Step 1 / 6', 'Hello, Python');
    expect(await student.getByTestId('course-title').innerText()).toBe('Python from Zero');
    await instructor('end', COURSE);
  }, SLOW);

  it('shows placeholders, never a wrong state, while the class loads', async () => {
    await instructor('live', COURSE, '0', '2');
    const student = await openClassroom('student@tavrel.test');
    await student.goto(`${PAGE_ORIGIN}/`);
    await waitUntilSignedIn(student);
    let release!: () => void;
    const held = new Promise<void>((resolve) => (release = resolve));
    // The course's own record is read by name in the request's body, its lessons by address.
    const material = (url: URL) => url.pathname.includes('/documents');
    await student.route(material, async (route) => {
      const request = route.request();
      if (request.url().includes(COURSE) || request.postData()?.includes(COURSE)) await held;
      await route.continue();
    });
    await student.evaluate((href) => {
      history.pushState(null, '', href);
      dispatchEvent(new PopStateEvent('popstate'));
    }, `/courses/${COURSE}/live`);
    await student.getByTestId('live-badge').waitFor();
    for (const placeholder of ['step-guide-loading', 'lesson-plan-loading', 'course-title-loading']) {
      expect(await student.getByTestId(placeholder).isVisible(), placeholder).toBe(true);
    }
    // Not "Live Class", not review mode, not "No steps yet".
    for (const wrong of ['course-title', 'lock-badge', 'no-steps', 'review-bar']) expect(await student.getByTestId(wrong).count(), wrong).toBe(0);
    await student.screenshot({ path: `${ARTIFACTS}classroom-loading-dark.png` });

    release();
    await waitForStep(student, 'Step 3 / 6', 'Hello, Python');
    expect(await student.getByTestId('step-guide-loading').count()).toBe(0);
    expect(await text(student, 'course-title')).toBe('Python from Zero');
    await student.unroute(material);
    await instructor('end', COURSE);
  }, SLOW);

  it('opens the first lesson of a live session without a cursor', async () => {
    await stage.cloud.restartWithDatabase({ sessions: { [COURSE]: { live: true, started_at: Date.now() } } });
    const student = await openClassroom('student@tavrel.test');
    await student.getByTestId('live-badge').waitFor();
    await waitForStep(student, 'Step 1 / 6', 'Hello, Python');
    const lessonRows = student.getByTestId('lesson-plan').getByRole('button');
    await expect
      .poll(() => lessonRows.evaluateAll((rows) => rows.map((r) => (r as HTMLButtonElement).disabled)))
      .toEqual([false, true, true]);
  }, SLOW);

  it('offers only playable recordings, and a recording loaded after leaving changes nothing', async () => {
    await stage.cloud.restartWithDatabase(null);
    await instructor('live', COURSE, '0', '0');
    await push('first', { action: 'code_snippet', code: 'print("kept")', language: 'python' });
    const student = await openClassroom('student@tavrel.test');
    const snippet = student.getByTestId('code-snippet-panel').getByText('print("kept")');
    await snippet.waitFor();
    const go = (href: string) =>
      student.evaluate((to) => {
        history.pushState(null, '', to);
        dispatchEvent(new PopStateEvent('popstate'));
      }, href);

    // The same course on its own: the first lesson's recording plays, the
    // second's has no entry with a moment to play at.
    const timelineReads: string[] = [];
    student.on('requestfinished', (request) => {
      const { pathname } = new URL(request.url());
      if (pathname.endsWith(':runQuery') && request.postData()?.includes('timeline')) timelineReads.push(pathname);
    });
    await go(`/courses/${COURSE}/learn`);
    const watch = student.getByRole('button', { name: 'Watch recording' });
    await watch.waitFor();
    await student.getByTestId('lesson-plan').getByText('Variables').click();
    await expect.poll(() => timelineReads.filter((url) => url.includes('/second:')).length).toBe(1);
    await student.waitForTimeout(300);
    expect(await watch.count()).toBe(0);

    // "Watch recording", then back to the class before the recording has loaded.
    await student.getByTestId('lesson-plan').getByText('Hello, Python').click();
    await watch.waitFor();
    let release!: () => void;
    const held = new Promise<void>((resolve) => (release = resolve));
    let heldReads = 0;
    const timelineQuery = (url: URL) => url.pathname.endsWith('/first:runQuery');
    await student.route(timelineQuery, async (route) => {
      heldReads += 1;
      await held;
      await route.continue();
    });
    await watch.click();
    await expect.poll(() => heldReads).toBe(1);
    await go(`/courses/${COURSE}/live`);
    await snippet.waitFor();
    const readsBefore = timelineReads.length;
    release();
    await expect.poll(() => timelineReads.length).toBe(readsBefore + 1);
    await student.waitForTimeout(300);
    // The late recording neither cleared the class's snippet nor started a replay.
    expect(await snippet.isVisible()).toBe(true);
    await student.unroute(timelineQuery);
    await instructor('end', COURSE);
  }, SLOW);
});
