// Sign-in in a real browser: the built page from the preview server, the
// local cloud, and a second browser profile standing in for the student's
// own browser where the mailed link is opened.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { cspViolations, waitUntilSignedIn, type Chromium } from '../support/browser';
import { moderateViolations } from '../support/axe';
import { ARTIFACTS, useSharedStage } from '../support/browser-stage';
import { PAGE_ORIGIN, mailCount, waitForMail } from '../support/services';
import {
  ADDRESS_NOT_VALID_MESSAGE,
  LINK_OTHER_ADDRESS_MESSAGE,
  LINK_USED_MESSAGE,
  OFFLINE_MESSAGE,
  SERVICE_UNAVAILABLE_MESSAGE,
  TOO_MANY_REQUESTS_MESSAGE,
} from '../../shell/signin-errors';

const NOT_ENROLLED = 'No enrollment found for this email. Please use the email address you purchased with.';

const stage = useSharedStage();

async function openPage(path: string, options: Parameters<Chromium['newContext']>[0] = {}): Promise<Page> {
  const context = await stage.newContext(options);
  const page = await context.newPage();
  await page.goto(PAGE_ORIGIN + path);
  await page.getByRole('heading', { name: 'Sign in' }).waitFor();
  return page;
}

/** Types an address, submits, and returns how many links that address had before. */
async function requestLink(page: Page, typed: string): Promise<number> {
  const before = await mailCount(typed.trim().toLowerCase());
  await page.getByPlaceholder('you@example.com').fill(typed);
  await page.getByRole('button', { name: 'Send Sign-In Link' }).click();
  await page.getByText('Check your email').waitFor();
  return before;
}

/** Opens the newest link mailed to `email` in a separate browser profile (the student's browser). */
async function openMailedLinkElsewhere(email: string, before: number): Promise<Page> {
  const mail = await waitForMail(email, before);
  const context = await stage.newContext();
  const page = await context.newPage();
  await page.goto(mail.link);
  return page;
}

const CONFIRM = 'Yes, sign me in on that device';

/** On the relay page: checks it shows the code the app shows, and confirms. */
async function confirmRelay(relayPage: Page, app: Page): Promise<void> {
  const code = await app.getByTestId('relay-code').innerText();
  expect(code).toMatch(/^[0-9A-HJKMNP-TV-Z]{6}$/);
  await expect(relayPage.getByTestId('relay-code').innerText()).resolves.toBe(code);
  await relayPage.getByRole('button', { name: CONFIRM }).click();
  await relayPage.getByText('You are signed in').waitFor();
}

