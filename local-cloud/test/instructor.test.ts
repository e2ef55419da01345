import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import path from 'node:path';
import { promisify } from 'node:util';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { signInWithCustomToken } from 'firebase/auth';
import { onValue, push, ref, serverTimestamp } from 'firebase/database';
import { admin, connectClient, customTokenFor, startTestCloud, type Client, type TestCloud } from './support/cloud.ts';

const packageDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const run = promisify(execFile);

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

/** Runs the instructor command against the test's cloud, as `npm run instructor -- ...` would. */
async function instructor(...args: string[]) {
  try {
    const { stdout } = await run(process.execPath, ['--import', 'tsx', 'src/instructor-cli.ts', ...args], {
      cwd: packageDir,
      env: { ...process.env, TVR_CLOUD_PORT: String(cloud.port), TVR_CLOUD_DATA: cloud.dataDir },
    });
    return { code: 0, out: stdout };
  } catch (error: any) {
    return { code: error.code as number, out: `${error.stdout}${error.stderr}` };
  }
}

/** Values delivered to a page listener, with a wait for one that matches. */
function follow(pathName: string) {
  const values: any[] = [];
  const stop = onValue(ref(student.db, pathName), (s) => values.push(s.val()));
  return {
    values,
    stop,
    async until(test: (v: any) => boolean, ms = 8000) {
      const deadline = Date.now() + ms;
      while (!values.some(test)) {
        if (Date.now() > deadline) throw new Error(`nothing matched at ${pathName}: ${JSON.stringify(values).slice(0, 400)}`);
        await new Promise((r) => setTimeout(r, 25));
      }
      return values.find(test);
    },
  };
}

describe('instructor command', () => {
  test('live, move, push, questions and end drive the nodes the classroom follows', async () => {
    const session = follow('sessions/git-hybrid');
    const broadcast = follow('broadcasts/git-hybrid/git-init/current');

    assert.match((await instructor('live', 'git-hybrid')).out, /git-hybrid is live at git-hybrid\.0\.0\.0/);
    const first = await session.until((v) => v?.live === true);
    assert.match((await instructor('live', 'git-hybrid', '0', '2')).out, /live at git-hybrid\.0\.2\.0/);
    const moved = await session.until((v) => v?.cursor === 'git-hybrid.0.2.0');
    assert.equal(moved.activeStepId, 'git-commit');
    assert.equal(moved.started_at, first.started_at, 'moving keeps the start time');

    const record = { action: 'step_video', url: 'https://youtu.be/M7lc1UVf-VE', placement: 'overlay', title: 'Watch this' };
    assert.equal((await instructor('push', 'git-hybrid', 'git-init', JSON.stringify(record))).code, 0);
    assert.deepEqual(await broadcast.until((v) => v?.action === 'step_video'), record);

    await push(ref(student.db, 'questions/git-hybrid/git-init'), {
      uid: student.auth.currentUser!.uid,
      displayName: 'student@tavrel.test',
      text: 'What does -m mean?',
      timestamp: serverTimestamp(),
      pinned: false,
      upvotes: 0,
    });
    assert.match((await instructor('questions', 'git-hybrid')).out, /git-init · student@tavrel\.test: What does -m mean\?/);

    assert.equal((await instructor('end', 'git-hybrid')).code, 0);
    await session.until((v) => v?.live === false);
    session.stop();
    broadcast.stop();
  });

  test('moving the live position writes a slide with the new cursor after the session, so a closed step video stays closed', async () => {
    const order: string[] = [];
    const stops = [
      onValue(ref(student.db, 'sessions/git-hybrid'), (s) => order.push(`session ${s.val()?.cursor}`)),
      onValue(ref(student.db, 'broadcasts/git-hybrid/git-init/current'), (s) => order.push(`${s.val()?.action} ${s.val()?.cursor}`)),
    ];
    const broadcast = follow('broadcasts/git-hybrid/git-init/current');
    await instructor('live', 'git-hybrid');
    await broadcast.until((v) => v?.action === 'slide' && v.cursor === 'git-hybrid.0.0.0' && v.step_id === 'git-what');
    await instructor('push', 'git-hybrid', 'git-init', JSON.stringify({ action: 'step_video', url: 'aqz-KE-bpKQ', cursor: 'git-hybrid.0.0.1' }));
    await broadcast.until((v) => v?.action === 'step_video');

    await instructor('live', 'git-hybrid', '0', '1');
    await broadcast.until((v) => v?.action === 'slide' && v.cursor === 'git-hybrid.0.1.0' && v.step_id === 'git-init');
    assert.ok(order.indexOf('session git-hybrid.0.1.0') < order.indexOf('slide git-hybrid.0.1.0'), order.join(', '));

    // The same position again announces nothing.
    await instructor('push', 'git-hybrid', 'git-init', JSON.stringify({ action: 'pause' }));
    await instructor('live', 'git-hybrid', '0', '1');
    await new Promise((r) => setTimeout(r, 300));
    assert.equal(broadcast.values.at(-1).action, 'pause');

    await instructor('end', 'git-hybrid');
    for (const stop of [...stops, broadcast.stop]) stop();
  });

  test('mistakes get a message and a failing exit code, and change nothing', async () => {
    const cases: Array<[string[], RegExp]> = [
      [['live', 'no-such-course'], /No course no-such-course/],
      [['live', 'git-hybrid', '9', '0'], /no lesson 9/],
      [['live', 'git-hybrid', '1'], /usage/],
      [['push', 'git-hybrid', 'git-init', '{not json'], /must be JSON/],
      [['push', 'git-hybrid', 'git-init', '{"mode":"layout"}'], /text "action"/],
      [['frobnicate'], /unknown command/],
    ];
    for (const [args, message] of cases) {
      const result = await instructor(...args);
      assert.notEqual(result.code, 0, args.join(' '));
      assert.match(result.out, message, args.join(' '));
    }
  });

  test('the demo class goes live and plays the recorded lesson as broadcasts, moving the position', async () => {
    const session = follow('sessions/python-live');
    const broadcast = follow('broadcasts/python-live/hello-python/current');
    // At 30 times the recorded speed the 64-second lesson loops in about two seconds.
    assert.match((await instructor('demo', 'python-live', '--speed', '30')).out, /Demo class of python-live running/);
    await session.until((v) => v?.live === true && v.activeLessonId === 'hello-python');
    await broadcast.until((v) => v?.action === 'pause');
    await session.until((v) => v?.cursor === 'python-live.0.2.2' && v.activeStepId === 'hp-input');
    const kinds = broadcast.values.filter(Boolean).map((v) => v.action);
    for (const kind of ['layout', 'slide', 'step_video', 'code_snippet']) assert.ok(kinds.includes(kind), kind);
    assert.ok(broadcast.values.filter(Boolean).every((v) => !('offset_seconds' in v)));
    // It loops: the first record comes round again.
    const seen = broadcast.values.length;
    await broadcast.until((v) => v?.action === 'layout' && broadcast.values.indexOf(v) >= seen);

    await instructor('end', 'python-live');
    await session.until((v) => v?.live === false);
    const after = broadcast.values.length;
    await new Promise((r) => setTimeout(r, 500));
    assert.equal(broadcast.values.length, after, 'ending the session stops the demo class');
    session.stop();
    broadcast.stop();
  });
});

