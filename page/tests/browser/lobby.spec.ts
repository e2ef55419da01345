// The lobby in a real browser: the built page from the preview server, a
// local cloud holding courses of every mode and a stale session, and the
// instructor's side driven through the cloud's admin API.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { moderateViolations, seriousViolations } from '../support/axe';
import { stopsWithoutVisibleFocus } from '../support/focus';
import { signInByMail } from '../support/sign-in';
import { ARTIFACTS, useBrowserStage } from '../support/browser-stage';
import { lobbyFixture } from './lobby-fixture';
import { writeStudentProgress } from '../support/student-progress';

const stage = useBrowserStage(lobbyFixture());

/** Signs `email` in through a mailed link and waits for the lobby's course list (or its empty state). */
async function openLobby(email: string, theme?: 'dark' | 'light', ready = 'course-list'): Promise<Page> {
  const context = await stage.newContext({ theme });
  const page = await context.newPage();
  await signInByMail(page, email);
  await page.getByTestId(ready).waitFor();
  return page;
}

const card = (page: Page, courseId: string) => page.locator(`[data-course-id="${courseId}"]`);
const cardIds = (page: Page) =>
  page.locator('[data-course-id]').evaluateAll((cards) => cards.map((c) => c.getAttribute('data-course-id')));
const liveCards = (page: Page) =>
  page
    .locator('[data-course-id]')
    .filter({ has: page.getByTestId('live-pill') })
    .evaluateAll((cards) => cards.map((c) => c.getAttribute('data-course-id')));

async function waitForLiveCards(page: Page, expected: string[]): Promise<void> {
  await expect.poll(() => liveCards(page), { timeout: 15000 }).toEqual(expected);
}

