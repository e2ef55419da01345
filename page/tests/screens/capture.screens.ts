// Screenshots of every view and state the page reaches against a fixture cloud,
// in both themes at the largest and smallest window, for comparing a change of
// shape pixel by pixel: `SCREENS_DIR=/some/folder npm run screens`, then
// `npm run screens:compare -- BEFORE AFTER`. What moves is held still: the
// clock is fixed, animations, the live dots' pulse and the caret are off, the video service's pages
// are a plain stand-in, and the sign-in code (random) is masked.
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { describe, it } from 'vitest';
import type { Locator, Page } from 'playwright-core';
import { useBrowserStage } from '../support/browser-stage';
import { PAGE_ORIGIN, VIDEO_EMBED_ORIGIN, mailCount, waitForMail } from '../support/services';
import { signInByMail } from '../support/sign-in';
import { classroomFixture } from '../browser/classroom-fixture';
import { lobbyFixture } from '../browser/lobby-fixture';

const OUT = process.env.SCREENS_DIR;
if (!OUT) throw new Error('SCREENS_DIR names the folder the screenshots go to');
mkdirSync(OUT, { recursive: true });

const FIXED_TIME = Date.parse('2026-01-15T12:00:00Z');
const SIZES = [
  { width: 1440, height: 900 },
  { width: 1000, height: 600 },
];
const THEMES = ['dark', 'light'] as const;
type Theme = (typeof THEMES)[number];
const COURSE = 'live-class';

// The classroom's course beside the lobby's every mode; an enrolled account with no course.
const fixture = classroomFixture();
Object.assign(fixture.documents, lobbyFixture(FIXED_TIME).documents, classroomFixture().documents);
fixture.database = lobbyFixture(FIXED_TIME).database;
const stage = useBrowserStage(fixture);

async function openPage(theme: Theme, hosted = false): Promise<Page> {
  const context = await stage.newContext({ theme, hosted });
  await context.clock.setFixedTime(FIXED_TIME);
  await context.route(`${VIDEO_EMBED_ORIGIN}/embed/**`, (route) =>
    route.fulfill({ contentType: 'text/html', body: '<body style="margin:0;background:#202030"></body>' }),
  );
  const page = await context.newPage();
  // The live dots' pulse and the skeletons' shimmer stand still.
  await page.emulateMedia({ reducedMotion: 'reduce' });
  return page;
}

/** Shoots `page` at each size once two captures in a row agree. */
async function shoot(page: Page, name: string, theme: Theme, mask: Locator[] = []): Promise<void> {
  for (const size of SIZES) {
    await page.setViewportSize(size);
    await page.evaluate(() => document.fonts.ready.then(() => undefined));
    let last: Buffer | undefined;
    for (let attempt = 0; ; attempt++) {
      const shot = await page.screenshot({ animations: 'disabled', caret: 'hide', mask });
      if (last?.equals(shot)) break;
      if (attempt === 20) {
        console.warn(`${name}: still changing after ${attempt} captures; keeping the last`);
        break;
      }
      last = shot;
    }
    writeFileSync(path.join(OUT!, `${name}-${theme}-${size.width}x${size.height}.png`), last!);
  }
}

/** Through the router, as the lobby does. */
async function goTo(page: Page, href: string): Promise<void> {
  await page.evaluate((to) => {
    history.pushState(null, '', to);
    dispatchEvent(new PopStateEvent('popstate'));
  }, href);
}

async function sendLink(page: Page, email: string): Promise<number> {
  const before = await mailCount(email);
  await page.getByPlaceholder('you@example.com').fill(email);
  await page.getByRole('button', { name: 'Send Sign-In Link' }).click();
  await page.getByText('Check your email').waitFor();
  return before;
}

const live = (lessonIndex: number, stepIndex: number) => stage.cloud.admin('/admin/live', { courseId: COURSE, lessonIndex, stepIndex });
const both = (pages: Record<Theme, Page>, act: (page: Page, theme: Theme) => Promise<void>) =>
  Promise.all(THEMES.map((theme) => act(pages[theme], theme)));

