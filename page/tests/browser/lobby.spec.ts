// The lobby in a real browser: the built page from the preview server, a
// local cloud holding courses of every mode and a stale session, and the
// instructor's side driven through the cloud's admin API.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { seriousViolations } from '../support/axe';
import { signInByMail } from '../support/sign-in';
import { ARTIFACTS, useBrowserStage } from '../support/browser-stage';
import { lobbyFixture } from './lobby-fixture';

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
    await expect(card(page, 'hybrid').getByRole('button', { name: 'Self-paced' }).isVisible()).resolves.toBe(true);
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

  it('opens the classroom or the self-paced view; the hybrid pill does not reach its card', async () => {
    const page = await openLobby('student@tavrel.test');
    const pathAfter = async (click: () => Promise<void>) => {
      await click();
      await page.waitForURL((url) => url.pathname !== '/');
      const path = new URL(page.url()).pathname;
      await page.goBack();
      await page.getByTestId('course-list').waitFor();
      return path;
    };
    expect(await pathAfter(() => card(page, 'hybrid').getByRole('button', { name: 'Self-paced' }).click())).toBe(
      '/courses/hybrid/learn',
    );
    expect(await pathAfter(() => card(page, 'hybrid').click({ position: { x: 30, y: 30 } }))).toBe('/courses/hybrid/live');
    expect(await pathAfter(() => card(page, 'paced').click())).toBe('/courses/paced/learn');
    expect(await pathAfter(() => card(page, 'odd-mode').click())).toBe('/courses/odd-mode/live');
    expect(await pathAfter(() => card(page, 'no-mode').getByRole('button', { name: 'The Shell, Briefly' }).press('Enter'))).toBe(
      '/courses/no-mode/live',
    );
  });

  it('signs out to the sign-in view', async () => {
    const page = await openLobby('learner@tavrel.test');
    await page.getByRole('button', { name: 'Sign out' }).click();
    await page.getByRole('heading', { name: 'Sign in' }).waitFor();
  });
});
