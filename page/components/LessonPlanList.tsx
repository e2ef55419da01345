// The course's lessons on the left of both lesson screens ("Lesson Plan").
import { For, Show } from 'solid-js';
import BookOpen from 'lucide-solid/icons/book-open';
import Check from 'lucide-solid/icons/check';
import ChevronRight from 'lucide-solid/icons/chevron-right';
import type { Lesson } from '../modules/courses';

export interface LessonPlanListProps {
  /** In course order; undefined (or null) while they load. */
  lessons: Lesson[] | null | undefined;
  viewingLessonIndex: number;
  onSelect: (index: number) => void;
  allUnlocked?: boolean;
  maxSeenLessonIndex?: number;
  instructorLessonIndex?: number;
  completedLessons?: readonly string[];
  zoom?: number;
  /** Marks the instructor's lesson with a "LIVE" tag rather than the small chevron. */
  liveMarker?: boolean;
}

/** A lesson is open when all are, else up to the furthest one seen, else always. */
export function isLessonOpen(index: number, allUnlocked?: boolean, maxSeenLessonIndex?: number): boolean {
  if (allUnlocked === true) return true;
  if (maxSeenLessonIndex !== undefined && maxSeenLessonIndex !== null) return index <= maxSeenLessonIndex;
  return true;
}

export default function LessonPlanList(props: LessonPlanListProps) {
  return (
    <div data-testid="lesson-plan" style={{ zoom: props.zoom ?? 1 }}>
      <div style={{ display: 'flex', 'align-items': 'center', gap: '6px', 'margin-bottom': '10px' }}>
        <BookOpen size={12} color="var(--color-teal)" />
        <span
          style={{
            'font-size': '11px',
            'font-weight': 600,
            'text-transform': 'uppercase',
            'letter-spacing': '0.05em',
            color: 'var(--color-fg-muted)',
          }}
        >
          Lesson Plan
        </span>
      </div>
      <Show
        when={props.lessons}
        fallback={
          <div data-testid="lesson-plan-loading" role="status" aria-busy="true" aria-label="Loading the lessons" style={{ display: 'flex', 'flex-direction': 'column', gap: '6px' }}>
            <div class="skeleton" style={{ height: '34px' }} />
            <div class="skeleton" style={{ height: '34px' }} />
            <div class="skeleton" style={{ height: '34px' }} />
          </div>
        }
      >
        {(lessons) => (
          <div style={{ display: 'flex', 'flex-direction': 'column', gap: '2px' }}>
            <For each={lessons()}>
              {(lesson, index) => {
                const viewed = () => index() === props.viewingLessonIndex;
                const open = () => isLessonOpen(index(), props.allUnlocked, props.maxSeenLessonIndex);
                return (
                  <button
                    type="button"
                    class="lesson-row focus-ring"
                    data-lesson-id={lesson.id}
                    data-viewed={viewed() ? '' : undefined}
                    disabled={!open()}
                    aria-current={viewed() ? 'true' : undefined}
                    onClick={() => props.onSelect(index())}
                  >
                    <Show when={index() === props.instructorLessonIndex}>
                      <Show
                        when={props.liveMarker}
                        fallback={<ChevronRight size={12} color="var(--color-teal)" style={{ 'flex-shrink': 0 }} aria-label="Instructor is here" />}
                      >
                        <span class="live-marker" data-testid="live-lesson-marker">
                          LIVE
                        </span>
                      </Show>
                    </Show>
                    <Show when={props.completedLessons?.includes(lesson.id)}>
                      <Check size={12} color="var(--color-teal)" style={{ 'flex-shrink': 0 }} aria-label="Completed" />
                    </Show>
                    <span class="lesson-row-title">
                      {lesson.title ?? ''}
                    </span>
                  </button>
                );
              }}
            </For>
          </div>
        )}
      </Show>
    </div>
  );
}