describe('screens', () => {
  it('sign-in', async () => {
    for (const theme of THEMES) {
      const page = await openPage(theme);
      await page.goto(PAGE_ORIGIN + '/');
      await page.getByPlaceholder('you@example.com').waitFor();
      await shoot(page, 'signin-form', theme);
      const before = await sendLink(page, 'student@tavrel.test');
      await shoot(page, 'signin-sent', theme);

      // The link opened where no address is kept.
      const elsewhere = await openPage(theme);
      await elsewhere.goto((await waitForMail('student@tavrel.test', before)).link);
      await elsewhere.getByText('Confirm your email').waitFor();
      await shoot(elsewhere, 'signin-confirm', theme);

      const hosted = await openPage(theme, true);
      await hosted.goto(PAGE_ORIGIN + '/');
      await sendLink(hosted, 'student@tavrel.test');
      await hosted.getByTestId('relay-code').waitFor();
      await shoot(hosted, 'signin-hosted-code', theme, [hosted.getByTestId('relay-code')]);

      const visitor = await openPage(theme);
      await visitor.goto(PAGE_ORIGIN + '/');
      const sent = await sendLink(visitor, 'visitor@tavrel.test');
      await visitor.goto((await waitForMail('visitor@tavrel.test', sent)).link);
      await visitor.getByText('No enrollment found for this email').waitFor();
      await shoot(visitor, 'signin-not-enrolled', theme);
    }
  });

  it('lobby and its states', async () => {
    for (const theme of THEMES) {
      const newcomer = await openPage(theme);
      await signInByMail(newcomer, 'newcomer@tavrel.test');
      await newcomer.getByTestId('no-courses').waitFor();
      await shoot(newcomer, 'lobby-no-courses', theme);

      // The course list's read never answers, then fails; the classroom's read fails.
      const failing = await openPage(theme);
      await signInByMail(failing, 'student@tavrel.test');
      await failing.route('**/documents**', () => {});
      await failing.reload();
      await failing.getByTestId('course-placeholders').waitFor();
      await shoot(failing, 'lobby-loading', theme);
      await failing.unroute('**/documents**');
      await failing.route('**/documents**', (route) => route.abort());
      await failing.reload();
      await failing.getByText('Failed to load courses.').waitFor();
      await shoot(failing, 'lobby-failed', theme);
      await goTo(failing, `/courses/${COURSE}/live`);
      await failing.getByRole('button', { name: 'Try again' }).waitFor();
      await shoot(failing, 'classroom-failed', theme);
    }
  });

  it('classroom, lobby while live, self-paced', async () => {
    const pages = {} as Record<Theme, Page>;
    // One after the other: each takes the newest link mailed to the address.
    for (const theme of THEMES) {
      pages[theme] = await openPage(theme);
      await signInByMail(pages[theme], 'student@tavrel.test');
    }
    await both(pages, async (page, theme) => {
      await page.getByTestId('course-list').waitFor();
      await shoot(page, 'lobby', theme);
      await goTo(page, `/courses/${COURSE}/live`);
      await page.getByTestId('waiting-screen').waitFor();
      await shoot(page, 'classroom-waiting', theme);
    });

    await live(0, 1);
    await both(pages, async (page, theme) => {
      await page.getByTestId('live-badge').waitFor();
      await page.getByTestId('step-pill').getByText('Step 2 / 6').waitFor();
      await shoot(page, 'classroom-lesson', theme);
      for (const [layout, name] of [
        ['Stream', 'classroom-stream'],
        ['Terminal', 'classroom-terminal'],
      ] as const) {
        await page.getByRole('button', { name: layout, exact: true }).click();
        await page.locator(`[aria-pressed=true][aria-label=${layout}]`).waitFor();
        await shoot(page, name, theme);
      }
      await page.getByRole('button', { name: 'Lesson', exact: true }).click();
      await page.getByRole('button', { name: 'Ask the teaching assistant' }).click();
      await page.getByTestId('ta-chat').waitFor();
      await shoot(page, 'classroom-chat', theme);
      await page.getByRole('button', { name: 'Close the chat' }).click();
    });

    await stage.cloud.admin('/admin/push', {
      courseId: COURSE,
      lessonId: 'first',
      record: { action: 'code_snippet', code: 'for n in range(3):\n    print(n)', language: 'python' },
    });
    await both(pages, async (page, theme) => {
      await page.getByTestId('code-snippet-panel').waitFor();
      await shoot(page, 'classroom-snippet', theme);
      await goTo(page, '/');
      await page.getByTestId('live-pill').first().waitFor();
      await shoot(page, 'lobby-live', theme);
      await goTo(page, `/courses/${COURSE}/live`);
      // Back on the live step before the class ends, where the student then stays.
      await page.getByTestId('live-badge').waitFor();
      await page.getByTestId('step-pill').getByText('Step 2 / 6').waitFor();
    });

    await stage.cloud.admin('/admin/end', { courseId: COURSE });
    await both(pages, async (page, theme) => {
      await page.getByTestId('class-ended').waitFor();
      await shoot(page, 'classroom-ended', theme);
      await goTo(page, `/courses/${COURSE}/learn`);
      await page.getByTestId('step-card').waitFor();
      await shoot(page, 'self-paced', theme);
      await page.getByRole('button', { name: 'Ask the teaching assistant' }).click();
      await page.getByTestId('ta-chat').waitFor();
      await shoot(page, 'self-paced-chat', theme);
    });
  });
});
