// The self-paced view's left column: the course's progress and the lesson plan.
import { Show } from 'solid-js';
import LessonPlanList from '../LessonPlanList';
import type { Lesson } from '../../modules/courses';
import type { CourseProgressSummary } from '../../modules/progress';

export interface PlanColumnProps {
  lessons: Lesson[] | undefined;
  summary: CourseProgressSummary;
  viewedLessonIndex: number;
  completedLessons: string[];
  /** Steps of the lesson on screen, and how many of them are done. */
  stepCount: number;
  stepsDone: number;
  onSelect: (index: number) => void;
}

export default function PlanColumn(props: PlanColumnProps) {
  return (
    <aside class="self-paced-plan">
      <section data-testid="progress-box" aria-labelledby="progress-heading" class="self-paced-progress">
        {/* One display, each figure saying what it counts, so a marked step never reads as a contradiction. */}
        <div class="self-paced-progress-top">
          <h2 id="progress-heading" class="self-paced-progress-heading">
            Course progress
          </h2>
          <span data-testid="course-percent" class="self-paced-percent">
            {props.summary.percent}%
          </span>
        </div>
        <div
          class="self-paced-progress-bar"
          role="progressbar"
          aria-label="Course progress"
          aria-valuenow={props.summary.percent}
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuetext={`${props.summary.lessonsCompleted} of ${props.summary.lessonCount} lessons complete`}
        >
          <div style={{ width: `${props.summary.percent}%` }} />
        </div>
        <div data-testid="course-progress" class="self-paced-course-line">
          {props.summary.lessonsCompleted} of {props.summary.lessonCount} {props.summary.lessonCount === 1 ? 'lesson' : 'lessons'} complete
        </div>
        <Show when={props.stepCount > 0}>
          <div data-testid="lesson-progress" class="self-paced-lesson-line">
            This lesson: {props.stepsDone} of {props.stepCount} {props.stepCount === 1 ? 'step' : 'steps'} done
          </div>
        </Show>
      </section>
      <LessonPlanList
        lessons={props.lessons}
        viewingLessonIndex={props.viewedLessonIndex}
        completedLessons={props.completedLessons}
        onSelect={props.onSelect}
        allUnlocked
      />
    </aside>
  );
}
