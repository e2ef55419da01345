// The lobby's live marks with the real SDK against a fixture cloud: a session
// listen the service refuses is made again, so a live course is marked once
// the connection has an account.
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { startFixtureCloud, type FixtureCloud } from '../support/fixture-cloud';
import { pageClientsFor } from '../support/page-clients';

const liveCourse = { title: 'Live', status: 'published', mode: 'live' };
const session = { live: true, started_at: Date.now() - 60_000, cursor: 'c.1.2.0', activeLessonId: 'l1', activeStepId: 's1', stream_id: 'video-1' };

let cloud: FixtureCloud;
let backend: Awaited<ReturnType<typeof pageClientsFor>>;

beforeAll(async () => {
  cloud = await startFixtureCloud({ documents: { 'courses/live': liveCourse }, database: { sessions: { live: session } } });
  backend = await pageClientsFor(cloud);
});

afterAll(async () => {
  await cloud?.stop();
});

describe('live tracking', () => {
  it('marks a live course whose first listen was refused for want of an account', async () => {
    const { signInWithCustomToken, signOut } = await import('firebase/auth');
    const { createRoot } = await import('solid-js');
    const { createLiveTracking } = await import('../../components/lobby/live-tracking');
    const { toCourse } = await import('../../modules/course-records');
    await signOut(backend.auth);

    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const course = toCourse('live', liveCourse);
    const [isLive, dispose] = createRoot((dispose) => [createLiveTracking(() => [course]), dispose] as const);
    try {
      await vi.waitFor(() => expect(errors.mock.calls.some(([text]) => String(text).startsWith('Session listener failed'))).toBe(true), {
        timeout: 20000,
      });
      expect(isLive('live')).toBe(false);

      await signInWithCustomToken(backend.auth, await cloud.customToken('student@tavrel.test'));
      await vi.waitFor(() => expect(isLive('live')).toBe(true), { timeout: 20000 });
    } finally {
      dispose();
      errors.mockRestore();
    }
  });
});