describe('lobby', () => {
  it('shows every published course with full access, with badges by mode and a stale session not started', async () => {
    const page = await openLobby('student@tavrel.test');
    await expect(page.getByTestId('account-email').innerText()).resolves.toBe('student@tavrel.test');
    expect(await cardIds(page)).toEqual(['hybrid', 'live', 'malformed', 'no-mode', 'odd-mode', 'paced', 'stale']);

    const badgeText = (courseId: string) =>
      card(page, courseId).evaluate((el) => (el.lastElementChild as HTMLElement).innerText.trim());
    await expect(card(page, 'paced').getByText('Start Learning').isVisible()).resolves.toBe(true);
    // A hybrid course has its two ways in as labelled buttons, and the card itself opens nothing.
    expect(await card(page, 'hybrid').getByRole('button').allInnerTexts()).toEqual(['Join live class', 'Learn at your own pace']);
    // No badge is a button, nor drawn like one (a border all round).
    await card(page, 'paced').getByTestId('course-progress').waitFor();
    for (const courseId of ['paced', 'live']) {
      await expect(card(page, courseId).evaluate((el) => getComputedStyle(el.lastElementChild!).borderTopWidth)).resolves.toBe('0px');
    }
    for (const courseId of ['live', 'no-mode', 'malformed', 'stale']) {
      await expect(card(page, courseId).getByText('Not started').isVisible()).resolves.toBe(true);
    }
    // A mode the lobby does not know has no badge: the text block is the card's last child.
    expect(await badgeText('odd-mode')).toBe('Workshop\nA mode the lobby does not know.');
    await waitForLiveCards(page, []);
    // A course without a title still has a named button.
    expect(await seriousViolations(page)).toEqual([]);
  });

  it('shows only the courses named in the access list', async () => {
    const page = await openLobby('learner@tavrel.test');
    expect(await cardIds(page)).toEqual(['hybrid', 'paced']);

    const newcomer = await openLobby('newcomer@tavrel.test', undefined, 'no-courses');
    await expect(newcomer.getByText('No courses are available for this account yet.').isVisible()).resolves.toBe(true);
  });

  it('follows the instructor: pills appear when classes go live and go when they end', async () => {
    const page = await openLobby('student@tavrel.test');
    await waitForLiveCards(page, []);

    await stage.cloud.admin('/admin/live', { courseId: 'hybrid' });
    await stage.cloud.admin('/admin/live', { courseId: 'live' });
    await waitForLiveCards(page, ['hybrid', 'live']);
    await expect(card(page, 'hybrid').getByTestId('live-pill').innerText()).resolves.toBe('LIVE');
    await expect(card(page, 'live').getByTestId('live-pill').innerText()).resolves.toBe('LIVE — Join');
    await expect(card(page, 'live').getByText('Not started').count()).resolves.toBe(0);

    await page.screenshot({ path: `${ARTIFACTS}lobby-live-dark.png` });
    await page.getByTitle('Switch to light mode').click();
    await expect(page.getByTitle('Switch to dark mode').isVisible()).resolves.toBe(true);
    expect(await page.evaluate(() => document.documentElement.dataset.theme)).toBe('light');
    // Let the border and background transitions settle before the picture.
    await card(page, 'hybrid').hover();
    await page.waitForTimeout(300);
    await page.screenshot({ path: `${ARTIFACTS}lobby-live-light.png` });
    await page.getByTitle('Switch to dark mode').click();

    await stage.cloud.admin('/admin/end', { courseId: 'hybrid' });
    await waitForLiveCards(page, ['live']);
    await stage.cloud.admin('/admin/end', { courseId: 'live' });
    await waitForLiveCards(page, []);
  });

  it('opens the classroom or the self-paced view; each hybrid action goes where its label says', async () => {
    const page = await openLobby('student@tavrel.test');
    const pathAfter = async (click: () => Promise<void>) => {
      await click();
      await page.waitForURL((url) => url.pathname !== '/');
      const path = new URL(page.url()).pathname;
      await page.goBack();
      await page.getByTestId('course-list').waitFor();
      return path;
    };
    const hybrid = card(page, 'hybrid');
    expect(await pathAfter(() => hybrid.getByRole('button', { name: 'Learn at your own pace' }).click())).toBe('/courses/hybrid/learn');
    expect(await pathAfter(() => hybrid.getByRole('button', { name: 'Join live class' }).press('Enter'))).toBe('/courses/hybrid/live');
    // The card around them is no button: a click on its title goes nowhere, and pointing at one action lights only that one.
    await hybrid.getByText('Git Together').click();
    expect(new URL(page.url()).pathname).toBe('/');
    const cardBorder = () => hybrid.evaluate((el) => getComputedStyle(el).borderColor);
    const before = await cardBorder();
    await hybrid.getByRole('button', { name: 'Learn at your own pace' }).hover();
    await page.waitForTimeout(300); // the action's own transition
    expect(await cardBorder()).toBe(before);
    await expect(
      hybrid.getByRole('button', { name: 'Learn at your own pace' }).evaluate((el) => getComputedStyle(el).backgroundColor),
    ).resolves.not.toBe('rgba(0, 0, 0, 0)');
    await expect(
      hybrid.getByRole('button', { name: 'Join live class' }).evaluate((el) => getComputedStyle(el).backgroundColor),
    ).resolves.toBe('rgba(0, 0, 0, 0)');
    expect(await pathAfter(() => card(page, 'paced').click())).toBe('/courses/paced/learn');
    expect(await pathAfter(() => card(page, 'odd-mode').click())).toBe('/courses/odd-mode/live');
    expect(await pathAfter(() => card(page, 'no-mode').getByRole('button', { name: 'The Shell, Briefly' }).press('Enter'))).toBe(
      '/courses/no-mode/live',
    );
  });

  it("a course under way shows the student's progress on its card instead of a fresh start", async () => {
    const page = await openLobby('learner@tavrel.test');
    await expect(card(page, 'paced').getByTestId('course-progress').innerText()).resolves.toBe('Start Learning');

    await writeStudentProgress(stage.cloud, 'learner@tavrel.test', 'paced', {
      // A lesson no longer in the course does not count.
      completedLessons: ['l1', 'removed-lesson'],
      completedSteps: ['l1:s1'],
    });
    await writeStudentProgress(stage.cloud, 'learner@tavrel.test', 'hybrid', { completedLessons: [], completedSteps: ['l1:s1'] });
    await page.reload();
    await page.getByTestId('course-list').waitFor();
    await expect(card(page, 'paced').getByTestId('course-progress').innerText()).resolves.toBe('Continue · 1 of 3 lessons');
    await card(page, 'hybrid').getByRole('button', { name: 'Continue at your own pace · 0 of 1 lesson' }).waitFor();

    await writeStudentProgress(stage.cloud, 'learner@tavrel.test', 'paced', { completedLessons: ['l3', 'l2', 'l1'], completedSteps: [] });
    await page.reload();
    await expect(card(page, 'paced').getByTestId('course-progress').innerText()).resolves.toBe('Completed · 3 of 3 lessons');
  });

  it.each(['dark', 'light'] as const)('is in landmarks with headings in order, and every stop shows its focus, in the %s theme', async (theme) => {
    await writeStudentProgress(stage.cloud, 'student@tavrel.test', 'paced', { completedLessons: ['l1'], completedSteps: ['l1:s1'] });
    await stage.cloud.admin('/admin/live', { courseId: 'hybrid' });
    const page = await openLobby('student@tavrel.test', theme);
    await card(page, 'hybrid').getByTestId('live-pill').waitFor();
    await card(page, 'paced').getByTestId('course-progress').filter({ hasText: 'Continue' }).waitFor();
    await page.waitForTimeout(400); // colours settle before they are measured
    expect(await moderateViolations(page)).toEqual([]);
    expect(await stopsWithoutVisibleFocus(page)).toEqual([]);
    await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    for (const [width, height] of [[1440, 900], [1000, 600]]) {
      await page.setViewportSize({ width, height });
      await card(page, 'hybrid').getByRole('button', { name: 'Learn at your own pace' }).hover();
      await page.waitForTimeout(300);
      await page.screenshot({ path: `${ARTIFACTS}lobby-cards-${theme}-${width}.png` });
    }
    await stage.cloud.admin('/admin/end', { courseId: 'hybrid' });
  });

  it('signs out to the sign-in view', async () => {
    const page = await openLobby('learner@tavrel.test');
    await page.getByRole('button', { name: 'Sign out' }).click();
    await page.getByRole('heading', { name: 'Sign in' }).waitFor();
  });
});
