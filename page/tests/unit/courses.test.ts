import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { startFixtureCloud, type FixtureCloud } from '../support/fixture-cloud';
import { pageClientsFor } from '../support/page-clients';

type CoursesModule = typeof import('../../modules/courses');

// Lessons a, b, c under a course; documents come back in id order.
const threeLessons = (courseId: string) => ({
  [`courses/${courseId}/lessons/a`]: { title: 'A' },
  [`courses/${courseId}/lessons/b`]: { title: 'B' },
  [`courses/${courseId}/lessons/c`]: { title: 'C' },
});

const documents = {
  'courses/reordered': { title: 'Reordered', status: 'published', mode: 'live', lesson_order: ['b', 'a'] },
  ...threeLessons('reordered'),
  'courses/missing-id': { status: 'published', lesson_order: ['gone', 'c'] },
  ...threeLessons('missing-id'),
  'courses/repeated-id': { status: 'published', lesson_order: ['c', 'a', 'c'] },
  ...threeLessons('repeated-id'),
  // Lessons whose course document does not exist.
  ...threeLessons('no-course'),
  'courses/order-not-a-list': { status: 'published', lesson_order: 'b,a' },
  ...threeLessons('order-not-a-list'),
  'courses/draft': { title: 'Draft', status: 'draft' },
  'courses/no-status': { title: 'No status' },
  'courses/capitalised': { title: 'Capitalised', status: 'Published' },
  'courses/malformed': { status: 'published', title: 42, mode: 7, description: ['x'], extra: 'kept' },
  'courses/lessons-malformed': { status: 'draft' },
  'courses/lessons-malformed/lessons/l1': { title: 'Steps as text', steps: 'watch, then type' },
  'courses/lessons-malformed/lessons/l2': {
    title: 9,
    steps: [{ step_id: 's1', title: 'Good', video: { url: 'v.mp4', placement: 'full' } }, 5, null, { step_id: 2, video: 'v' }],
  },
  // Read order e1..e6.
  'courses/reordered/lessons/a/timeline/e1': { offset_seconds: 10, action: 'first-at-10' },
  'courses/reordered/lessons/a/timeline/e2': { offset_seconds: 2, action: 'at-2' },
  'courses/reordered/lessons/a/timeline/e3': { offset_seconds: 10, action: 'second-at-10' },
  'courses/reordered/lessons/a/timeline/e4': { action: 'no-offset' },
  'courses/reordered/lessons/a/timeline/e5': { offset_seconds: '1', action: 'text-offset' },
  'courses/reordered/lessons/a/timeline/e6': { offset_seconds: 0, action: 'at-0' },
};

let cloud: FixtureCloud;
let courses: CoursesModule;

beforeAll(async () => {
  cloud = await startFixtureCloud({ documents });
  await pageClientsFor(cloud);
  courses = await import('../../modules/courses');
});

afterAll(async () => {
  await cloud?.stop();
});

describe('getPublishedCourses', () => {
  it('lists exactly the courses whose status is "published", as fields plus id', async () => {
    const list = await courses.getPublishedCourses();
    expect(list.map((course) => course.id)).toEqual([
      'malformed',
      'missing-id',
      'order-not-a-list',
      'reordered',
      'repeated-id',
    ]);
    expect(list.find((course) => course.id === 'reordered')).toEqual({
      id: 'reordered',
      title: 'Reordered',
      status: 'published',
      mode: 'live',
      lesson_order: ['b', 'a'],
    });
  });

  it('treats fields of the wrong kind as absent', async () => {
    const malformed = (await courses.getPublishedCourses()).find((course) => course.id === 'malformed')!;
    expect(malformed).toEqual({ id: 'malformed', status: 'published', extra: 'kept' });
    expect(courses.courseMode(malformed)).toBe('live');
  });
});

