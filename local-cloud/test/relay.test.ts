import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { after, before, test } from 'node:test';
import { sendSignInLinkToEmail, signInWithCustomToken } from 'firebase/auth';
import { get, onValue, ref, remove, set } from 'firebase/database';
import { connectClient, latestLink, redirectTarget, startTestCloud, type Client, type TestCloud } from './support/cloud.ts';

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

/** What the desktop page does before the student opens the link: a pending node and a relay link. */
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

test('the relay completes a link for the waiting app, which signs in with the token it leaves', async () => {
  const { nonce, relayUrl } = await startAttempt('student@tavrel.test');
  const delivered = new Promise<any>((resolve) => {
    const stop = onValue(ref(page.db, `auth_callbacks/${nonce}`), (s) => {
      if (s.val()?.status === 'complete') {
        stop();
        resolve(s.val());
      }
    });
  });
  const response = await fetch(relayUrl);
  assert.equal(response.status, 200);
  assert.match(await response.text(), /return to the Tavrel app/);
  const node = await delivered;
  assert.equal(typeof node.token, 'string');

  const { user } = await signInWithCustomToken(page.auth, node.token);
  assert.equal(user.email, 'student@tavrel.test');
  await remove(ref(page.db, `auth_callbacks/${nonce}`));
  assert.equal(await nodeValue(nonce), null);

  const again = await fetch(relayUrl);
  assert.equal(again.status, 409, 'a second visit finds nobody waiting and writes nothing');
  assert.equal(await nodeValue(nonce), null);
});

test('a bad, used or mismatched link gets a clear page and writes nothing', async () => {
  const used = await startAttempt('learner@tavrel.test');
  assert.equal((await fetch(used.relayUrl)).status, 200);

  const cases: Array<[string, (url: URL) => void, RegExp]> = [
    ['made-up code', (url) => url.searchParams.set('oobCode', 'not-a-code'), /not valid or has already been used/],
    ['used code', (url) => url.searchParams.set('oobCode', new URL(used.relayUrl).searchParams.get('oobCode')!), /already been used/],
    ['other address', (url) => url.searchParams.set('email', 'visitor@tavrel.test'), /different e-mail address/],
  ];
  for (const [name, spoil, message] of cases) {
    const attempt = await startAttempt('learner@tavrel.test');
    const url = new URL(attempt.relayUrl);
    spoil(url);
    const response = await fetch(url);
    assert.equal(response.status, 400, name);
    assert.match(await response.text(), message, name);
    assert.deepEqual(await nodeValue(attempt.nonce), { status: 'pending' }, name);
    // The attempt's own link still works afterwards: nothing was used up.
    assert.equal((await fetch(attempt.relayUrl)).status, 200, name);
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
