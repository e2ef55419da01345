// The student's progress through each of the lobby's courses that can be
// taken at one's own pace, read once per list.
import { createResource, type Accessor } from 'solid-js';
import { courseMode, type Course } from '../../modules/courses';
import { readProgressSummaries, type ProgressSummary } from '../../modules/progress-summary';

const NOT_STARTED: ProgressSummary = { started: false, lessonsDone: 0, lessonCount: 0 };

/** Whether the course has a self-paced side, whose progress its card shows. */
export function hasSelfPacedSide(course: Course): boolean {
  const mode = courseMode(course);
  return mode === 'self_paced' || mode === 'hybrid';
}

/**
 * Reads the progress of every course in `courses` with a self-paced side, in
 * one read of the student's records; returns the summary of a course,
 * undefined until the read has settled. A failed read counts as not started:
 * the card still opens the course.
 */
export function createCourseProgress(
  courses: Accessor<readonly Course[]>,
  uid: Accessor<string | undefined>,
): (courseId: string) => ProgressSummary | undefined {
  // Read again whenever the list or the account changes; a read the next one
  // overtook is dropped, and until the latest has settled every course is unknown.
  const [summaries] = createResource(
    () => ({ list: courses(), account: uid() }),
    ({ list, account }): Record<string, ProgressSummary> | Promise<Record<string, ProgressSummary>> => {
      const courseIds = list.filter(hasSelfPacedSide).map((course) => course.id);
      if (!account || courseIds.length === 0) return {};
      return readProgressSummaries(account, courseIds).then(Object.fromEntries, (error) => {
        console.error('Course progress read failed:', error);
        return Object.fromEntries(courseIds.map((id) => [id, NOT_STARTED]));
      });
    },
  );

  // The state first: reading a resource that is still loading would suspend the screen.
  return (courseId) => (summaries.state === 'ready' ? summaries()?.[courseId] : undefined);
}
