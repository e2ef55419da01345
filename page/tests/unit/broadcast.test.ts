import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { startFixtureCloud, type FixtureCloud } from '../support/fixture-cloud';
import { pageClientsFor } from '../support/page-clients';

type BroadcastModule = typeof import('../../modules/broadcast');
type LiveSession = import('../../modules/broadcast').LiveSession;

// Close to the real clock, so freezing the page clock near it does not upset the SDK's token timers.
const STARTED = Date.now() - 43_200_000;
const liveFields = { cursor: 'c.1.2.0', activeLessonId: 'l1', activeStepId: 's1', stream_id: 'video-1' };

const database = {
  sessions: {
    boundary: { live: true, started_at: STARTED, ...liveFields },
    'live-as-text': { live: 'true', started_at: STARTED, ...liveFields },
    'live-as-one': { live: 1, started_at: STARTED, ...liveFields },
    'start-as-text': { live: true, started_at: 'this morning', ...liveFields },
    ended: { live: false, started_at: STARTED, ...liveFields },
    'fields-malformed': { live: true, started_at: STARTED, cursor: 5, activeLessonId: { id: 'l1' }, stream_id: 7 },
  },
  broadcasts: {
    hy: {
      l1: { current: { action: 'layout', mode: 'lesson_view' } },
      'not-a-record': { current: 'layout' },
    },
  },
};

const documents = {
  'courses/hy': { title: 'Hybrid', status: 'published', mode: 'hybrid', lesson_order: ['l1'] },
  'courses/hy/lessons/l1': { title: 'One', steps: [{ step_id: 's1' }] },
};

let cloud: FixtureCloud;
let broadcast: BroadcastModule;

beforeAll(async () => {
  cloud = await startFixtureCloud({ documents, database });
  await pageClientsFor(cloud);
  broadcast = await import('../../modules/broadcast');
});

afterAll(async () => {
  await cloud?.stop();
});

afterEach(() => {
  vi.useRealTimers();
});

/** Collects what a subscription delivers; `next(n)` waits for the n-th value (it may have arrived already). */
function collectSessions(courseId: string) {
  const values: LiveSession[] = [];
  let waiting: (() => void) | null = null;
  const unsubscribe = broadcast.subscribeToSession(courseId, (session) => {
    values.push(session);
    waiting?.();
  });
  const next = async (count: number) => {
    while (values.length < count) await new Promise<void>((resolve) => (waiting = resolve));
    return values[count - 1];
  };
  return { values, next, unsubscribe };
}

async function firstSession(courseId: string): Promise<LiveSession> {
  const sessions = collectSessions(courseId);
  const session = await sessions.next(1);
  sessions.unsubscribe();
  return session;
}

const notLive = (started_at: unknown) => ({
  live: false,
  cursor: null,
  activeLessonId: null,
  activeStepId: null,
  started_at,
});

describe('subscribeToSession', () => {
  it('judges staleness by the page clock: exactly 720 minutes old is live, one millisecond more is not', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(STARTED + broadcast.SESSION_STALE_MS);
    expect(await firstSession('boundary')).toEqual({ live: true, started_at: STARTED, ...liveFields });

    vi.setSystemTime(STARTED + broadcast.SESSION_STALE_MS + 1);
    expect(await firstSession('boundary')).toEqual(notLive(STARTED));
  });

  it.each([
    ['live-as-text', notLive(STARTED)],
    ['live-as-one', notLive(STARTED)],
    // A start time that is not a number never makes a session stale.
    ['start-as-text', { live: true, started_at: 'this morning', ...liveFields }],
    // Not live: cursor and stream id dropped, start time passed on.
    ['ended', notLive(STARTED)],
    ['nobody-here', notLive(null)],
    ['fields-malformed', { live: true, started_at: STARTED, cursor: null, activeLessonId: null, activeStepId: null }],
  ])('%s', async (courseId, expected) => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(STARTED + 60_000);
    const session = await firstSession(courseId);
    expect(session).toEqual(expected);
    if (!session.live) expect('stream_id' in session).toBe(false);
  });

  it('follows the instructor going live and ending, until unsubscribed', async () => {
    const sessions = collectSessions('hy');
    expect(await sessions.next(1)).toEqual(notLive(null));

    const started = await cloud.admin('/admin/live', { courseId: 'hy', streamId: 'stream-9' });
    expect(await sessions.next(2)).toEqual({
      live: true,
      started_at: started.started_at,
      cursor: 'hy.0.0.0',
      activeLessonId: 'l1',
      activeStepId: 's1',
      stream_id: 'stream-9',
    });

    await cloud.admin('/admin/end', { courseId: 'hy' });
    expect(await sessions.next(3)).toEqual(notLive(started.started_at));

    sessions.unsubscribe();
    const delivered = sessions.values.length;
    await cloud.admin('/admin/live', { courseId: 'hy' });
    await firstSession('hy'); // the change has reached this page
    expect(sessions.values.length).toBe(delivered);
  });
});

describe('subscribeToBroadcast', () => {
  it('delivers present records only, and calls nothing when the node is removed', async () => {
    const records: unknown[] = [];
    const unsubscribe = broadcast.subscribeToBroadcast('hy', 'l1', (record) => records.push(record));
    const others: unknown[] = [];
    const unsubscribeOthers = broadcast.subscribeToBroadcast('hy', 'not-a-record', (record) => others.push(record));
    const markers: unknown[] = [];
    const unsubscribeMarkers = broadcast.subscribeToBroadcast('hy', 'l2', (record) => markers.push(record));

    // Going live (the test before) announced the first step with a slide record.
    await vi.waitFor(() => expect(records).toEqual([{ action: 'slide', cursor: 'hy.0.0.0', step_id: 's1' }]));
    const snippet = { action: 'code_snippet', code: 'git init', language: 'bash' };
    await cloud.admin('/admin/push', { courseId: 'hy', lessonId: 'l1', record: snippet });
    await vi.waitFor(() => expect(records).toHaveLength(2));
    expect(records[1]).toEqual(snippet);

    // The cloud comes back without l1's record; l2's new record shows the page has re-read both nodes.
    await cloud.restartWithDatabase({
      sessions: {},
      broadcasts: { hy: { l2: { current: { action: 'pause' } } } },
    });
    await vi.waitFor(() => expect(markers).toEqual([{ action: 'pause' }]), { timeout: 20000 });
    expect(records).toHaveLength(2);
    expect(others).toEqual([]);

    unsubscribe();
    unsubscribeOthers();
    unsubscribeMarkers();
  });
});
