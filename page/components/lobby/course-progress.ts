// The student's progress through each of the lobby's courses that can be
// taken at one's own pace, read once per list.
import { createEffect, on, type Accessor } from 'solid-js';
import { createStore, reconcile } from 'solid-js/store';
import { courseMode, type Course } from '../../modules/courses';
import type { ProgressSummary } from '../../modules/progress-summary';

const loadSummary = () => import('../../modules/progress-summary');

/** Whether the course has a self-paced side, whose progress its card shows. */
export function hasSelfPacedSide(course: Course): boolean {
  const mode = courseMode(course);
  return mode === 'self_paced' || mode === 'hybrid';
}

/**
 * Reads the progress of every course in `courses` with a self-paced side;
 * returns the summary of a course, undefined until its read has settled. A
 * failed read counts as not started: the card still opens the course.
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
      if (!account) return;
      for (const course of list) {
        if (!hasSelfPacedSide(course)) continue;
        const courseId = course.id;
        const settle = (summary: ProgressSummary) => {
          if (current === generation) setSummaries(courseId, summary);
        };
        loadSummary()
          .then(({ readProgressSummary }) => readProgressSummary(account, courseId))
          .then(settle, (error) => {
            console.error('Course progress read failed:', error);
            settle({ started: false, lessonsDone: 0, lessonCount: 0 });
          });
      }
    }),
  );

  return (courseId) => summaries[courseId];
}
