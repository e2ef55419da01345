// postQuestion with the page's own SDK client against the local cloud, read
// back the way the instructor reads them.
import { execFile } from 'node:child_process';
import path from 'node:path';
import { promisify } from 'node:util';
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { startFixtureCloud, type FixtureCloud } from '../support/fixture-cloud';
import { pageClientsFor } from '../support/page-clients';

type QuestionsModule = typeof import('../../modules/questions');

const localCloudDir = path.resolve(__dirname, '../../../local-cloud');
let cloud: FixtureCloud;
let questions: QuestionsModule;
let uid: string;

beforeAll(async () => {
  cloud = await startFixtureCloud({ documents: { 'courses/qc': { title: 'Q', status: 'published' } } });
  const backend = await pageClientsFor(cloud);
  uid = backend.auth.currentUser!.uid;
  questions = await import('../../modules/questions');
});

afterAll(async () => {
  await cloud?.stop();
});

afterEach(() => {
  vi.useRealTimers();
});

describe('postQuestion', () => {
  it('posts in order, with the server clock, under "unknown" kept as a lesson id', async () => {
    // The page's clock is far off; the record must carry the server's time.
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2001-01-01T00:00:00Z'));
    const before = Date.now();
    for (const text of ['Why does print need brackets?', 'What is a tuple?']) {
      await questions.postQuestion('qc', 'unknown', uid, 'student@tavrel.test', text);
    }
    await questions.postQuestion('qc', 'lesson-2', uid, 'Student', 'Third');
    vi.useRealTimers();

    const listed: any[] = await cloud.admin('/admin/questions?courseId=qc');
    const unknown = listed.filter((q) => q.lessonId === 'unknown');
    expect(unknown.map((q) => q.text)).toEqual(['Why does print need brackets?', 'What is a tuple?']);
    expect(unknown[0].key < unknown[1].key).toBe(true);
    for (const q of listed) {
      expect(q).toMatchObject({ uid, pinned: false, upvotes: 0 });
      expect(Math.abs(q.timestamp - Date.now())).toBeLessThan(60_000);
      expect(q.timestamp).toBeGreaterThan(before + 365 * 86_400_000);
    }
    expect(listed.find((q) => q.lessonId === 'lesson-2')).toMatchObject({ displayName: 'Student', text: 'Third' });

    // The instructor's command lists them.
    const { stdout } = await promisify(execFile)('npm', ['--prefix', localCloudDir, 'run', '--silent', 'instructor', '--', 'questions', 'qc'], {
      env: { ...process.env, TVR_CLOUD_PORT: String(cloud.port), TVR_CLOUD_DATA: cloud.dataDir },
    });
    const lines = stdout.trim().split('\n');
    expect(lines).toHaveLength(3);
    expect(lines[0]).toMatch(/ unknown · student@tavrel\.test: Why does print need brackets\?$/);
    expect(lines[1]).toMatch(/ unknown · student@tavrel\.test: What is a tuple\?$/);
  });

  it('fails with the back end refusal, or at once for an id that is no database key', async () => {
    await expect(questions.postQuestion('qc', 'l1', 'someone-else', 'Student', 'x')).rejects.toThrow(/permission/i);
    await expect(questions.postQuestion('qc', 'a/b', uid, 'Student', 'x')).rejects.toThrow('Cannot post a question');
    await expect(questions.postQuestion('', 'l1', uid, 'Student', 'x')).rejects.toThrow('Cannot post a question');
  });
});