describe('admin API', () => {
  test('needs the admin token and refuses other web pages', async () => {
    const courses = `${cloud.url}/admin/courses`;
    assert.equal((await fetch(courses)).status, 401);
    assert.equal((await fetch(courses, { headers: { Authorization: 'Bearer wrong' } })).status, 401);
    const fromPage = await fetch(courses, {
      headers: { Authorization: `Bearer ${cloud.adminToken}`, Origin: 'http://127.0.0.1:4173' },
    });
    assert.equal(fromPage.status, 403);
    assert.equal(fromPage.headers.get('access-control-allow-origin'), null);
    const preflight = await fetch(courses, {
      method: 'OPTIONS',
      headers: { Origin: 'http://127.0.0.1:4173', 'Access-Control-Request-Method': 'POST' },
    });
    assert.equal(preflight.status, 403);
  });

  test('lists the requests web pages sent, preflights included, and no others', async () => {
    const callable = `${cloud.url}/demo-tavrel/us-central1/getStudentAccess`;
    const origin = 'app://localhost';
    await fetch(callable, { method: 'OPTIONS', headers: { Origin: origin, 'Access-Control-Request-Method': 'POST' } });
    await fetch(callable, { method: 'POST', headers: { Origin: origin, 'Content-Type': 'application/json' }, body: '{"data":{}}' });
    await fetch(`${cloud.url}/mailbox.json`);  // no Origin: not a page's
    const requests = (await admin(cloud, '/admin/requests')) as Array<{ n: number; method: string; path: string; origin: string }>;
    const [first, second] = requests.slice(-2);
    assert.deepEqual([first, second], [
      { n: first.n, method: 'OPTIONS', path: '/demo-tavrel/us-central1/getStudentAccess', origin },
      { n: first.n + 1, method: 'POST', path: '/demo-tavrel/us-central1/getStudentAccess', origin },
    ]);
  });

  test('counts the active listens by path, so a client that leaks them shows', async () => {
    const listeners = () => admin(cloud, '/admin/listeners');
    const before = await listeners();
    const session = follow('sessions/web-basics');
    await session.until(() => true);
    const during = await listeners();
    assert.equal(during.total, before.total + 1);
    assert.equal(during.byPath['/sessions/web-basics'], 1);
    session.stop();
    for (let i = 0; i < 100 && (await listeners()).total !== before.total; i++) await new Promise((r) => setTimeout(r, 25));
    assert.deepEqual(await listeners(), before);
  });

  test('the instructor web page is served', async () => {
    const response = await fetch(`${cloud.url}/instructor`);
    assert.equal(response.status, 200);
    assert.match(await response.text(), /Instructor console/);
  });
});
