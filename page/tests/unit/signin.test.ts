// The sign-in machinery with the real SDK against the local cloud (started by
// the global setup on the address the local build points at).
import { afterAll, afterEach, describe, expect, it, vi } from 'vitest';
import { onIdTokenChanged, sendSignInLinkToEmail, signInWithEmailLink, signOut } from 'firebase/auth';
import { get } from 'firebase/database';
import { auth } from '../../shell/backend';
import { accessRetry, authError, authReady, currentUser, relayCode, relayStatus, studentAccess } from '../../shell/cells';
import { relayPageUrl } from '../../shell/config';
import {
  NOT_ENROLLED_MESSAGE,
  RELAY_SUPERSEDED_MESSAGE,
  SIGN_IN_FAILED_MESSAGE,
  deliverRelayValue,
  handleAuthState,
  normalizeEmail,
  relayContinueUrl,
  relayIsActive,
  retryAccessCheckNow,
  startRelaySignIn,
  stopRelay,
} from '../../shell/signin';
import { relayConfirmationCode } from '../../shell/relay-code';
import { answerRelayPage, openRelayPage } from '../support/relay-page';
import { mailCount, waitForMail } from '../support/services';

async function until(condition: () => boolean | Promise<boolean>, what: string, timeoutMs = 10000) {
  const deadline = Date.now() + timeoutMs;
  while (!(await condition())) {
    if (Date.now() > deadline) throw new Error(`Timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

/** Signs `email` in the way a plain browser does: request a link, open it. */
async function signInByMailedLink(email: string) {
  const before = await mailCount(email);
  await sendSignInLinkToEmail(auth, email, { url: relayPageUrl, handleCodeInApp: true });
  const mail = await waitForMail(email, before);
  return (await signInWithEmailLink(auth, email, mail.link)).user;
}

/**
 * Stands between the SDK and the network for getStudentAccess calls only:
 * `hold` keeps each answer back until the test releases it (a slow network),
 * `fail` makes the calls fail as an unreachable service does.
 */
function interceptAccessChecks(mode: 'hold' | 'fail') {
  const realFetch = globalThis.fetch;
  const held: Array<() => void> = [];
  const control = { held, failing: mode === 'fail' };
  vi.spyOn(globalThis, 'fetch').mockImplementation(async (input, init) => {
    if (!String(input instanceof Request ? input.url : input).includes('/getStudentAccess')) return realFetch(input, init);
    if (control.failing) throw new TypeError('fetch failed');
    const answer = await realFetch(input, init);
    if (mode === 'hold') await new Promise<void>((release) => held.push(release));
    return answer;
  });
  return control;
}

afterEach(async () => {
  stopRelay();
  vi.restoreAllMocks();
  await signOut(auth);
  await handleAuthState(null); // ends any access check still waiting to retry
});
afterAll(() => stopRelay());

describe('address normalisation', () => {
  it('lower-cases, trims, and travels URI-encoded in the relay address', () => {
    const email = normalizeEmail('  Student@Tavrel.TEST \t');
    expect(email).toBe('student@tavrel.test');
    const url = new URL(relayContinueUrl('0f8e7c1a-9b2d-4c3e-8f00-123456789abc', email));
    expect(url.origin + url.pathname).toBe(relayPageUrl);
    expect(url.search).toBe('?nonce=0f8e7c1a-9b2d-4c3e-8f00-123456789abc&email=student%40tavrel.test');
  });
});

describe('relay sign-in', () => {
  it('writes a pending node, mails the relay link, ignores unusable values, retries after a failed token, and signs in once', async () => {
    const email = 'student@tavrel.test';
    const mailedBefore = await mailCount(email);
    const signIns: string[] = [];
    const stopCounting = onIdTokenChanged(auth, (user) => user && signIns.push(user.uid));
    const consoleErrors = vi.spyOn(console, 'error').mockImplementation(() => {});

    const attempt = await startRelaySignIn(normalizeEmail(' Student@Tavrel.test '));
    const nonce = attempt.node.key!;
    expect(nonce).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(relayStatus()).toBe('waiting');
    expect(relayIsActive()).toBe(true);
    expect(localStorage.getItem('tvr_signin_email')).toBe(email);
    expect((await get(attempt.node)).val()).toEqual({ status: 'pending' });

    const mail = await waitForMail(email, mailedBefore);
    const continueUrl = new URL(new URL(mail.link).searchParams.get('continueUrl')!);
    expect(continueUrl.searchParams.get('nonce')).toBe(nonce);
    expect(continueUrl.searchParams.get('email')).toBe(email);

    for (const ignored of [null, 5, 'complete', { status: 'pending' }, { status: 'complete', token: '' }, { status: 'complete', token: 7 }]) {
      await deliverRelayValue(attempt, ignored);
    }
    expect(relayStatus()).toBe('waiting');

    await deliverRelayValue(attempt, { status: 'complete', token: 'not-a-token-this-cloud-issued' });
    expect(relayStatus()).toBe('error');
    expect(attempt.inProgress).toBe(false);
    expect(auth.currentUser).toBeNull();
    expect(consoleErrors.mock.calls.some(([prefix]) => prefix === 'Custom token sign-in failed:')).toBe(true);

    // The student opens the link, sees the code the app shows, and confirms;
    // the relay completes the node, and the listener, the poll and extra
    // deliveries all race for it.
    const relayPage = await openRelayPage(mail.link);
    expect(relayCode()).toBe(await relayConfirmationCode(nonce));
    expect(relayPage.code).toBe(relayCode());
    expect(await answerRelayPage(relayPage, 'confirm')).toBe(200);
    await until(async () => (await get(attempt.node)).val()?.status === 'complete' || auth.currentUser !== null, 'the relay to complete the node');
    const completed = (await get(attempt.node)).val();
    if (completed) await Promise.all([deliverRelayValue(attempt, completed), deliverRelayValue(attempt, completed)]);

    await until(() => auth.currentUser !== null && relayStatus() === null, 'the custom-token sign-in');
    expect(auth.currentUser!.email).toBe(email);
    expect(relayIsActive()).toBe(false);
    await until(async () => !(await get(attempt.node)).exists(), 'the relay node to be removed');
    await new Promise((resolve) => setTimeout(resolve, 2200)); // two more poll periods: nothing may happen
    expect(signIns).toHaveLength(1);
    stopCounting();
  });

  it('stops waiting and reports "declined" once the relay page spends the link on "This wasn\'t me"', async () => {
    const email = 'learner@tavrel.test';
    const before = await mailCount(email);
    const earlier = await startRelaySignIn(email);
    const attempt = await startRelaySignIn(email);
    const relayPage = await openRelayPage((await waitForMail(email, before + 1)).link);
    expect(await answerRelayPage(relayPage, 'decline')).toBe(200);

    await until(() => relayStatus() === 'declined', 'the declined node to arrive');
    expect(relayIsActive()).toBe(false);
    expect(relayCode()).toBeNull();
    expect((await get(attempt.node)).val()).toEqual({ status: 'declined' });
    expect(auth.currentUser).toBeNull();
    expect(await answerRelayPage(relayPage, 'confirm')).toBe(409);

    // A declined value read for an attempt that was replaced does not end the newer one.
    const newer = await startRelaySignIn(email);
    await deliverRelayValue(earlier, { status: 'declined' });
    await deliverRelayValue(attempt, { status: 'declined' });
    expect(relayStatus()).toBe('waiting');
    expect(relayIsActive()).toBe(true);
    expect((await get(newer.node)).val()).toEqual({ status: 'pending' });
  });

  it('an attempt replaced while its node was being written never starts polling or listening', async () => {
    // Poll timers are the attempts' 1000 ms intervals; each one started must be stopped by stopRelay.
    const started: unknown[] = [];
    const stopped: unknown[] = [];
    const realSetInterval = globalThis.setInterval;
    vi.spyOn(globalThis, 'setInterval').mockImplementation(((handler: () => void, ms?: number) => {
      const id = realSetInterval(handler, ms);
      if (ms === 1000) started.push(id);
      return id;
    }) as typeof setInterval);
    const realClearInterval = globalThis.clearInterval;
    vi.spyOn(globalThis, 'clearInterval').mockImplementation((id) => {
      stopped.push(id);
      realClearInterval(id);
    });

    const email = 'learner@tavrel.test';
    const mailedBefore = await mailCount(email);
    const replaced = startRelaySignIn(email); // its write is still on the wire...
    const latest = startRelaySignIn(email); // ...when the next request comes
    await expect(replaced).rejects.toThrow(RELAY_SUPERSEDED_MESSAGE);
    await latest;
    expect(await mailCount(email)).toBe(mailedBefore + 1);
    stopRelay();
    expect(relayIsActive()).toBe(false);
    expect(started).toHaveLength(1);
    expect(started.every((id) => stopped.includes(id))).toBe(true);
  });

  it('a second request stops the first attempt from listening before its own node is written', async () => {
    const email = 'learner@tavrel.test';
    const mailedBefore = await mailCount(email);
    const first = await startRelaySignIn(email);
    const firstMail = await waitForMail(email, mailedBefore);
    const second = await startRelaySignIn(email);
    expect(second.node.key).not.toBe(first.node.key);

    // The first link still completes its own node, but nobody listens for it any more.
    expect(await answerRelayPage(await openRelayPage(firstMail.link), 'confirm')).toBe(200);
    expect((await get(first.node)).val()).toMatchObject({ status: 'complete' });
    await new Promise((resolve) => setTimeout(resolve, 1500));
    expect(auth.currentUser).toBeNull();
    expect(relayStatus()).toBe('waiting');
  });
});

describe('enrollment gate', () => {
  it('lets an enrolled account in only once the access check has answered', async () => {
    const user = await signInByMailedLink('learner@tavrel.test');
    const handled = handleAuthState(user);
    expect([authReady(), currentUser()]).toEqual([false, null]);
    await handled;
    expect(authReady()).toBe(true);
    expect(currentUser()?.uid).toBe(user.uid);
    expect(authError()).toBeNull();
    expect(studentAccess()?.enrolled).toBe(true);
    expect(Array.isArray(studentAccess()?.courseIds)).toBe(true);
  });

  it('signs out an account that is not enrolled, with the enrollment message', async () => {
    const user = await signInByMailedLink('visitor@tavrel.test');
    await handleAuthState(user);
    expect([authReady(), currentUser(), authError()]).toEqual([true, null, NOT_ENROLLED_MESSAGE]);
    await until(() => auth.currentUser === null, 'the gate to sign the visitor out');
    await handleAuthState(null); // what the observer reports next
    expect([authReady(), currentUser(), studentAccess(), authError()]).toEqual([true, null, null, NOT_ENROLLED_MESSAGE]);
  });

  it('signs out with "Sign-in failed" when the access check fails', async () => {
    const consoleErrors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const user = await signInByMailedLink('student@tavrel.test');
    // Signed out underneath the gate: the callable goes out without an account and is refused.
    await signOut(auth);
    await handleAuthState(user);
    expect([authReady(), currentUser(), authError()]).toEqual([true, null, SIGN_IN_FAILED_MESSAGE]);
    expect(consoleErrors.mock.calls.some(([prefix]) => prefix === 'Auth state handler error:')).toBe(true);
  });

  it('keeps the record of the account on screen when two accounts\' checks answer out of order', async () => {
    const checks = interceptAccessChecks('hold');
    const first = await signInByMailedLink('student@tavrel.test'); // full access
    const firstCheck = handleAuthState(first);
    await until(() => checks.held.length === 1, "the first account's check");
    const second = await signInByMailedLink('learner@tavrel.test'); // two courses
    const secondCheck = handleAuthState(second);
    await until(() => checks.held.length === 2, "the second account's check");
    checks.held[1]();
    await secondCheck;
    checks.held[0](); // the first account's answer arrives last
    await firstCheck;
    expect(currentUser()?.uid).toBe(second.uid);
    expect(studentAccess()).toEqual({ enrolled: true, fullAccess: false, courseIds: ['python-live', 'web-basics'] });

    // Signed out while a check is under way: its late answer is not kept either.
    const third = handleAuthState(second);
    await until(() => checks.held.length === 3, 'a third check');
    await handleAuthState(null);
    checks.held[2]();
    await third;
    expect([currentUser(), studentAccess()]).toEqual([null, null]);
  });

  it('keeps an account whose check cannot reach the service, and lets it in once the service answers', async () => {
    const consoleErrors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const network = interceptAccessChecks('fail');
    const user = await signInByMailedLink('student@tavrel.test');
    await handleAuthState(user);
    expect([authReady(), currentUser(), authError(), accessRetry()]).toEqual([false, null, null, 'waiting']);
    expect(auth.currentUser?.uid).toBe(user.uid); // still signed in
    expect(consoleErrors.mock.calls.some(([prefix]) => prefix === 'Access check could not reach the service:')).toBe(true);

    retryAccessCheckNow(); // "Try again" while the service is still away
    await until(() => accessRetry() === 'waiting', 'the next failed try');
    expect(auth.currentUser?.uid).toBe(user.uid);

    network.failing = false;
    retryAccessCheckNow();
    await until(() => currentUser() !== null, 'the account to be let in');
    expect([authReady(), currentUser()?.uid, accessRetry(), studentAccess()?.fullAccess]).toEqual([true, user.uid, null, true]);
  });

  it('gives the check 15 s, then keeps the account and retries', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const user = await signInByMailedLink('student@tavrel.test');
    vi.spyOn(globalThis, 'fetch').mockImplementation(() => new Promise<Response>(() => {})); // a network that never answers
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      const handled = handleAuthState(user);
      await vi.advanceTimersByTimeAsync(14900);
      expect([authReady(), accessRetry()]).toEqual([false, null]); // the splash, still
      await vi.advanceTimersByTimeAsync(200);
      await handled;
      expect([authReady(), currentUser(), accessRetry()]).toEqual([false, null, 'waiting']);
      expect(auth.currentUser?.uid).toBe(user.uid);
    } finally {
      vi.useRealTimers();
    }
  });

  it('lets only the latest auth state write the cells', async () => {
    const user = await signInByMailedLink('student@tavrel.test');
    const slow = handleAuthState(user);
    await handleAuthState(null); // signed out while the access check is under way
    await slow;
    expect([authReady(), currentUser()]).toEqual([true, null]);
  });
});
