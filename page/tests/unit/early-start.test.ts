// The launch's early access check and course read, sent with auth's stored
// account, with the real SDK against the local cloud (started by the global
// setup on the address the local build points at).
import { afterEach, describe, expect, it, vi } from 'vitest';
import { sendSignInLinkToEmail, signInWithEmailLink, signOut, type User } from 'firebase/auth';
import { Timestamp } from 'firebase/firestore/lite';
import { auth } from '../../shell/backend';
import { authError, currentUser, studentAccess } from '../../shell/cells';
import { relayPageUrl, webConfig } from '../../shell/config';
import {
  accessFromAnswer,
  beginEarlyStart,
  documentsFromAnswer,
  readStoredAccount,
  resetEarlyStart,
  storedAccountKey,
} from '../../shell/early-start';
import { NOT_ENROLLED_MESSAGE, handleAuthState } from '../../shell/signin';
import { getPublishedCourses, readPublishedCoursesEarly, takeLaunchCourses, takePublishedCourses } from '../../modules/courses';
import { decodeDocuments } from '../../modules/rest-values';
import { ensureProgress, markStepComplete } from '../../modules/progress';
import { readProgressSummaries } from '../../modules/progress-summary';
import { mailCount, waitForMail } from '../support/services';

/**
 * Signs `email` in and stores its account where the page's auth keeps it
 * (jsdom's storage does not pass auth's check, so the test writes auth's own
 * record of the account there).
 */
async function signInByMailedLink(email: string): Promise<User> {
  const before = await mailCount(email);
  await sendSignInLinkToEmail(auth, email, { url: relayPageUrl, handleCodeInApp: true });
  const mail = await waitForMail(email, before);
  const { user } = await signInWithEmailLink(auth, email, mail.link);
  localStorage.setItem(storedAccountKey(webConfig.apiKey), JSON.stringify(user.toJSON()));
  return user;
}

/** Counts the requests that reach the network by what they ask for; `answer` may stand in for the service. */
function watchRequests(answer?: (url: string) => Response | undefined) {
  const realFetch = globalThis.fetch;
  const seen: string[] = [];
  vi.spyOn(globalThis, 'fetch').mockImplementation(async (input, init) => {
    const url = String(input instanceof Request ? input.url : input);
    seen.push(url);
    return answer?.(url) ?? realFetch(input, init);
  });
  return { count: (part: string) => seen.filter((url) => url.includes(part)).length };
}

afterEach(async () => {
  vi.restoreAllMocks();
  localStorage.clear();
  resetEarlyStart();
  await signOut(auth);
  await handleAuthState(null);
});

describe('the stored account', () => {
  const now = Date.UTC(2026, 11, 17, 12);
  const record = (tokens: unknown, uid: unknown = 'u1') => JSON.stringify({ uid, stsTokenManager: tokens });
  const noUid = JSON.stringify({ stsTokenManager: { accessToken: 't', expirationTime: now + 3600_000 } });
  it.each([
    ['nothing stored', null, null],
    ['not JSON', '{"uid":', null],
    ['no uid', noUid, null],
    ['an empty uid', record({ accessToken: 't', expirationTime: now + 3600_000 }, ''), null],
    ['no token', record({ expirationTime: now + 3600_000 }), null],
    ['a token expiring within five minutes', record({ accessToken: 't', expirationTime: now + 240_000 }), null],
    ['an expired token', record({ accessToken: 't', expirationTime: now - 1 }), null],
    ['an expiry that is not a number', record({ accessToken: 't', expirationTime: String(now + 3600_000) }), null],
    ['a token good for an hour', record({ accessToken: 't', expirationTime: now + 3600_000 }), { uid: 'u1', idToken: 't' }],
  ])('%s', (_, raw, expected) => {
    expect(readStoredAccount(raw, now)).toEqual(expected);
  });

  it("is read from auth's own record of a signed-in account", async () => {
    const user = await signInByMailedLink('student@tavrel.test');
    const account = readStoredAccount(JSON.stringify(user.toJSON()), Date.now());
    expect(account?.uid).toBe(user.uid);
    expect(account?.idToken).toBe(await user.getIdToken());
  });
});

