// The page's own SDK clients reach the local cloud through the fault proxy, as
// over a home network that stalls and drops: the connection watch, the
// session follower and the questions must come through.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
// @ts-expect-error: a plain ES module of the end-to-end helpers, shared with the benchmarks
import { startFaultProxy } from '../../../e2e/lib/faults/fault-proxy.mjs';
import { startFixtureCloud, type FixtureCloud } from '../support/fixture-cloud';
import { pageClientsFor } from '../support/page-clients';

// Node has no local storage; the browser's is a plain key-value store.
const stored = new Map<string, string>();
(globalThis as any).localStorage = {
  getItem: (key: string) => stored.get(key) ?? null,
  setItem: (key: string, value: string) => void stored.set(key, String(value)),
  removeItem: (key: string) => void stored.delete(key),
};

const COURSE = 'fc';
let cloud: FixtureCloud;
let proxy: Awaited<ReturnType<typeof startFaultProxy>>;
let uid: string;
let connection: typeof import('../../modules/connection');
let questions: typeof import('../../modules/questions');
const reconnecting: boolean[] = [];
let latestCursor: string | null = null;
let stopWatching: () => void;
let stopSession: () => void;

async function until(what: string, test: () => boolean, limitMs: number): Promise<number> {
  const start = Date.now();
  while (!test()) {
    if (Date.now() - start > limitMs) throw new Error(`${what}: not within ${limitMs} ms`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  return Date.now() - start;
}
const showsReconnecting = () => reconnecting.at(-1) === true;
const moveInstructor = (stepIndex: number) => cloud.admin('/admin/live', { courseId: COURSE, lessonIndex: 0, stepIndex });
const listedQuestions = async (): Promise<any[]> => cloud.admin(`/admin/questions?courseId=${COURSE}`);

beforeAll(async () => {
  proxy = await startFaultProxy({});
  cloud = await startFixtureCloud({
    documents: {
      [`courses/${COURSE}`]: { title: 'Faults', status: 'published' },
      [`courses/${COURSE}/lessons/l0`]: { title: 'L0', steps: [0, 1, 2, 3, 4].map((i) => ({ step_id: `s${i}`, title: `S${i}` })) },
    },
  }, 0, proxy.port);
  proxy.setTarget(cloud.port);
  await moveInstructor(0);
  const backend = await pageClientsFor({ ...cloud, origin: `http://127.0.0.1:${proxy.port}` });
  uid = backend.auth.currentUser!.uid;
  connection = await import('../../modules/connection');
  questions = await import('../../modules/questions');
  const { subscribeToSession } = await import('../../modules/broadcast');
  stopSession = subscribeToSession(COURSE, (session) => (latestCursor = session.cursor));
  stopWatching = connection.subscribeToConnection((value) => reconnecting.push(value));
  await until('first session value', () => latestCursor === `${COURSE}.0.0.0`, 20_000);
}, 90_000);

afterAll(async () => {
  stopWatching?.();
  stopSession?.();
  await proxy?.stop();
  await cloud?.stop();
});

describe('a class over a network that fails', () => {
  it('reports a stalled connection, then follows the instructor and delivers what was asked meanwhile', async () => {
    proxy.stall();
    await moveInstructor(1);
    const asked = questions.postQuestion(COURSE, 'l0', uid, 'Student', 'Asked during the stall');
    // The connection stays open and says nothing; the page must notice anyway.
    await until('"Reconnecting…" during a stall', showsReconnecting, 10_000);
    expect(JSON.parse(stored.get(questions.QUESTION_OUTBOX_KEY)!)).toHaveLength(1);
    await moveInstructor(2);

    proxy.resume();
    await until('the connection back', () => reconnecting.at(-1) === false, 60_000);
    await until('the latest instructor position', () => latestCursor === `${COURSE}.0.2.0`, 5_000);
    await asked;
    expect((await listedQuestions()).map((q) => q.text)).toEqual(['Asked during the stall']);
    expect(stored.has(questions.QUESTION_OUTBOX_KEY)).toBe(false);
  }, 120_000);

  it('reports a cut connection, and questions asked while cut off arrive once, in order', async () => {
    proxy.stall(); // the new connections the client opens get nowhere either
    proxy.cut();
    const asked = ['First while cut off', 'Second while cut off'].map((text) =>
      questions.postQuestion(COURSE, 'l0', uid, 'Student', text),
    );
    await until('"Reconnecting…" after a cut', showsReconnecting, 10_000);
    await moveInstructor(3);
    proxy.resume();
    await Promise.all(asked);
    await until('the latest instructor position', () => latestCursor === `${COURSE}.0.3.0`, 30_000);
    expect((await listedQuestions()).map((q) => q.text)).toEqual([
      'Asked during the stall',
      'First while cut off',
      'Second while cut off',
    ]);
  }, 120_000);

  it('sends what an earlier run left unsent, without adding one that arrived before it closed', async () => {
    const [delivered] = await listedQuestions();
    // As a run that closed before the back end answered leaves them: one that
    // did arrive, one that did not, and one of another account.
    const left = [
      { path: `questions/${COURSE}/${delivered.lessonId}/${delivered.key}`, uid, displayName: 'Student', text: delivered.text },
      { path: `questions/${COURSE}/l0/-Zzzzzzzzzzzzzzzzzzz`, uid, displayName: 'Student', text: 'Left by the last run' },
      { path: `questions/${COURSE}/l0/-Zzzzzzzzzzzzzzzzzzy`, uid: 'someone-else', displayName: 'Other', text: 'Not mine' },
    ];
    stored.set(questions.QUESTION_OUTBOX_KEY, JSON.stringify(left));
    await questions.resendPendingQuestions(uid);

    const texts = (await listedQuestions()).map((q) => q.text);
    expect(texts.filter((t) => t === delivered.text)).toHaveLength(1);
    expect(texts).toContain('Left by the last run');
    expect(texts).not.toContain('Not mine');
    expect(JSON.parse(stored.get(questions.QUESTION_OUTBOX_KEY)!).map((q: any) => q.uid)).toEqual(['someone-else']);
  }, 60_000);
});
