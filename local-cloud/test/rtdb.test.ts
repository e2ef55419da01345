import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { after, before, describe, test } from 'node:test';
import { signInWithCustomToken, signOut } from 'firebase/auth';
import { get, onValue, push, ref, remove, serverTimestamp, set, update } from 'firebase/database';
import WebSocket from 'ws';
import { admin, connectClient, customTokenFor, startTestCloud, type Client, type TestCloud } from './support/cloud.ts';

let cloud: TestCloud;
let student: Client;
before(async () => {
  cloud = await startTestCloud();
  student = connectClient(cloud);
  await signInWithCustomToken(student.auth, await customTokenFor(cloud, { email: 'student@tavrel.test' }));
});
after(async () => {
  await student.close();
  await cloud.stop();
});

/** Collects a listener's values; `next` waits for the value matching a test. */
function watch(client: Client, path: string) {
  const values: unknown[] = [];
  const waiters: Array<{ test: (v: unknown) => boolean; resolve: (v: unknown) => void }> = [];
  let cancelled: Error | null = null;
  const stop = onValue(
    ref(client.db, path),
    (snapshot) => {
      values.push(snapshot.val());
      for (const w of [...waiters]) if (w.test(snapshot.val())) waiters.splice(waiters.indexOf(w), 1) && w.resolve(snapshot.val());
    },
    (error) => (cancelled = error),
  );
  return {
    values,
    stop,
    cancelled: () => cancelled,
    next(test: (v: any) => boolean, ms = 5000): Promise<any> {
      const seen = values.find(test);
      if (seen !== undefined) return Promise.resolve(seen);
      return new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error(`no matching value at ${path}; saw ${JSON.stringify(values)}`)), ms);
        waiters.push({ test, resolve: (v) => (clearTimeout(timer), resolve(v)) });
      });
    },
  };
}

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

async function rejectsDenied(promise: PromiseLike<unknown>) {
  await assert.rejects(Promise.resolve(promise), /permission/i);
}

describe('relay node', () => {
  test('set, get, listen and remove before sign-in', async () => {
    const anonymous = connectClient(cloud);
    try {
      const path = `auth_callbacks/${randomUUID()}`;
      const watcher = watch(anonymous, path);
      await watcher.next((v) => v === null);
      await set(ref(anonymous.db, path), { status: 'pending' });
      assert.deepEqual((await get(ref(anonymous.db, path))).val(), { status: 'pending' });
      await sleep(100);
      assert.deepEqual(watcher.values, [null, { status: 'pending' }]);
      await remove(ref(anonymous.db, path));
      await watcher.next((v) => v === null && watcher.values.length === 3);
      watcher.stop();
    } finally {
      await anonymous.close();
    }
  });

  test('a page may only create it as pending or remove it', async () => {
    const path = `auth_callbacks/${randomUUID()}`;
    await rejectsDenied(set(ref(student.db, path), { status: 'complete', token: 'made-up' }));
    await rejectsDenied(update(ref(student.db, path), { status: 'complete' }));
    await rejectsDenied(get(ref(student.db, 'auth_callbacks')));
  });
});

