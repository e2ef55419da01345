// Signing a student in as the browser suites need it: the sign-in form, then
// the mailed link opened in the same browser, where the page completes it.
import type { Page } from 'playwright-core';
import { waitUntilSignedIn } from './browser';
import { PAGE_ORIGIN, mailCount, waitForMail } from './services';

/** Signs `email` in on `page` through a mailed link and waits until the page has left the sign-in view. */
export async function signInByMail(page: Page, email: string): Promise<void> {
  await page.goto(PAGE_ORIGIN + '/');
  const before = await mailCount(email);
  await page.getByPlaceholder('you@example.com').fill(email);
  await page.getByRole('button', { name: 'Send Sign-In Link' }).click();
  await page.getByText('Check your email').waitFor();
  await page.goto((await waitForMail(email, before)).link);
  await waitUntilSignedIn(page);
}
