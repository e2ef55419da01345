// The strip of numbered step buttons above the step card: the viewed one
// marked, those beyond the allowed step locked, the instructor's marked LIVE.
import { createEffect, For, Show } from 'solid-js';
import CircleCheckBig from 'lucide-solid/icons/circle-check-big';
import Lock from 'lucide-solid/icons/lock';
import type { Step } from '../../modules/courses';
import { isCompleted } from './step-text';

export interface StepStripProps {
  steps: Step[];
  viewingStepIndex: number;
  allowedStepIndex: number;
  onGoToStep: (index: number) => void;
  completedStepIds?: ReadonlySet<string>;
  liveStepIndex?: number;
}

const twoDigits = (n: number) => String(n).padStart(2, '0');

export default function StepStrip(props: StepStripProps) {
  // The viewed step's chip stays in sight when a step move or a narrow column
  // would leave it beyond the strip's scrolled edge.
  let strip: HTMLDivElement | undefined;
  createEffect(() => {
    const chip = props.steps.length > 0 ? strip?.children[props.viewingStepIndex] : undefined;
    if (!strip || !chip) return;
    const visible = strip.getBoundingClientRect();
    const bounds = chip.getBoundingClientRect();
    if (bounds.left < visible.left) strip.scrollLeft -= visible.left - bounds.left;
    else if (bounds.right > visible.right) strip.scrollLeft += bounds.right - visible.right;
  });
  return (
    <div ref={strip} data-testid="step-strip" class="ring-room" style={{ display: 'flex', gap: '8px', 'overflow-x': 'auto' }}>
      <For each={props.steps}>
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
            >
              {/* Not viewed: the theme's quiet fill and figure, from the style sheet. */}
              <span data-testid="step-number" class={viewed() ? 'step-number' : 'step-number quiet-pill'}>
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
              <span class="step-chip-title">{step.title ?? ''}</span>
            </button>
          );
        }}
      </For>
    </div>
  );
}