describe('takePublishedCourses', () => {
  const published = ['malformed', 'missing-id', 'order-not-a-list', 'reordered', 'repeated-id'];
  const ids = (list: { id: string }[]) => list.map((course) => course.id);

  // With the service stopped, only an early read already answered can give a list.
  it('hands an early read to its own account once; any other take reads anew', async () => {
    await courses.readPublishedCoursesEarly('student-a');
    await cloud.stopServing();
    try {
      await expect(courses.takePublishedCourses('student-b')).rejects.toThrow();
      await expect(courses.takePublishedCourses('student-a')).rejects.toThrow(); // the other take used it up
      await cloud.serveAgain();
      await courses.readPublishedCoursesEarly('student-a');
      await courses.readPublishedCoursesEarly('student-b'); // the latest account's read replaces the earlier
      await cloud.stopServing();
      await expect(courses.takePublishedCourses('student-a')).rejects.toThrow();
    } finally {
      await cloud.serveAgain();
    }
    await courses.readPublishedCoursesEarly('student-a');
    await cloud.stopServing();
    try {
      expect(ids(await courses.takePublishedCourses('student-a'))).toEqual(published);
      await expect(courses.takePublishedCourses('student-a')).rejects.toThrow();
    } finally {
      await cloud.serveAgain();
    }
  });

  it('reads again when the early read failed or is too old', async () => {
    await cloud.stopServing();
    await courses.readPublishedCoursesEarly('student-a');
    await cloud.serveAgain();
    expect(ids(await courses.takePublishedCourses('student-a'))).toEqual(published);

    await courses.readPublishedCoursesEarly('student-a');
    vi.spyOn(Date, 'now').mockReturnValue(Date.now() + 60_000);
    await cloud.stopServing();
    try {
      await expect(courses.takePublishedCourses('student-a')).rejects.toThrow();
    } finally {
      vi.restoreAllMocks();
      await cloud.serveAgain();
    }
  });
});

describe('getCourse', () => {
  it('gives the course, or null when there is no such document', async () => {
    expect(await courses.getCourse('reordered')).toMatchObject({ id: 'reordered', title: 'Reordered' });
    expect(await courses.getCourse('no-course')).toBeNull();
    // An id that would reach a lesson document names no course.
    expect(await courses.getCourse('reordered/lessons/a')).toBeNull();
  });
});

describe('getLessons', () => {
  it.each([
    ['reordered', ['b', 'a', 'c']],
    ['missing-id', ['c', 'a', 'b']],
    ['repeated-id', ['c', 'a', 'b']],
    ['no-course', ['a', 'b', 'c']],
    ['order-not-a-list', ['a', 'b', 'c']],
    ['nothing-here', []],
  ])('orders the lessons of %s as %j', async (courseId, expected) => {
    const lessons = await courses.getLessons(courseId);
    expect(lessons.map((lesson) => lesson.id)).toEqual(expected);
  });

  it('keeps lesson fields and drops steps and fields that are malformed', async () => {
    const [asText, mixed] = await courses.getLessons('lessons-malformed');
    expect(asText).toEqual({ id: 'l1', title: 'Steps as text' });
    expect(mixed).toEqual({
      id: 'l2',
      steps: [{ step_id: 's1', title: 'Good', video: { url: 'v.mp4', placement: 'full' } }, {}],
    });
  });
});

describe('getTimeline', () => {
  it('sorts by offset, keeps read order for equal offsets, and puts entries without a numeric offset last', async () => {
    const timeline = await courses.getTimeline('reordered', 'a');
    expect(timeline.map((entry) => entry.action)).toEqual([
      'at-0',
      'at-2',
      'first-at-10',
      'second-at-10',
      'no-offset',
      'text-offset',
    ]);
    // Fields only: no document ids.
    expect(timeline[0]).toEqual({ offset_seconds: 0, action: 'at-0' });
  });

  it('gives an empty list for a lesson without a recording', async () => {
    expect(await courses.getTimeline('reordered', 'b')).toEqual([]);
  });
});
