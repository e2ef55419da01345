// The guided steps of the lesson being viewed ("Step Guide"): a strip of
// numbered step buttons and a card with the current step's instructions.
// The pieces are in step-guide/.
import { Show } from 'solid-js';
import BookOpen from 'lucide-solid/icons/book-open';
import Eye from 'lucide-solid/icons/eye';
import Lock from 'lucide-solid/icons/lock';
import type { Step } from '../modules/courses';
import StepCard from './step-guide/StepCard';
import StepStrip from './step-guide/StepStrip';

export { instructionsBelowTitle, stepTypeLabel } from './step-guide/step-text';

export interface StepGuideProps {
  steps: Step[] | null | undefined;
  viewingStepIndex: number;
  allowedStepIndex: number;
  viewedStep: Step | null | undefined;
  onGoToStep: (index: number) => void;
  onGoBack: () => void;
  onGoNext: () => void;
  canGoBack: boolean;
  canGoNext: boolean;
  completedStepIds?: ReadonlySet<string>;
  onMarkComplete?: (step: Step) => void;
  isLiveMode?: boolean;
  isBehindLiveStep?: boolean;
  showReturnToLive?: boolean;
  onReturnToLive?: () => void;
  statusText?: string | null;
  zoom?: number;
  /** The lesson list is still loading: placeholders stand where the steps will be. */
  loading?: boolean;
  /** The instructor's step in this lesson, marked "LIVE" on its button; absent when the class is elsewhere. */
  liveStepIndex?: number;
}

function LockBadge(props: { behind?: boolean; live?: boolean }) {
  return (
    <Show when={props.behind || props.live}>
      <span data-testid="lock-badge" class="lock-badge" data-look={props.behind ? 'review' : 'live'}>
        {/* Reviewing is not being locked out: an eye, not a padlock. */}
        <Show when={props.behind} fallback={<Lock size={10} />}>
          <Eye size={10} />
        </Show>
        {props.behind ? 'Review mode' : 'Live step lock'}
      </span>
    </Show>
  );
}

/** Where the steps will be, while the lesson list loads: no wrong "No steps yet" in the meantime. */
function StepGuideSkeleton() {
  return (
    <div data-testid="step-guide-loading" aria-busy="true" aria-label="Loading the steps" role="status">
      <div style={{ display: 'flex', gap: '8px', 'margin-bottom': '12px' }}>
        <div class="skeleton" style={{ width: '180px', height: '44px', 'flex-shrink': 0 }} />
        <div class="skeleton" style={{ width: '180px', height: '44px', 'flex-shrink': 0 }} />
      </div>
      <div class="skeleton" style={{ height: '220px', 'border-radius': '16px' }} />
    </div>
  );
}

function NoSteps() {
  return (
    <div data-testid="no-steps" class="no-steps">
      <div style={{ 'font-size': '13px', 'font-weight': 600, 'margin-bottom': '4px' }}>No steps yet</div>
      <div style={{ 'font-size': '12px', color: 'var(--color-fg-muted)' }}>This lesson does not have guided steps yet.</div>
    </div>
  );
}

export default function StepGuide(props: StepGuideProps) {
  const steps = () => props.steps ?? [];
  const stepNumber = () => Math.min(props.viewingStepIndex + 1, steps().length);
  return (
    <div data-testid="step-guide" style={{ display: 'flex', 'flex-direction': 'column', gap: '12px', 'min-width': 0 }}>
      {/* A narrow column wraps the badges onto a second line rather than breaking their words. */}
      <div style={{ display: 'flex', 'flex-wrap': 'wrap', 'align-items': 'center', gap: '6px' }}>
        <BookOpen size={13} color="var(--color-teal)" style={{ 'flex-shrink': 0 }} />
        <span style={{ 'font-size': '12px', 'font-weight': 600, 'white-space': 'nowrap' }}>Step Guide</span>
        <Show when={!props.loading && steps().length > 0}>
          <span data-testid="step-pill" class="step-pill">
            Step {stepNumber()} / {steps().length}
          </span>
        </Show>
        <Show when={!props.loading}>
          <LockBadge behind={props.isBehindLiveStep} live={props.isLiveMode} />
        </Show>
      </div>
      <Show when={!props.loading} fallback={<StepGuideSkeleton />}>
        <Show when={steps().length > 0} fallback={<NoSteps />}>
          <StepStrip
            steps={steps()}
            viewingStepIndex={props.viewingStepIndex}
            allowedStepIndex={props.allowedStepIndex}
            onGoToStep={props.onGoToStep}
            completedStepIds={props.completedStepIds}
            liveStepIndex={props.liveStepIndex}
          />
          <Show when={props.viewedStep} keyed>
            {(step) => <StepCard {...props} step={step} />}
          </Show>
        </Show>
      </Show>
    </div>
  );
}
