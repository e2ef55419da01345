// The lesson layout's two columns left of the terminal: the lesson plan under
// the small player, and the step guide with the "You're reviewing" bar.
import { Show } from 'solid-js';
import Eye from 'lucide-solid/icons/eye';
import type { Lesson } from '../../modules/courses';
import CourseLoadError from '../CourseLoadError';
import LessonPlanList from '../LessonPlanList';
import StepGuide from '../StepGuide';
import SideColumn from './SideColumn';
import type { LiveClass } from './live-class';
import type { ClassPosition } from './viewed-position';

export interface LessonLayoutProps {
  liveClass: LiveClass;
  position: ClassPosition;
  /** Null while the lesson list loads. */
  lessons: Lesson[] | null;
  playerSlot: boolean;
  loadFailed: boolean;
  onRetry: () => void;
}

export default function LessonLayout(props: LessonLayoutProps) {
  const live = () => props.liveClass.live();
  const position = () => props.position;
  const liveLesson = () => live() && position().viewingLiveLesson();
  return (
    <>
      <SideColumn testId="lesson-column" playerSlot={props.playerSlot}>
        <nav aria-label="Lesson plan" class="lesson-text column-body column-body-surface lesson-plan-column">
          <LessonPlanList
            lessons={props.lessons}
            viewingLessonIndex={position().viewed().lesson}
            instructorLessonIndex={live() ? props.liveClass.liveLessonIndex() : undefined}
            liveMarker
            maxSeenLessonIndex={position().highestSeenLesson()}
            onSelect={position().selectLesson}
          />
        </nav>
      </SideColumn>
      <section aria-label="Step guide" data-testid="step-column" class="step-column">
        <Show when={position().reviewing()}>
          <div class="review-bar" data-testid="review-bar">
            <Eye size={13} aria-hidden="true" style={{ 'flex-shrink': 0 }} />
            <span style={{ flex: 1, 'min-width': 0 }}>
              <strong>You're reviewing</strong> · {position().reviewingText()}
            </span>
            <button type="button" class="review-bar-button focus-ring" onClick={() => position().returnToLive()}>
              Return to live
            </button>
          </div>
        </Show>
        <div class="lesson-text column-body step-column-body">
          <Show when={!props.loadFailed} fallback={<CourseLoadError onRetry={props.onRetry} />}>
            <StepGuide
              loading={props.lessons === null}
              steps={position().viewedSteps()}
              viewingStepIndex={position().viewed().step}
              allowedStepIndex={position().allowedStepIndex()}
              viewedStep={position().viewedStep()}
              onGoToStep={position().stepTo}
              onGoBack={position().back}
              onGoNext={position().next}
              canGoBack={position().canGoBack()}
              canGoNext={position().canGoForward()}
              isLiveMode={liveLesson()}
              isBehindLiveStep={liveLesson() && position().behindLive()}
              liveStepIndex={liveLesson() && props.liveClass.liveCursor() !== null ? props.liveClass.liveStepIndex() : undefined}
              statusText={position().statusText()}
            />
          </Show>
        </div>
      </section>
    </>
  );
}
