// Course material and session nodes for the lobby's browser tests and benchmark.
import type { FixtureData } from '../support/fixture-cloud';

const HOUR_MS = 3_600_000;

const oneLesson = (courseId: string) => ({
  [`courses/${courseId}/lessons/l1`]: {
    title: 'First lesson',
    steps: [{ step_id: 's1', type: 'watch', title: 'Watch', instructions: 'Watch.' }],
  },
});

export const enrollments = {
  'enrollments/student@tavrel.test': { enrolled: true, fullAccess: true },
  'enrollments/learner@tavrel.test': {
    enrolled: true,
    fullAccess: false,
    courseIds: ['hybrid', 'paced', 'no-such-course', 'draft'],
  },
  // Enrolled, but no course is open to the account.
  'enrollments/newcomer@tavrel.test': { enrolled: true, fullAccess: false },
};

/** Every mode and a few malformed courses; ids sort in the order the lobby lists them. */
export function lobbyFixture(now = Date.now()): FixtureData {
  return {
    documents: {
      ...enrollments,
      'courses/draft': { title: 'Rust (coming soon)', mode: 'live', status: 'draft' },
      'courses/hybrid': {
        title: 'Git Together',
        description: 'Hybrid: live sessions with recordings to catch up on.',
        mode: 'hybrid',
        status: 'published',
        lesson_order: ['l1'],
      },
      ...oneLesson('hybrid'),
      'courses/live': {
        title: 'Python from Zero',
        description: 'A live beginner class: first programs, variables and loops, and a summary long enough to be cut off at the end of the card.',
        mode: 'live',
        status: 'published',
      },
      ...oneLesson('live'),
      'courses/malformed': { title: 42, description: ['x'], mode: 7, status: 'published', lesson_order: 'l1' },
      'courses/no-mode': { title: 'The Shell, Briefly', description: 'An older course without a mode.', status: 'published' },
      'courses/odd-mode': { title: 'Workshop', description: 'A mode the lobby does not know.', mode: 'workshop', status: 'published' },
      'courses/paced': {
        title: 'Web Basics',
        description: 'At your own pace.',
        mode: 'self_paced',
        status: 'published',
        lesson_order: ['l1', 'l2', 'l3'],
      },
      ...oneLesson('paced'),
      'courses/paced/lessons/l2': { title: 'Second lesson', steps: [] },
      'courses/paced/lessons/l3': { title: 'Third lesson', steps: [] },
      'courses/stale': { title: 'Forgotten Session', description: 'Went live yesterday and never ended.', mode: 'live', status: 'published' },
    },
    database: {
      sessions: {
        // Live, but started 13 hours ago: left behind.
        stale: { live: true, started_at: now - 13 * HOUR_MS, cursor: 'stale.0.0.0', activeLessonId: 'l1' },
      },
    },
  };
}

/** `count` published live courses, for the benchmark. */
export function manyCoursesFixture(count: number): FixtureData {
  const documents: FixtureData['documents'] = { ...enrollments };
  for (let i = 0; i < count; i++) {
    const id = `course-${String(i).padStart(3, '0')}`;
    const mode = ['live', 'hybrid', 'self_paced'][i % 3];
    documents[`courses/${id}`] = { title: `Course ${i + 1}`, description: `Course number ${i + 1}.`, mode, status: 'published' };
  }
  return { documents };
}