describe('answers of the early requests', () => {
  it.each([
    ['a result', { result: { enrolled: true } }, { enrolled: true }],
    ['data in place of result', { data: { enrolled: false } }, { enrolled: false }],
    ['an error beside a result', { result: { enrolled: true }, error: { status: 'INTERNAL' } }, undefined],
    ['a result that is not a record', { result: null }, undefined],
    ['a list', [{ enrolled: true }], undefined],
  ])('access check: %s', (_, answer, expected) => {
    expect(accessFromAnswer(answer)).toEqual(expected);
  });

  const name = (id: string) => `projects/p/databases/(default)/documents/courses/${id}`;
  it.each([
    ['documents and a bare read time', [{ document: { name: name('a'), fields: {} } }, { readTime: 't' }], [{ id: 'a', fields: {} }]],
    ['no fields at all', [{ document: { name: name('a') } }], [{ id: 'a', fields: {} }]],
    ['an error element', [{ error: { code: 403 } }], undefined],
    ['a document of another collection', [{ document: { name: 'projects/p/databases/(default)/documents/enrollments/a', fields: {} } }], undefined],
    ['fields that are a list', [{ document: { name: name('a'), fields: [] } }], undefined],
    ['an object in place of the list', { document: { name: name('a') } }, undefined],
  ])('course read: %s', (_, answer, expected) => {
    expect(documentsFromAnswer(answer)).toEqual(expected);
  });

  it.each([
    ['integers from text, doubles, nulls', { n: { integerValue: '42' }, d: { doubleValue: 1.5 }, z: { nullValue: null } }, { n: 42, d: 1.5, z: null }],
    ['nested maps and lists', { m: { mapValue: { fields: { l: { arrayValue: { values: [{ booleanValue: true }] } } } } }, e: { arrayValue: {} } }, { m: { l: [true] }, e: [] }],
    ['a time with a fraction', { t: { timestampValue: '2026-12-15T01:46:50.5Z' } }, { t: new Timestamp(Date.UTC(2026, 11, 15, 1, 46, 50) / 1000, 500_000_000) }],
    ['a time with an offset', { t: { timestampValue: '2026-12-15T01:46:50+00:00' } }, undefined],
    ['a kind not decoded here', { g: { geoPointValue: { latitude: 1, longitude: 2 } } }, undefined],
    ['a value of two kinds', { s: { stringValue: 'a', integerValue: '1' } }, undefined],
    ['an integer that is not one', { n: { integerValue: '1.5' } }, undefined],
  ])('field values: %s', async (_, fields, expected) => {
    // A time is the SDK's own Timestamp, loaded for the documents that hold one.
    expect((await decodeDocuments([{ id: 'a', fields }]))?.[0]?.data).toStrictEqual(expected);
  });

  it('keeps a field named __proto__ a field', async () => {
    const data = (await decodeDocuments([{ id: 'a', fields: JSON.parse('{"__proto__":{"stringValue":"x"}}') }]))?.[0]?.data;
    expect(data && Object.getPrototypeOf(data)).toBe(Object.prototype);
    expect(data && Object.keys(data)).toEqual(['__proto__']);
  });
});

describe('the gate with an early start', () => {
  it("uses the early answer for the account auth restores: the visitor is refused, the student let in, each with one check", async () => {
    for (const [email, enrolled] of [['visitor@tavrel.test', false], ['student@tavrel.test', true]] as const) {
      const user = await signInByMailedLink(email);
      const requests = watchRequests();
      beginEarlyStart();
      await handleAuthState(user);
      expect(requests.count('/getStudentAccess')).toBe(1);
      if (enrolled) expect([currentUser()?.uid, studentAccess()?.fullAccess]).toEqual([user.uid, true]);
      else expect([currentUser(), authError()]).toEqual([null, NOT_ENROLLED_MESSAGE]);
      vi.restoreAllMocks();
      await signOut(auth);
      await handleAuthState(null);
    }
  });

  it("never hands one account's early answer to another account", async () => {
    await signInByMailedLink('student@tavrel.test'); // stored: full access
    beginEarlyStart();
    const learner = await signInByMailedLink('learner@tavrel.test');
    const requests = watchRequests();
    await handleAuthState(learner);
    expect(requests.count('/getStudentAccess')).toBe(1); // asked again, for the learner
    expect(studentAccess()).toEqual({ enrolled: true, fullAccess: false, courseIds: ['python-live', 'web-basics'] });
  });

  it('asks the service again when the early check failed', async () => {
    const user = await signInByMailedLink('student@tavrel.test');
    let failed = false;
    const requests = watchRequests((url) => {
      if (!url.includes('/getStudentAccess') || failed) return undefined;
      failed = true;
      return new Response('{"error":{"status":"UNAVAILABLE"}}', { status: 503 });
    });
    beginEarlyStart();
    await handleAuthState(user);
    expect(requests.count('/getStudentAccess')).toBe(2);
    expect(currentUser()?.uid).toBe(user.uid);
  });
});