describe('live-class nodes', () => {
  test('the session and broadcast nodes follow the instructor tools, and refuse page writes', async () => {
    const session = watch(student, 'sessions/python-live');
    await session.next((v) => v === null);
    const before = Date.now();
    await admin(cloud, '/admin/live', { courseId: 'python-live', lessonIndex: 0, stepIndex: 1 });
    const live = await session.next((v) => v?.live === true);
    assert.equal(live.cursor, 'python-live.0.1.0');
    assert.equal(live.activeLessonId, 'hello-python');
    assert.equal(live.activeStepId, 'hp-print');
    assert.equal(typeof live.stream_id, 'string');
    assert.ok(live.started_at >= before && live.started_at <= Date.now());

    const broadcast = watch(student, 'broadcasts/python-live/hello-python/current');
    // Going live announced the step with a slide record.
    assert.deepEqual(await broadcast.next((v) => v !== null), { action: 'slide', cursor: 'python-live.0.1.0', step_id: 'hp-print' });
    const code = 'x = 1\n'.repeat(8000); // 48 000 characters: several WebSocket frames
    const record = { action: 'code_snippet', code, language: 'python', cursor: 'python-live.0.1.1' };
    await admin(cloud, '/admin/push', { courseId: 'python-live', lessonId: 'hello-python', record });
    assert.deepEqual(await broadcast.next((v) => v?.action === 'code_snippet'), record);

    await admin(cloud, '/admin/end', { courseId: 'python-live' });
    const ended = await session.next((v) => v?.live === false);
    assert.equal(ended.started_at, live.started_at);

    await rejectsDenied(set(ref(student.db, 'sessions/python-live'), { live: true }));
    await rejectsDenied(set(ref(student.db, 'broadcasts/python-live/hello-python/current'), { action: 'layout' }));
    session.stop();
    broadcast.stop();
  });

  test('signing out revokes listens that need an account', async () => {
    const client = connectClient(cloud);
    try {
      await signInWithCustomToken(client.auth, await customTokenFor(cloud, { email: 'learner@tavrel.test' }));
      const session = watch(client, 'sessions/git-hybrid');
      await session.next((v) => v === null);
      await signOut(client.auth);
      for (let i = 0; i < 50 && !session.cancelled(); i++) await sleep(20);
      assert.match(String(session.cancelled()), /permission/i);
      await rejectsDenied(get(ref(client.db, 'sessions/git-hybrid')));
    } finally {
      await client.close();
    }
  });
});

describe('student questions', () => {
  test('pushed questions get time-ordered keys and the server clock; the instructor reads them', async () => {
    const uid = student.auth.currentUser!.uid;
    const list = ref(student.db, 'questions/git-hybrid/git-init');
    const question = (text: string) => ({ uid, displayName: 'student@tavrel.test', text, timestamp: serverTimestamp(), pinned: false, upvotes: 0 });
    const first = await push(list, question('Why does git init make a folder?'));
    const long = 'Why? '.repeat(9000); // 45 000 characters from the client
    const second = await push(list, question(long));
    assert.ok(first.key! < second.key!);

    const questions = await admin(cloud, '/admin/questions?courseId=git-hybrid');
    assert.deepEqual(
      questions.map((q: any) => q.key),
      [first.key, second.key],
    );
    assert.equal(questions[1].text, long);
    for (const q of questions) assert.ok(Math.abs(q.timestamp - Date.now()) < 10_000 && Number.isInteger(q.timestamp));
    assert.equal(questions[0].displayName, 'student@tavrel.test');
  });

  test('questions are written by signed-in accounts under their own uid, and are not readable', async () => {
    const anonymous = connectClient(cloud);
    try {
      const record = { uid: 'anon', displayName: 'Student', text: 'hi', timestamp: serverTimestamp(), pinned: false, upvotes: 0 };
      await rejectsDenied(push(ref(anonymous.db, 'questions/git-hybrid/unknown'), record));
      await rejectsDenied(push(ref(student.db, 'questions/git-hybrid/unknown'), { ...record, uid: 'someone-else' }));
      await push(ref(student.db, 'questions/git-hybrid/unknown'), { ...record, uid: student.auth.currentUser!.uid });
      await rejectsDenied(get(ref(student.db, 'questions/git-hybrid')));
    } finally {
      await anonymous.close();
    }
  });
});

