import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { after, before, describe, test } from 'node:test';
import { sendSignInLinkToEmail, signInWithCustomToken, signInWithEmailLink, signOut } from 'firebase/auth';
import { get, onValue, ref, remove, set, update } from 'firebase/database';
import { RELAY_CODE_ALPHABET, relayConfirmationCode } from '../src/relay-code.ts';
import { connectClient, customTokenFor, latestLink, redirectTarget, startTestCloud, type Client, type TestCloud } from './support/cloud.ts';

let cloud: TestCloud;
let page: Client;
before(async () => {
  cloud = await startTestCloud();
  page = connectClient(cloud);
});
after(async () => {
  await page.close();
  await cloud.stop();
});

/**
 * What a desktop app does before anyone opens the link: a pending node and a
 * relay link. An attacker does the same with the student's address.
 */
async function startAttempt(email: string) {
  const nonce = randomUUID();
  await set(ref(page.db, `auth_callbacks/${nonce}`), { status: 'pending' });
  const url = `${cloud.url}/auth-relay?nonce=${nonce}&email=${encodeURIComponent(email)}`;
  await sendSignInLinkToEmail(page.auth, email, { url, handleCodeInApp: true });
  return { nonce, relayUrl: await redirectTarget(await latestLink(cloud, email)) };
}

async function nodeValue(nonce: string) {
  return (await get(ref(page.db, `auth_callbacks/${nonce}`))).val();
}

