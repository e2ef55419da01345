// The guided steps of the lesson being viewed ("Step Guide"): a strip of
// numbered step buttons and a card with the current step's instructions.
import { createEffect, For, Show, type JSX } from 'solid-js';
import BookOpen from 'lucide-solid/icons/book-open';
import CircleCheckBig from 'lucide-solid/icons/circle-check-big';
import Eye from 'lucide-solid/icons/eye';
import Lock from 'lucide-solid/icons/lock';
import type { Step } from '../modules/courses';
import MarkdownView from './MarkdownView';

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

/** The badge text of a step type: its first underscore becomes a space, in upper case. */
export function stepTypeLabel(type: string): string {
  return type.replace('_', ' ').toUpperCase();
}

/**
 * The instructions without a first heading that only repeats the step's title
 * (authors often open with it), which would read twice under the card's own.
 */
export function instructionsBelowTitle(instructions: string, title: string | undefined): string {
  const match = /^\s*#{1,6}[ \t]+(.*?)[ \t#]*(?:\r?\n|$)/.exec(instructions);
  if (!match || !title || match[1].trim().toLowerCase() !== title.trim().toLowerCase()) return instructions;
  return instructions.slice(match[0].length);
}

const TYPE_LOOKS: Record<string, { color: string; border: string; background: string }> = {
  watch: { color: 'var(--color-teal-text)', border: 'rgba(45,212,191,0.3)', background: 'var(--color-teal-dim)' },
  follow_along: { color: 'var(--color-orange)', border: 'rgba(249,115,22,0.3)', background: 'rgba(249,115,22,0.08)' },
};
const OTHER_TYPE_LOOK = { color: 'var(--color-gold)', border: 'rgba(251,191,36,0.3)', background: 'rgba(251,191,36,0.08)' };

const isCompleted = (step: Step, completed?: ReadonlySet<string>) =>
  completed !== undefined && typeof step.step_id === 'string' && completed.has(step.step_id);

const twoDigits = (n: number) => String(n).padStart(2, '0');

function LockBadge(props: { behind?: boolean; live?: boolean }) {
  const look = () =>
    props.behind
      ? { text: 'Review mode', color: 'var(--color-gold)', border: 'rgba(251,191,36,0.28)', background: 'rgba(251,191,36,0.08)' }
      : { text: 'Live step lock', color: 'var(--color-teal-text)', border: 'rgba(45,212,191,0.3)', background: 'var(--color-teal-dim)' };
  return (
    <Show when={props.behind || props.live}>
      <span
        data-testid="lock-badge"
        style={{
          'margin-left': 'auto',
          display: 'inline-flex',
          'align-items': 'center',
          gap: '4px',
          padding: '2px 8px',
          'border-radius': '999px',
          'font-size': '10px',
          'font-weight': 600,
          color: look().color,
          border: `1px solid ${look().border}`,
          background: look().background,
        }}
      >
        {/* Reviewing is not being locked out: an eye, not a padlock. */}
        <Show when={props.behind} fallback={<Lock size={10} />}>
          <Eye size={10} />
        </Show>
        {look().text}
      </span>
    </Show>
  );
}

const buttonBase: JSX.CSSProperties = {
  'font-size': '12px',
  'font-weight': 600,
  padding: '6px 12px',
  'border-radius': '8px',
  border: '1px solid var(--color-border)',
  background: 'var(--color-elevated)',
  color: 'var(--color-fg-secondary)',
  cursor: 'pointer',
  'font-family': 'inherit',
};

// Whole objects: the compiler would otherwise split a spread style into a
// template part and a spread applied after it, which wins.
const returnButton: JSX.CSSProperties = {
  ...buttonBase,
  'flex-shrink': 0,
  color: 'var(--color-teal-text)',
  border: '1px solid rgba(45,212,191,0.3)',
  background: 'var(--color-teal-dim)',
};
const markCompleteButton: JSX.CSSProperties = { ...buttonBase, color: 'var(--color-teal-text)', border: '1px solid rgba(45,212,191,0.3)' };
const nextButton: JSX.CSSProperties = {
  ...buttonBase,
  background: 'var(--color-teal)',
  border: '1px solid var(--color-teal)',
  color: '#0a0a0f',
};
const backButton = (enabled: boolean): JSX.CSSProperties => ({
  ...buttonBase,
  opacity: enabled ? 1 : 0.42,
  cursor: enabled ? 'pointer' : 'default',
});