describe('wire protocol', () => {
  /** A bare protocol client: the SDK hides frame order, which is what these tests pin. */
  async function rawClient() {
    const ws = new WebSocket(`ws://127.0.0.1:${cloud.port}/.ws?v=5&ns=demo-tavrel-default-rtdb`);
    const frames: string[] = [];
    let wake = () => {};
    ws.on('message', (data) => {
      frames.push(data.toString());
      wake();
    });
    await new Promise((resolve, reject) => ws.once('open', resolve).once('error', reject));
    const until = async (test: () => boolean) => {
      const deadline = Date.now() + 5000;
      while (!test()) {
        if (Date.now() > deadline) throw new Error(`timed out; frames: ${frames.join(' | ').slice(0, 500)}`);
        await new Promise<void>((r) => ((wake = r), setTimeout(r, 50)));
      }
    };
    return { ws, frames, until, send: (m: unknown) => ws.send(typeof m === 'string' ? m : JSON.stringify(m)) };
  }

  test('a write reaches listeners, the writer included, before its ack', async () => {
    const client = await rawClient();
    try {
      await client.until(() => client.frames.length >= 1);
      assert.equal(JSON.parse(client.frames[0]).d.t, 'h');
      const path = `/auth_callbacks/${randomUUID()}`;
      client.send({ t: 'd', d: { r: 1, a: 'q', b: { p: path, h: '' } } });
      await client.until(() => client.frames.some((f) => f.includes('"r":1')));
      client.send({ t: 'd', d: { r: 2, a: 'p', b: { p: path, d: { status: 'pending' } } } });
      await client.until(() => client.frames.some((f) => f.includes('"r":2')));
      const order = client.frames.slice(1).map((f) => JSON.parse(f).d);
      assert.deepEqual(order, [
        { a: 'd', b: { p: path.slice(1), d: null } },
        { r: 1, b: { s: 'ok', d: {} } },
        { a: 'd', b: { p: path.slice(1), d: { status: 'pending' } } },
        { r: 2, b: { s: 'ok', d: '' } },
      ]);
    } finally {
      client.ws.close();
    }
  });

  test('answers pings, ignores keepalives, and splits and joins long messages', async () => {
    const client = await rawClient();
    try {
      client.send('0');
      client.send({ t: 'c', d: { t: 'p', d: {} } });
      await client.until(() => client.frames.includes('{"t":"c","d":{"t":"o","d":null}}'));
      const token = await customTokenFor(cloud, { email: 'student@tavrel.test' });
      const signIn = await fetch(`${cloud.url}/identitytoolkit.googleapis.com/v1/accounts:signInWithCustomToken?key=demo-api-key`, {
        method: 'POST',
        body: JSON.stringify({ token, returnSecureToken: true }),
      });
      const { idToken } = await signIn.json();
      const auth = JSON.stringify({ t: 'd', d: { r: 1, a: 'auth', b: { cred: idToken } } });
      // The client may split any message: a part count, then the parts.
      client.send('2');
      client.send(auth.slice(0, 10));
      client.send(auth.slice(10));
      await client.until(() => client.frames.some((f) => f.includes('"r":1')));
      assert.match(client.frames.find((f) => f.includes('"r":1'))!, /"s":"ok"/);
      const record = { action: 'code_snippet', code: 'y'.repeat(40000) };
      await admin(cloud, '/admin/push', { courseId: 'web-basics', lessonId: 'css-intro', record });
      client.send({ t: 'd', d: { r: 2, a: 'g', b: { p: '/broadcasts/web-basics/css-intro/current', q: {} } } });
      // The part count comes first; the answer is whole once that many parts follow it.
      const countIndex = () => client.frames.findIndex((f) => /^\d{1,6}$/.test(f));
      await client.until(() => countIndex() >= 0 && client.frames.length >= countIndex() + 1 + Number(client.frames[countIndex()]));
      const countAt = countIndex();
      const count = Number(client.frames[countAt]);
      assert.ok(count >= 3);
      const parts = client.frames.slice(countAt + 1, countAt + 1 + count);
      assert.ok(parts.every((p) => p.length <= 16384));
      assert.deepEqual(JSON.parse(parts.join('')).d, { r: 2, b: { s: 'ok', d: record } });
    } finally {
      client.ws.close();
    }
  });
});