/** The confirmation page of a relay link: its code and the fields of its form. */
async function openRelayPage(relayUrl: string | URL) {
  const response = await fetch(relayUrl);
  const html = await response.text();
  const fields = new URLSearchParams();
  for (const [, name, value] of html.matchAll(/<input type="hidden" name="([^"]+)" value="([^"]*)">/g)) {
    fields.set(name, value.replace(/&amp;/g, '&').replace(/&quot;/g, '"').replace(/&#39;/g, "'").replace(/&lt;/g, '<').replace(/&gt;/g, '>'));
  }
  return { status: response.status, html, code: /data-testid="relay-code">([^<]*)</.exec(html)?.[1], fields };
}

/** Presses one of the confirmation page's buttons, as the page's own form posts it. */
async function answer(fields: URLSearchParams, choice: string, origin: string | null = cloud.url) {
  const body = new URLSearchParams(fields);
  body.set('answer', choice);
  const response = await fetch(`${cloud.url}/auth-relay`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded', ...(origin ? { Origin: origin } : {}) },
    body,
  });
  return { status: response.status, html: await response.text() };
}

describe('confirmation code', () => {
  test('six characters of the alphabet, the same for a nonce every time, different across nonces', () => {
    // The page computes the same codes (its own test holds the same table).
    const table: Array<[string, string]> = [
      ['0f8e7c1a-9b2d-4c3e-8f00-123456789abc', 'MSGZ0T'],
      ['0f8e7c1a-9b2d-4c3e-8f00-123456789abd', 'ZZYFKM'],
      ['00000000-0000-4000-8000-000000000000', 'V0N00G'],
      ['ffffffff-ffff-4fff-bfff-ffffffffffff', '660H45'],
    ];
    for (const [nonce, code] of table) assert.equal(relayConfirmationCode(nonce), code, nonce);
    const codes = new Set(Array.from({ length: 200 }, () => relayConfirmationCode(randomUUID())));
    assert.ok(codes.size >= 199, 'different nonces give different codes');
    for (const code of codes) assert.match(code, new RegExp(`^[${RELAY_CODE_ALPHABET}]{6}$`));
    assert.doesNotMatch(RELAY_CODE_ALPHABET, /[ILOU]/);
  });
});

describe('relay page', () => {
  test('opening the link only shows the code; the "Yes" button completes it for the waiting app', async () => {
    const { nonce, relayUrl } = await startAttempt('student@tavrel.test');
    const shown = await openRelayPage(relayUrl);
    assert.equal(shown.status, 200);
    assert.equal(shown.code, relayConfirmationCode(nonce));
    assert.match(shown.html, /student@tavrel\.test/);
    assert.match(shown.html, /Yes, sign me in on that device/);
    assert.match(shown.html, /This wasn't me/);
    await fetch(relayUrl); // a mail scanner fetching the link again
    assert.deepEqual(await nodeValue(nonce), { status: 'pending' }, 'a plain GET completes nothing');

    const delivered = new Promise<any>((resolve) => {
      const stop = onValue(ref(page.db, `auth_callbacks/${nonce}`), (s) => {
        if (s.val()?.status === 'complete') {
          stop();
          resolve(s.val());
        }
      });
    });
    const confirmed = await answer(shown.fields, 'confirm');
    assert.equal(confirmed.status, 200);
    assert.match(confirmed.html, /return to the Tavrel app/);
    const { user } = await signInWithCustomToken(page.auth, (await delivered).token);
    assert.equal(user.email, 'student@tavrel.test');
    await remove(ref(page.db, `auth_callbacks/${nonce}`));

    const again = await openRelayPage(relayUrl);
    assert.equal(again.status, 409, 'a used link says nobody is waiting');
    assert.match(again.html, /No app is waiting for this link/);
    assert.equal((await answer(shown.fields, 'confirm')).status, 409, 'and a second press writes nothing');
    assert.equal(await nodeValue(nonce), null);
  });

  test('"This wasn\'t me" spends the link and marks the attempt declined for the waiting app', async () => {
    const { nonce, relayUrl } = await startAttempt('learner@tavrel.test');
    const shown = await openRelayPage(relayUrl);
    const declined = await answer(shown.fields, 'decline');
    assert.equal(declined.status, 200);
    assert.match(declined.html, /Nothing happened/);
    assert.match(declined.html, /No one was signed in/);
    assert.deepEqual(await nodeValue(nonce), { status: 'declined' });

    assert.equal((await answer(shown.fields, 'confirm')).status, 409, 'the same page cannot say "Yes" afterwards');
    assert.equal((await openRelayPage(relayUrl)).status, 409);
    const oobCode = new URL(relayUrl).searchParams.get('oobCode')!;
    await assert.rejects(signInWithEmailLink(page.auth, 'learner@tavrel.test', `${cloud.url}/?mode=signIn&oobCode=${oobCode}&apiKey=demo-api-key`), /invalid-action-code/);
    assert.deepEqual(await nodeValue(nonce), { status: 'declined' });
  });

  test('a declined or completed node stays as the relay left it; a pending one is only ever created', async () => {
    const declined = await startAttempt('learner@tavrel.test');
    await answer((await openRelayPage(declined.relayUrl)).fields, 'decline');
    const completed = await startAttempt('learner@tavrel.test');
    await answer((await openRelayPage(completed.relayUrl)).fields, 'confirm');
    const completedValue = await nodeValue(completed.nonce);
    const pending = await startAttempt('learner@tavrel.test');
    await signOut(page.auth);
    const other = connectClient(cloud);
    try {
      await signInWithCustomToken(other.auth, await customTokenFor(cloud, { email: 'student@tavrel.test' }));
      const node = (client: Client, nonce: string) => ref(client.db, `auth_callbacks/${nonce}`);
      const refused: Array<[string, () => Promise<unknown>]> = [
        ['pending over declined', () => set(node(page, declined.nonce), { status: 'pending' })],
        ['declined removed', () => remove(node(page, declined.nonce))],
        ['pending over complete', () => set(node(page, completed.nonce), { status: 'pending' })],
        ['complete removed before sign-in', () => remove(node(page, completed.nonce))],
        ['complete removed by another account', () => remove(node(other, completed.nonce))],
        ['token field changed', () => update(node(page, completed.nonce), { token: 'x' })],
        ['pending over pending', () => set(node(page, pending.nonce), { status: 'pending' })],
        ['pending made complete', () => set(node(page, pending.nonce), { status: 'complete', token: completedValue.token })],
      ];
      for (const [name, write] of refused) await assert.rejects(write(), /permission_denied|PERMISSION_DENIED/i, name);
      assert.deepEqual(await nodeValue(declined.nonce), { status: 'declined' });
      assert.deepEqual(await nodeValue(completed.nonce), completedValue);
      assert.deepEqual(await nodeValue(pending.nonce), { status: 'pending' });

      // The account the token signs in clears it away once it has, as the app does.
      await signInWithCustomToken(page.auth, completedValue.token);
      await remove(node(page, completed.nonce));
      assert.equal(await nodeValue(completed.nonce), null);
      await remove(node(page, pending.nonce));
      assert.equal(await nodeValue(pending.nonce), null, 'an abandoned attempt may be removed');
    } finally {
      await signOut(page.auth);
      await other.close();
    }
  });

  test('only the page\'s own form, unchanged and posted from the page itself, completes an attempt', async () => {
    const { nonce, relayUrl } = await startAttempt('learner@tavrel.test');
    const { fields } = await openRelayPage(relayUrl);
    const other = await startAttempt('learner@tavrel.test');
    const swapped = (name: string, value: string) => {
      const copy = new URLSearchParams(fields);
      copy.set(name, value);
      return copy;
    };
    const refused: Array<[string, URLSearchParams, string | null]> = [
      ['no origin', fields, null],
      ['another loopback page', fields, 'http://127.0.0.1:4173'],
      ['no token', swapped('token', ''), cloud.url],
      ['a made-up token', swapped('token', `${Date.now()}.abc.def`), cloud.url],
      ["another attempt's nonce", swapped('nonce', other.nonce), cloud.url],
      ['another address', swapped('email', 'student@tavrel.test'), cloud.url],
    ];
    for (const [name, form, origin] of refused) {
      assert.equal((await answer(form, 'confirm', origin)).status, 403, name);
    }
    assert.deepEqual(await nodeValue(nonce), { status: 'pending' });
    assert.deepEqual(await nodeValue(other.nonce), { status: 'pending' });
    assert.equal((await answer(fields, 'confirm')).status, 200, 'the untouched form still works');
    assert.equal((await nodeValue(nonce)).status, 'complete');
  });

  test('a bad, used or mismatched link gets a clear page and writes nothing', async () => {
    const used = await startAttempt('learner@tavrel.test');
    assert.equal((await answer((await openRelayPage(used.relayUrl)).fields, 'confirm')).status, 200);

    const cases: Array<[string, (url: URL) => void, number, RegExp]> = [
      ['made-up code', (url) => url.searchParams.set('oobCode', 'not-a-code'), 400, /not valid or has already been used/],
      ['used code', (url) => url.searchParams.set('oobCode', new URL(used.relayUrl).searchParams.get('oobCode')!), 400, /already been used/],
      ['other address', (url) => url.searchParams.set('email', 'visitor@tavrel.test'), 400, /different e-mail address/],
      ['unknown nonce', (url) => url.searchParams.set('nonce', randomUUID()), 409, /No app is waiting/],
    ];
    for (const [name, spoil, status, message] of cases) {
      const attempt = await startAttempt('learner@tavrel.test');
      const url = new URL(attempt.relayUrl);
      spoil(url);
      const page = await openRelayPage(url);
      assert.equal(page.status, status, name);
      assert.match(page.html, message, name);
      assert.equal(page.code, undefined, `${name}: no code, no form`);
      assert.deepEqual(await nodeValue(attempt.nonce), { status: 'pending' }, name);
      // The attempt's own link still works afterwards: nothing was used up.
      assert.equal((await openRelayPage(attempt.relayUrl)).status, 200, name);
    }
  });

  test('without a nonce the relay forwards the link to the page, unless the link is bad', async () => {
    await sendSignInLinkToEmail(page.auth, 'visitor@tavrel.test', { url: `${cloud.url}/auth-relay`, handleCodeInApp: true });
    const relayUrl = await redirectTarget(await latestLink(cloud, 'visitor@tavrel.test'));
    const forwarded = new URL(await redirectTarget(relayUrl));
    assert.equal(forwarded.origin, 'http://127.0.0.1:4173');
    assert.equal(forwarded.searchParams.get('mode'), 'signIn');
    assert.equal(forwarded.searchParams.get('oobCode'), new URL(relayUrl).searchParams.get('oobCode'));
    assert.equal(forwarded.searchParams.get('apiKey'), 'demo-api-key');

    const bad = new URL(relayUrl);
    bad.searchParams.set('oobCode', 'nope');
    assert.equal((await fetch(bad, { redirect: 'manual' })).status, 400);
  });
});