describe('sign-in view in the browser', () => {
  it('signs in by the plain link opened in the same browser', async () => {
    const page = await openPage('/');
    const before = await requestLink(page, '  Student@Tavrel.TEST');
    await expect(page.locator('strong').innerText()).resolves.toBe('Student@Tavrel.TEST');
    // Outside the host the relay lines never show.
    await expect(page.getByText('Waiting for sign-in from browser...').count()).resolves.toBe(0);
    expect(await page.evaluate(() => localStorage.getItem('tvr_signin_email'))).toBe('student@tavrel.test');

    // Opened in a browser that asked for nothing, the link asks for its address and is left alone...
    const mail = await waitForMail('student@tavrel.test', before);
    const elsewhere = await openMailedLinkElsewhere('student@tavrel.test', before);
    await elsewhere.getByRole('heading', { name: 'Confirm your email' }).waitFor();
    // ...so it still signs in the browser that asked for it.
    await page.goto(mail.link);
    await waitUntilSignedIn(page);
    expect(new URL(page.url()).origin).toBe(PAGE_ORIGIN);
    expect(await page.evaluate(() => localStorage.getItem('tvr_signin_email'))).toBeNull();

    // The lobby's theme switch stores the choice; it and the account survive a reload.
    await page.getByTitle('Switch to light mode').click();
    expect(await page.evaluate(() => [document.documentElement.dataset.theme, localStorage.getItem('tvr_theme')])).toEqual([
      'light',
      'light',
    ]);
    await page.reload();
    await waitUntilSignedIn(page);
    expect(await page.evaluate(() => document.documentElement.dataset.theme)).toBe('light');
  });

  it('signs in by the relay inside the host and lands on the classroom path it started from', async () => {
    const page = await openPage('/courses/python-live/live', { hosted: true });
    const before = await requestLink(page, 'student@tavrel.test');
    await page.getByText('Waiting for sign-in from browser...').waitFor();
    // The browser asks the student to confirm: the panel says so, and promises nothing automatic.
    await page.getByText('Your browser will ask you to confirm, then this app signs you in.').waitFor();
    await expect(page.getByText('automatically').count()).resolves.toBe(0);
    await page.getByText('Your browser will show this code. Confirm there only if it matches.').waitFor();

    await confirmRelay(await openMailedLinkElsewhere('student@tavrel.test', before), page);
    await waitUntilSignedIn(page);
    expect(new URL(page.url()).pathname).toBe('/courses/python-live/live');
    // Everything ran under the app's policy: no inline script, eval or outside load.
    expect(await cspViolations(page)).toEqual([]);
  });

  it('ends on the sign-in form with the enrollment message for an address that is not enrolled', async () => {
    const page = await openPage('/', { hosted: true });
    const before = await requestLink(page, 'visitor@tavrel.test');
    await confirmRelay(await openMailedLinkElsewhere('visitor@tavrel.test', before), page);

    await page.getByRole('alert').filter({ hasText: NOT_ENROLLED }).waitFor({ timeout: 20000 });
    await expect(page.getByRole('button', { name: 'Send Sign-In Link' }).isVisible()).resolves.toBe(true);
    await page.screenshot({ path: ARTIFACTS + 'signin-not-enrolled-dark.png' });

    // The next submit clears it.
    await requestLink(page, 'learner@tavrel.test');
    await expect(page.getByText(NOT_ENROLLED).count()).resolves.toBe(0);
  });

  it('a link someone else asked for in the student\'s name signs nobody in unless the student confirms it', async () => {
    // The attacker's own app asks for a link to the student's address and waits on its node.
    const attacker = await openPage('/', { hosted: true });
    const before = await requestLink(attacker, 'student@tavrel.test');
    const attackerCode = await attacker.getByTestId('relay-code').innerText();
    const mail = await waitForMail('student@tavrel.test', before);

    // A mail scanner fetches the link; then the student opens the mail they did not ask for.
    expect((await fetch(mail.link)).status).toBe(200);
    const student = await openMailedLinkElsewhere('student@tavrel.test', before);
    await student.getByRole('button', { name: CONFIRM }).waitFor();
    await expect(student.getByTestId('relay-code').innerText()).resolves.toBe(attackerCode);
    await student.screenshot({ path: `${ARTIFACTS}relay-page-confirm.png` });
    await student.waitForTimeout(2500); // more than two polls of the attacker's app
    await expect(attacker.getByText('Waiting for sign-in from browser...').isVisible()).resolves.toBe(true);

    await student.getByRole('button', { name: "This wasn't me" }).click();
    await student.getByText('Nothing happened').waitFor();
    await attacker.getByText('The sign-in was declined in your browser.').waitFor();
    await expect(attacker.getByText('Waiting for sign-in from browser...').count()).resolves.toBe(0);
    // Nothing on the panel still tells of a sign-in to come.
    await expect(attacker.getByText('Check your email').count()).resolves.toBe(0);
    await expect(attacker.getByText('Open the link sent to').count()).resolves.toBe(0);
    await expect(attacker.getByTestId('relay-code').count()).resolves.toBe(0);
    await attacker.screenshot({ path: `${ARTIFACTS}signin-declined.png` });

    // The link is spent: opening it again offers no "Yes".
    await student.goto(mail.link);
    await student.getByText('No app is waiting for this link').waitFor();
    await expect(student.getByRole('button', { name: CONFIRM }).count()).resolves.toBe(0);

    await attacker.getByRole('button', { name: 'Try again' }).click();
    await expect(attacker.getByPlaceholder('you@example.com').inputValue()).resolves.toBe('student@tavrel.test');
    await expect(attacker.getByRole('alert').count()).resolves.toBe(0);
  });

  it('a link opened in another browser asks for the address it was sent to, and signs in there', async () => {
    const asking = await openPage('/');
    const before = await requestLink(asking, 'learner@tavrel.test');
    const page = await openMailedLinkElsewhere('learner@tavrel.test', before);
    await page.getByRole('heading', { name: 'Confirm your email' }).waitFor();
    const landed = page.url();

    const field = page.getByPlaceholder('you@example.com');
    await field.fill('student@tavrel.test');
    await page.getByRole('button', { name: 'Finish signing in' }).click();
    await page.getByRole('alert').filter({ hasText: LINK_OTHER_ADDRESS_MESSAGE }).waitFor();
    await field.fill(' Learner@Tavrel.test ');
    await page.getByRole('button', { name: 'Finish signing in' }).click();
    await waitUntilSignedIn(page);
    expect(new URL(page.url()).search).toBe('');

    // The spent link, opened where the address is stored, says so on the form that sends a new one.
    await asking.goto(landed);
    await asking.getByRole('alert').filter({ hasText: LINK_USED_MESSAGE }).waitFor();
    await expect(asking.getByRole('button', { name: 'Send Sign-In Link' }).isVisible()).resolves.toBe(true);
    // And where it is not: the address form gives way to the same form and message.
    const third = await openPage('/');
    await third.goto(landed);
    await third.getByPlaceholder('you@example.com').fill('learner@tavrel.test');
    await third.getByRole('button', { name: 'Finish signing in' }).click();
    await third.getByRole('alert').filter({ hasText: LINK_USED_MESSAGE }).waitFor();
    await expect(third.getByRole('button', { name: 'Send Sign-In Link' }).isVisible()).resolves.toBe(true);
  });

  // The service's answers that a local cloud never gives are played by the network route.
  const SEND_OOB = '**/accounts:sendOobCode*';
  const serviceAnswer = (message: string, status = 400) => ({
    status,
    contentType: 'application/json',
    body: JSON.stringify({ error: { code: status, message, errors: [{ message }] } }),
  });
  type RequestFailure = { failure: string; typed?: string; answer?: 'abort' | ReturnType<typeof serviceAnswer>; text: string };
  it.each<RequestFailure>([
    { failure: 'an address the service finds malformed', typed: 'student@tavrel', text: ADDRESS_NOT_VALID_MESSAGE },
    { failure: 'no network', answer: 'abort', text: OFFLINE_MESSAGE },
    { failure: 'too many requests', answer: serviceAnswer('TOO_MANY_ATTEMPTS_TRY_LATER'), text: TOO_MANY_REQUESTS_MESSAGE },
    { failure: 'a project setting', answer: serviceAnswer('UNAUTHORIZED_DOMAIN : Domain not allowlisted'), text: SERVICE_UNAVAILABLE_MESSAGE },
    { failure: 'a server fault', answer: serviceAnswer('INTERNAL_ERROR', 500), text: SERVICE_UNAVAILABLE_MESSAGE },
    { failure: 'a code the page does not know', answer: serviceAnswer('SOMETHING_NEW'), text: 'Something went wrong. Please try again.' },
  ])('a failed request for $failure reads in plain words and keeps the address', async (sample) => {
    const page = await openPage('/');
    const typed = sample.typed ?? 'student@tavrel.test';
    const answer = sample.answer;
    if (answer) await page.route(SEND_OOB, (route) => (answer === 'abort' ? route.abort() : route.fulfill(answer)));
    await page.getByPlaceholder('you@example.com').fill(typed);
    await page.getByRole('button', { name: 'Send Sign-In Link' }).click();
    const alert = page.getByRole('alert');
    await alert.waitFor();
    await expect(alert.innerText()).resolves.toBe(sample.text);
    await expect(page.getByPlaceholder('you@example.com').inputValue()).resolves.toBe(typed);
  });

  it('"Use a different email" brings back an empty form without an error line', async () => {
    const page = await openPage('/');
    await requestLink(page, 'learner@tavrel.test');
    await page.getByRole('button', { name: 'Use a different email' }).click();
    await expect(page.getByPlaceholder('you@example.com').inputValue()).resolves.toBe('');
    await expect(page.getByRole('alert').count()).resolves.toBe(0);
  });

  it('keeps the stored theme across a reload and falls back to dark for anything else', async () => {
    const page = await openPage('/');
    const themeState = () =>
      page.evaluate(() => [document.documentElement.dataset.theme, getComputedStyle(document.body).backgroundColor]);
    expect(await themeState()).toEqual(['dark', 'rgb(15, 15, 20)']);

    await page.evaluate(() => localStorage.setItem('tvr_theme', 'light'));
    await page.reload();
    await page.getByRole('heading', { name: 'Sign in' }).waitFor();
    expect(await themeState()).toEqual(['light', 'rgb(245, 245, 247)']);

    await page.evaluate(() => localStorage.setItem('tvr_theme', 'Light'));
    await page.reload();
    await page.getByRole('heading', { name: 'Sign in' }).waitFor();
    expect(await themeState()).toEqual(['dark', 'rgb(15, 15, 20)']);
    expect(await page.evaluate(() => localStorage.getItem('tvr_theme'))).toBe('Light');
  });

  it.each(['dark', 'light'] as const)('every sign-in state is in landmarks with headings in order in the %s theme', async (theme) => {
    const findings: Record<string, string[]> = {};
    // Each state is measured, and pictured at the largest and the smallest window.
    const check = async (page: Page, state: string) => {
      const found = await moderateViolations(page);
      if (found.length) findings[state] = found;
      for (const [width, height] of [[1440, 900], [1000, 600]]) {
        await page.setViewportSize({ width, height });
        await page.screenshot({ path: `${ARTIFACTS}signin-${state}-${theme}-${width}.png` });
      }
    };

    const page = await openPage('/', { theme });
    await check(page, 'form');
    await page.getByPlaceholder('you@example.com').fill('student@tavrel');
    await page.getByRole('button', { name: 'Send Sign-In Link' }).click();
    await page.getByRole('alert').waitFor();
    await check(page, 'error');

    const hosted = await openPage('/', { hosted: true, theme });
    const before = await requestLink(hosted, 'student@tavrel.test');
    await hosted.getByTestId('relay-code').waitFor();
    await check(hosted, 'waiting');
    const relay = await openMailedLinkElsewhere('student@tavrel.test', before);
    await relay.getByRole('button', { name: "This wasn't me" }).click();
    await hosted.getByText('The sign-in was declined in your browser.').waitFor();
    await check(hosted, 'declined');

    const asking = await openPage('/', { theme });
    const plainBefore = await requestLink(asking, 'learner@tavrel.test');
    const elsewhere = await openMailedLinkElsewhere('learner@tavrel.test', plainBefore);
    await elsewhere.evaluate((name) => localStorage.setItem('tvr_theme', name), theme);
    await elsewhere.reload();
    await elsewhere.getByRole('heading', { name: 'Confirm your email' }).waitFor();
    await check(elsewhere, 'confirm-address');

    expect(findings).toEqual({});
  });

  it.each(['dark', 'light'] as const)('saves the sign-in view and the waiting panel in the %s theme', async (theme) => {
    const page = await openPage('/', { hosted: true, theme });
    await page.screenshot({ path: `${ARTIFACTS}signin-${theme}.png` });
    await requestLink(page, 'Learner@Tavrel.test');
    await page.getByText('Waiting for sign-in from browser...').waitFor();
    await page.screenshot({ path: `${ARTIFACTS}waiting-${theme}.png` });
  });
});