describe('the course list with an early start', () => {
  it("gives the SDK's courses from the early read, to its own account only", async () => {
    const user = await signInByMailedLink('student@tavrel.test');
    const expected = await getPublishedCourses();
    expect(expected.length).toBeGreaterThan(0);
    const requests = watchRequests();
    beginEarlyStart();
    await readPublishedCoursesEarly(user.uid);
    expect(await takePublishedCourses(user.uid)).toEqual(expected);
    expect(requests.count('documents:runQuery')).toBe(1);

    // The gate may let the account in before the list's read is started: the list takes the launch's read itself.
    beginEarlyStart();
    expect(await takePublishedCourses(user.uid)).toEqual(expected);
    await readPublishedCoursesEarly(user.uid);
    expect(requests.count('documents:runQuery')).toBe(2);

    beginEarlyStart();
    await readPublishedCoursesEarly('another-account');
    await takePublishedCourses('another-account');
    expect(requests.count('documents:runQuery')).toBe(4); // the early read, then the other account's own
  });
});

describe("the launch's course list, taken as it arrives", () => {
  it('is decoded before auth has restored, goes to the same account only, and is read again when it failed', async () => {
    const user = await signInByMailedLink('student@tavrel.test');
    const expected = await getPublishedCourses();
    let failNext = false;
    const requests = watchRequests((url) => {
      if (!url.includes('documents:runQuery') || !failNext) return undefined;
      failNext = false;
      return new Response('{"error":{"status":"UNAVAILABLE"}}', { status: 503 });
    });

    beginEarlyStart();
    expect(await takeLaunchCourses()).toEqual(expected);
    await readPublishedCoursesEarly(user.uid);
    expect(await takePublishedCourses(user.uid)).toEqual(expected);
    expect(requests.count('documents:runQuery')).toBe(1);

    // Auth restored the account and started its list's read first: that read is the launch's list, read once.
    beginEarlyStart();
    await readPublishedCoursesEarly(user.uid);
    expect(await takeLaunchCourses()).toEqual(expected);
    expect(await takePublishedCourses(user.uid)).toEqual(expected);
    expect(requests.count('documents:runQuery')).toBe(2);

    // Auth restoring another account: the launch's courses are not its, it reads its own.
    beginEarlyStart();
    expect(await takeLaunchCourses()).toEqual(expected);
    await readPublishedCoursesEarly('another-account');
    await takePublishedCourses('another-account');
    expect(requests.count('documents:runQuery')).toBe(4);

    // A launch read the service failed: nothing for the marks, and the list reads again.
    failNext = true;
    beginEarlyStart();
    expect(await takeLaunchCourses()).toBeUndefined();
    await readPublishedCoursesEarly(user.uid);
    expect(await takePublishedCourses(user.uid)).toEqual(expected);
    expect(requests.count('documents:runQuery')).toBe(6);
  });
});

describe('the progress with an early start', () => {
  it("gives the SDK's progress from the launch's read, with no second read", async () => {
    const user = await signInByMailedLink('student@tavrel.test');
    const courseIds = (await getPublishedCourses()).map((course) => course.id);
    await ensureProgress(user.uid, courseIds[0]);
    await markStepComplete(user.uid, courseIds[0], 'lesson-a', 'step-a');
    const expected = await readProgressSummaries(user.uid, courseIds);
    expect(expected.get(courseIds[0])?.started).toBe(true);

    const requests = watchRequests();
    beginEarlyStart(); // the read leaves at launch, before the lobby asks
    expect(requests.count(`/progress/${user.uid}:runQuery`)).toBe(1);
    expect(await readProgressSummaries(user.uid, courseIds)).toEqual(expected);
    expect(requests.count(`/progress/${user.uid}:runQuery`)).toBe(1);
    // Taken once: a later read asks the service.
    expect(await readProgressSummaries(user.uid, courseIds)).toEqual(expected);
    expect(requests.count(`/progress/${user.uid}:runQuery`)).toBe(2);
  });
});
