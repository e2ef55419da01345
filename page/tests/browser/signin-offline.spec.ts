// Starting the app with a saved sign-in, in a real browser. While the service
// is unreachable the saved sign-in is kept, a retry screen shows in place of
// the splash, and the lobby opens by itself once the service is back. Reloading
// the page with the same browser profile stands in for restarting the app.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { signInByMail } from '../support/sign-in';
import { ARTIFACTS, useBrowserStage } from '../support/browser-stage';

const RETRYING = "Can't reach Tavrel. Retrying…";

const stage = useBrowserStage({
  documents: {
    'enrollments/student@tavrel.test': { enrolled: true, fullAccess: true },
    'enrollments/learner@tavrel.test': { enrolled: true, fullAccess: true },
    'courses/solo': { title: 'Working Alone', mode: 'self_paced', status: 'published' },
  },
});

/** Signs `email` in through a mailed link in a browser profile of its own and waits for the lobby. */
async function signedInPage(email: string): Promise<Page> {
  const context = await stage.newContext();
  const page = await context.newPage();
  await signInByMail(page, email);
  await page.getByTestId('course-list').waitFor();
  return page;
}

describe('starting without the service', () => {
  it('keeps the saved sign-in, shows the retry screen, and opens the lobby when the service is back', async () => {
    const student = await signedInPage('student@tavrel.test');
    const leaving = await signedInPage('learner@tavrel.test');
    await stage.cloud.stopServing();

    await student.reload();
    await student.getByText(RETRYING).waitFor({ timeout: 20000 });
    await expect(student.getByRole('button', { name: 'Try again' }).isVisible()).resolves.toBe(true);
    await student.screenshot({ path: `${ARTIFACTS}offline-retry-dark.png` });
    // "Try again" while the service is still away: the same screen, no sign-in form.
    await student.getByRole('button', { name: 'Try again' }).click();
    await student.waitForTimeout(1000);
    await expect(student.getByText(RETRYING).isVisible()).resolves.toBe(true);
    await expect(student.locator('input[type=email]').count()).resolves.toBe(0);

    // "Sign out" is the way out for a student who wants another account.
    await leaving.reload();
    await leaving.getByText(RETRYING).waitFor({ timeout: 20000 });
    await leaving.getByRole('button', { name: 'Sign out' }).click();
    await leaving.getByRole('heading', { name: 'Sign in' }).waitFor();

    await stage.cloud.serveAgain();
    await student.getByTestId('course-list').waitFor({ timeout: 45000 }); // no new sign-in
    await expect(student.getByTestId('account-email').innerText()).resolves.toBe('student@tavrel.test');
  });
});

describe('starting with a saved sign-in', () => {
  it('reaches the lobby even when the note that an account was signed in is gone', async () => {
    // Without the note the sign-in view shows before auth has restored; the
    // account auth then restores still passes the gate and opens the lobby.
    const student = await signedInPage('student@tavrel.test');
    await student.evaluate(() => localStorage.removeItem('tvr_signed_in'));
    await student.reload();
    await student.getByTestId('course-list').waitFor({ timeout: 20000 });
    await expect(student.getByTestId('account-email').innerText()).resolves.toBe('student@tavrel.test');
    await expect(student.evaluate(() => localStorage.getItem('tvr_signed_in'))).resolves.toBe('1');
  });
});