function StepCard(props: { step: Step } & StepGuideProps) {
  const look = () => TYPE_LOOKS[props.step.type ?? ''] ?? OTHER_TYPE_LOOK;
  const completed = () => isCompleted(props.step, props.completedStepIds);
  return (
    <div
      data-testid="step-card"
      class="step-card"
      style={{
        border: '1px solid var(--color-border)',
        'border-radius': '16px',
        padding: '16px',
        zoom: props.zoom ?? 1,
      }}
    >
      <Show when={props.step.type}>
        {(type) => (
          <span
            data-testid="step-type"
            style={{
              display: 'inline-block',
              'font-size': '10px',
              'font-weight': 600,
              'letter-spacing': '0.05em',
              padding: '2px 8px',
              'border-radius': '6px',
              color: look().color,
              border: `1px solid ${look().border}`,
              background: look().background,
              'margin-bottom': '8px',
            }}
          >
            {stepTypeLabel(type())}
          </span>
        )}
      </Show>
      <div style={{ display: 'flex', 'align-items': 'flex-start', gap: '12px', 'margin-bottom': '10px' }}>
        <h2 style={{ 'font-size': '16px', 'font-weight': 600, margin: 0, flex: 1, 'min-width': 0 }}>{props.step.title ?? ''}</h2>
        <Show when={props.showReturnToLive}>
          <button
            type="button"
            class="focus-ring"
            onClick={() => props.onReturnToLive?.()}
            style={returnButton}
          >
            Return to live
          </button>
        </Show>
      </div>
      <MarkdownView
        text={instructionsBelowTitle(props.step.instructions ?? '', props.step.title)}
        images="https"
        style="color: var(--color-fg-secondary)"
      />
      <Show when={props.step.starter_code}>
        {(code) => (
          <pre
            data-testid="starter-code"
            class="code-block"
            style={{
              'font-family': 'var(--font-mono)',
              'font-size': '12px',
              border: '1px solid var(--color-border)',
              'border-radius': '8px',
              padding: '12px 14px',
              margin: '12px 0 0',
              'overflow-x': 'auto',
            }}
          >
            {code()}
          </pre>
        )}
      </Show>
      <div style={{ display: 'flex', 'align-items': 'center', gap: '8px', 'margin-top': '16px' }}>
        <button
          type="button"
          class="quiet-button focus-ring"
          disabled={!props.canGoBack}
          onClick={() => props.onGoBack()}
          style={backButton(props.canGoBack)}
        >
          Back
        </button>
        <span style={{ flex: 1 }} />
        <Show when={props.statusText}>
          <span data-testid="step-status" style={{ 'font-size': '11px', color: 'var(--color-fg-muted)' }}>
            {props.statusText}
          </span>
        </Show>
        <Show when={props.onMarkComplete && !completed()}>
          <button
            type="button"
            class="quiet-button focus-ring"
            onClick={() => props.onMarkComplete?.(props.step)}
            style={markCompleteButton}
          >
            Mark complete
          </button>
        </Show>
        <Show when={props.canGoNext}>
          <button
            type="button"
            class="focus-ring"
            onClick={() => props.onGoNext()}
            style={nextButton}
          >
            Next
          </button>
        </Show>
      </div>
    </div>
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

export default function StepGuide(props: StepGuideProps) {
  const steps = () => props.steps ?? [];
  const stepNumber = () => Math.min(props.viewingStepIndex + 1, steps().length);
  // The viewed step's chip stays in sight when a step move or a narrow column
  // would leave it beyond the strip's scrolled edge.
  let strip: HTMLDivElement | undefined;
  createEffect(() => {
    const chip = steps().length > 0 ? strip?.children[props.viewingStepIndex] : undefined;
    if (!strip || !chip) return;
    const visible = strip.getBoundingClientRect();
    const bounds = chip.getBoundingClientRect();
    if (bounds.left < visible.left) strip.scrollLeft -= visible.left - bounds.left;
    else if (bounds.right > visible.right) strip.scrollLeft += bounds.right - visible.right;
  });
  return (
    <div data-testid="step-guide" style={{ display: 'flex', 'flex-direction': 'column', gap: '12px', 'min-width': 0 }}>
      <div style={{ display: 'flex', 'align-items': 'center', gap: '6px' }}>
        <BookOpen size={13} color="var(--color-teal)" />
        <span style={{ 'font-size': '12px', 'font-weight': 600 }}>Step Guide</span>
        <Show when={!props.loading && steps().length > 0}>
          <span
            data-testid="step-pill"
            style={{
              'font-size': '10px',
              'font-family': 'var(--font-mono)',
              padding: '1px 8px',
              'border-radius': '999px',
              border: '1px solid var(--color-border)',
              color: 'var(--color-fg-muted)',
            }}
          >
            Step {stepNumber()} / {steps().length}
          </span>
        </Show>
        <Show when={!props.loading}>
          <LockBadge behind={props.isBehindLiveStep} live={props.isLiveMode} />
        </Show>
      </div>
      <Show when={!props.loading} fallback={<StepGuideSkeleton />}>
      <Show
        when={steps().length > 0}
        fallback={
          <div
            data-testid="no-steps"
            style={{
              border: '1px dashed var(--color-border)',
              'border-radius': '12px',
              padding: '20px',
              'text-align': 'center',
            }}
          >
            <div style={{ 'font-size': '13px', 'font-weight': 600, 'margin-bottom': '4px' }}>No steps yet</div>
            <div style={{ 'font-size': '12px', color: 'var(--color-fg-muted)' }}>This lesson does not have guided steps yet.</div>
          </div>
        }
      >
        <div ref={strip} data-testid="step-strip" class="ring-room" style={{ display: 'flex', gap: '8px', 'overflow-x': 'auto' }}>
          <For each={steps()}>
            {(step, index) => {
              const viewed = () => index() === props.viewingStepIndex;
              const locked = () => index() > props.allowedStepIndex;
              return (
                <button
                  type="button"
                  class="step-chip focus-ring"
                  data-viewed={viewed() ? '' : undefined}
                  disabled={locked()}
                  aria-current={viewed() ? 'step' : undefined}
                  onClick={() => props.onGoToStep(index())}
                  // A button reached with Tab comes into sight in the scrolled strip.
                  onFocus={(event) => event.currentTarget.scrollIntoView({ block: 'nearest', inline: 'nearest' })}
                  style={{
                    'min-width': '180px',
                    'max-width': '180px',
                    display: 'flex',
                    'align-items': 'flex-start',
                    gap: '8px',
                    padding: '8px 10px',
                    'text-align': 'left',
                    'border-radius': '10px',
                    border: `1px solid ${viewed() ? 'rgba(45,212,191,0.34)' : 'var(--color-border)'}`,
                    background: viewed() ? 'var(--color-teal-dim)' : 'var(--color-elevated)',
                    opacity: locked() ? 0.38 : 1,
                    cursor: locked() ? 'default' : 'pointer',
                    'font-family': 'inherit',
                    color: 'inherit',
                    'flex-shrink': 0,
                  }}
                >
                  <span
                    data-testid="step-number"
                    class={viewed() ? undefined : 'quiet-pill'}
                    style={{
                      'font-family': 'var(--font-mono)',
                      'font-size': '10px',
                      'font-weight': 600,
                      padding: '2px 5px',
                      'border-radius': '5px',
                      // Otherwise the theme's quiet fill and figure, from the style sheet.
                      color: viewed() ? 'var(--color-teal-text)' : undefined,
                      background: viewed() ? 'rgba(45,212,191,0.16)' : undefined,
                      'flex-shrink': 0,
                    }}
                  >
                    {twoDigits(index() + 1)}
                  </span>
                  <Show when={isCompleted(step, props.completedStepIds)}>
                    <CircleCheckBig size={10} color="var(--color-teal)" style={{ 'flex-shrink': 0, 'margin-top': '4px' }} data-icon="completed" />
                  </Show>
                  <Show when={locked()}>
                    <Lock size={10} color="var(--color-fg-muted)" style={{ 'flex-shrink': 0, 'margin-top': '4px' }} data-icon="locked" />
                  </Show>
                  <Show when={index() === props.liveStepIndex}>
                    <span class="live-marker" data-testid="live-step-marker" style={{ 'margin-top': '2px' }}>
                      LIVE
                    </span>
                  </Show>
                  <span
                    style={{
                      'font-size': '12px',
                      'line-height': 1.4,
                      color: viewed() ? 'var(--color-teal-text)' : 'var(--color-fg)',
                      display: '-webkit-box',
                      '-webkit-line-clamp': 2,
                      '-webkit-box-orient': 'vertical',
                      overflow: 'hidden',
                    }}
                  >
                    {step.title ?? ''}
                  </span>
                </button>
              );
            }}
          </For>
        </div>
        <Show when={props.viewedStep} keyed>
          {(step) => <StepCard {...props} step={step} />}
        </Show>
      </Show>
      </Show>
    </div>
  );
}
