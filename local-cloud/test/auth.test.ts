import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import {
  getIdTokenResult,
  isSignInWithEmailLink,
  sendSignInLinkToEmail,
  signInWithCustomToken,
  signInWithEmailLink,
  signOut,
} from 'firebase/auth';
import { httpsCallable } from 'firebase/functions';
import { connectClient, customTokenFor, latestLink, redirectTarget, startTestCloud, type TestCloud } from './support/cloud.ts';

let cloud: TestCloud;
before(async () => {
  cloud = await startTestCloud();
});
after(() => cloud.stop());

async function rejectsWithCode(promise: Promise<unknown>, code: string) {
  await assert.rejects(promise, (error: any) => {
    assert.equal(error.code, code, error.message);
    return true;
  });
}

describe('custom-token sign-in', () => {
  test('signs in the account the token names, with its address, and refreshes its ID token', async () => {
    const client = connectClient(cloud);
    try {
      const { user } = await signInWithCustomToken(client.auth, await customTokenFor(cloud, { email: 'Student@tavrel.test' }));
      assert.equal(user.email, 'student@tavrel.test');
      assert.equal(user.isAnonymous, false);
      const result = await getIdTokenResult(user, true);
      assert.equal(result.signInProvider, 'custom');
      assert.equal(result.claims.email, 'student@tavrel.test');
      // An hour-long lifetime keeps the SDK from refreshing in a loop.
      assert.equal(Date.parse(result.expirationTime) - Date.parse(result.issuedAtTime), 3600_000);
    } finally {
      await client.close();
    }
  });

  test('refuses a token the local cloud did not sign', async () => {
    const client = connectClient(cloud);
    try {
      const b64 = (o: object) => Buffer.from(JSON.stringify(o)).toString('base64url');
      const forged = `${b64({ alg: 'none', typ: 'JWT' })}.${b64({ uid: 'intruder', exp: 2e9 })}.`;
      await rejectsWithCode(signInWithCustomToken(client.auth, forged), 'auth/invalid-custom-token');
    } finally {
      await client.close();
    }
  });
});

describe('e-mail link sign-in', () => {
  const settings = () => ({ url: `${cloud.url}/auth-relay`, handleCodeInApp: true });

  test('a link requested in a plain browser reaches the page, which completes it once', async () => {
    const client = connectClient(cloud);
    try {
      await sendSignInLinkToEmail(client.auth, 'learner@tavrel.test', settings());
      const mailed = await latestLink(cloud, 'learner@tavrel.test');
      const relay = await redirectTarget(mailed);
      assert.match(relay, new RegExp(`^${cloud.url}/auth-relay\\?`));
      const pageLink = await redirectTarget(relay);
      assert.match(pageLink, /^http:\/\/127\.0\.0\.1:4173\/\?/);
      assert.ok(isSignInWithEmailLink(client.auth, pageLink));

      const { user } = await signInWithEmailLink(client.auth, 'learner@tavrel.test', pageLink);
      assert.equal(user.email, 'learner@tavrel.test');
      assert.equal(user.providerData[0]?.email, 'learner@tavrel.test');
      await signOut(client.auth);
      await rejectsWithCode(signInWithEmailLink(client.auth, 'learner@tavrel.test', pageLink), 'auth/invalid-action-code');
    } finally {
      await client.close();
    }
  });

  test('a link only signs in the address it was sent to', async () => {
    const client = connectClient(cloud);
    try {
      await sendSignInLinkToEmail(client.auth, 'student@tavrel.test', settings());
      const link = await latestLink(cloud, 'student@tavrel.test');
      await rejectsWithCode(signInWithEmailLink(client.auth, 'visitor@tavrel.test', link), 'auth/invalid-email');
      const { user } = await signInWithEmailLink(client.auth, 'student@tavrel.test', link);
      assert.equal(user.email, 'student@tavrel.test');
    } finally {
      await client.close();
    }
  });

  test('links only lead back to this machine or the app', async () => {
    const client = connectClient(cloud);
    try {
      await rejectsWithCode(
        sendSignInLinkToEmail(client.auth, 'student@tavrel.test', { url: 'https://evil.example/steal', handleCodeInApp: true }),
        'auth/unauthorized-continue-uri',
      );
    } finally {
      await client.close();
    }
  });

  test('the mailbox lists every link as HTML and JSON, in sending order', async () => {
    const mail = await (await fetch(`${cloud.url}/mailbox.json`)).json();
    assert.ok(mail.length >= 2);
    for (const item of mail) assert.deepEqual(Object.keys(item).sort(), ['email', 'link', 'sentAt']);
    assert.deepEqual(
      mail.map((m: any) => m.sentAt),
      [...mail.map((m: any) => m.sentAt)].sort(),
    );
    const html = await (await fetch(`${cloud.url}/mailbox`)).text();
    assert.ok(html.includes(mail[0].link.replaceAll('&', '&amp;')));
  });
});

describe('getStudentAccess', () => {
  const cases = [
    { email: 'student@tavrel.test', expected: { enrolled: true, fullAccess: true, courseIds: [] } },
    { email: 'learner@tavrel.test', expected: { enrolled: true, fullAccess: false, courseIds: ['python-live', 'web-basics'] } },
    { email: 'visitor@tavrel.test', expected: { enrolled: false, fullAccess: false, courseIds: [] } },
  ];
  for (const { email, expected } of cases) {
    test(`answers ${email}'s access`, async () => {
      const client = connectClient(cloud);
      try {
        await signInWithCustomToken(client.auth, await customTokenFor(cloud, { email }));
        const result = await httpsCallable(client.functions, 'getStudentAccess')();
        assert.deepEqual(result.data, expected);
      } finally {
        await client.close();
      }
    });
  }

  test('an account without an address is not enrolled', async () => {
    const client = connectClient(cloud);
    try {
      await signInWithCustomToken(client.auth, await customTokenFor(cloud, { uid: 'no-address' }));
      const result = await httpsCallable(client.functions, 'getStudentAccess')();
      assert.equal((result.data as any).enrolled, false);
    } finally {
      await client.close();
    }
  });

  test('fails as unauthenticated when nobody is signed in', async () => {
    const client = connectClient(cloud);
    try {
      await rejectsWithCode(httpsCallable(client.functions, 'getStudentAccess')(), 'functions/unauthenticated');
    } finally {
      await client.close();
    }
  });
});
