// Under the step guide once every step of the lesson on screen is marked: the
// way on, to the next lesson still open or back to the course list.
import { Show } from 'solid-js';
import ArrowRight from 'lucide-solid/icons/arrow-right';
import CircleCheckBig from 'lucide-solid/icons/circle-check-big';
import type { Lesson } from '../../modules/courses';

export interface LessonFinishedProps {
  lessonTitle: string | undefined;
  /** The lesson "Continue" opens; none when every lesson is done. */
  next: { index: number; lesson: Lesson } | null;
  onContinue: (index: number) => void;
  onBackToCourses: () => void;
  ref?: (box: HTMLDivElement) => void;
}

export default function LessonFinished(props: LessonFinishedProps) {
  return (
    <div ref={props.ref} data-testid="lesson-finished" class="self-paced-finished">
      <div class="self-paced-finished-title">
        <CircleCheckBig size={16} color="var(--color-teal)" />
        Lesson complete
      </div>
      <Show
        when={props.next}
        fallback={
          <>
            <div class="self-paced-finished-text">You have finished every lesson of this course.</div>
            <button type="button" class="focus-ring self-paced-continue" onClick={() => props.onBackToCourses()}>
              Back to courses
            </button>
          </>
        }
      >
        {(next) => (
          <>
            <div class="self-paced-finished-text">You finished “{props.lessonTitle ?? 'this lesson'}”.</div>
            <button type="button" class="focus-ring self-paced-continue" onClick={() => props.onContinue(next().index)}>
              Continue: {next().lesson.title || `Lesson ${next().index + 1}`}
              <ArrowRight size={14} aria-hidden="true" />
            </button>
          </>
        )}
      </Show>
    </div>
  );
}
