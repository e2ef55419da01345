// The student's progress through each of the lobby's courses that can be
// taken at one's own pace, read once per list.
import { createEffect, on, type Accessor } from 'solid-js';
import { createStore, reconcile } from 'solid-js/store';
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
  const [summaries, setSummaries] = createStore<Record<string, ProgressSummary>>({});
  let generation = 0;

  createEffect(
    on([courses, uid], ([list, account]) => {
      const current = ++generation;
      setSummaries(reconcile({}));
      const courseIds = list.filter(hasSelfPacedSide).map((course) => course.id);
      if (!account || courseIds.length === 0) return;
      const settle = (read: Map<string, ProgressSummary>) => {
        if (current === generation) setSummaries(reconcile(Object.fromEntries(read)));
      };
      readProgressSummaries(account, courseIds).then(settle, (error) => {
        console.error('Course progress read failed:', error);
        settle(new Map(courseIds.map((id) => [id, NOT_STARTED])));
      });
    }),
  );

  return (courseId) => summaries[courseId];
}
