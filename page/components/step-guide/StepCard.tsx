// The card of the viewed step: its type, title, instructions and starter code,
// and the row of moves (back, mark complete, next) under them.
import { Show } from 'solid-js';
import type { Step } from '../../modules/courses';
import MarkdownView from '../MarkdownView';
import { instructionsBelowTitle, isCompleted, stepTypeLabel, stepTypeLook } from './step-text';

export interface StepCardProps {
  step: Step;
  onGoBack: () => void;
  onGoNext: () => void;
  canGoBack: boolean;
  canGoNext: boolean;
  completedStepIds?: ReadonlySet<string>;
  onMarkComplete?: (step: Step) => void;
  showReturnToLive?: boolean;
  onReturnToLive?: () => void;
  statusText?: string | null;
  zoom?: number;
}

export default function StepCard(props: StepCardProps) {
  const completed = () => isCompleted(props.step, props.completedStepIds);
  return (
    <div data-testid="step-card" class="step-card" style={{ zoom: props.zoom ?? 1 }}>
      <Show when={props.step.type}>
        {(type) => (
          <span data-testid="step-type" class="step-type" data-look={stepTypeLook(type())}>
            {stepTypeLabel(type())}
          </span>
        )}
      </Show>
      <div style={{ display: 'flex', 'align-items': 'flex-start', gap: '12px', 'margin-bottom': '10px' }}>
        <h2 style={{ 'font-size': '16px', 'font-weight': 600, margin: 0, flex: 1, 'min-width': 0 }}>{props.step.title ?? ''}</h2>
        <Show when={props.showReturnToLive}>
          <button type="button" class="step-button step-button-return focus-ring" onClick={() => props.onReturnToLive?.()}>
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
          <pre data-testid="starter-code" class="code-block step-starter-code">
            {code()}
          </pre>
        )}
      </Show>
      <div class="step-moves-frame">
        <div class="step-moves">
          <button
            type="button"
            class="step-button quiet-button focus-ring"
            disabled={!props.canGoBack}
            onClick={() => props.onGoBack()}
          >
            Back
          </button>
          <span style={{ flex: 1 }} />
          <Show when={props.statusText}>
            <span data-testid="step-status" class="step-status">
              {props.statusText}
            </span>
          </Show>
          <Show when={props.onMarkComplete && !completed()}>
            <button
              type="button"
              class="step-button step-button-complete quiet-button focus-ring"
              onClick={() => props.onMarkComplete?.(props.step)}
            >
              Mark complete
            </button>
          </Show>
          <Show when={props.canGoNext}>
            <button type="button" class="step-button step-button-next focus-ring" onClick={() => props.onGoNext()}>
              Next
            </button>
          </Show>
        </div>
      </div>
    </div>
  );
}
