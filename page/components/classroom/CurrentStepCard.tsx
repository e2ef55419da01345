// The step being followed, compact, in the column under the small player of
// the terminal layout: enough to type along without switching layouts.
import { Show } from 'solid-js';
import type { Step } from '../../modules/courses';
import MarkdownView from '../MarkdownView';
import { instructionsBelowTitle } from '../step-guide/step-text';

export interface CurrentStepCardProps {
  step: Step | null;
  /** From 1. */
  number: number;
  total: number;
  loading: boolean;
  canGoBack: boolean;
  canGoNext: boolean;
  onGoBack: () => void;
  onGoNext: () => void;
}

export default function CurrentStepCard(props: CurrentStepCardProps) {
  return (
    <div data-testid="current-step" style={{ padding: '12px', display: 'flex', 'flex-direction': 'column', gap: '8px' }}>
      <Show
        when={!props.loading}
        fallback={
          <div role="status" aria-busy="true" aria-label="Loading the step">
            <div class="skeleton" style={{ height: '18px', width: '60%', 'margin-bottom': '10px' }} />
            <div class="skeleton" style={{ height: '90px' }} />
          </div>
        }
      >
        <Show
          when={props.step}
          fallback={<p style={{ margin: 0, 'font-size': '12px', color: 'var(--color-fg-muted)' }}>This lesson has no guided steps.</p>}
        >
          {(step) => (
            <>
              <span style={{ 'font-size': '10px', 'font-family': 'var(--font-mono)', color: 'var(--color-fg-muted)' }}>
                Step {Math.min(props.number, props.total)} / {props.total}
              </span>
              <h2 style={{ margin: 0, 'font-size': '13px', 'font-weight': 600 }}>{step().title ?? ''}</h2>
              <MarkdownView text={instructionsBelowTitle(step().instructions ?? '', step().title)} images="https" style="color: var(--color-fg-secondary); font-size: 12px" />
              <Show when={step().starter_code}>
                {(code) => (
                  <pre class="code-block" style={{ margin: 0, padding: '8px 10px', 'border-radius': '8px', border: '1px solid var(--color-border)', 'font-family': 'var(--font-mono)', 'font-size': '11px', 'overflow-x': 'auto' }}>
                    {code()}
                  </pre>
                )}
              </Show>
              <div style={{ display: 'flex', gap: '6px', 'justify-content': 'space-between' }}>
                <button type="button" class="compact-step-button quiet-button focus-ring" disabled={!props.canGoBack} onClick={() => props.onGoBack()}>
                  Previous step
                </button>
                <button type="button" class="compact-step-button quiet-button focus-ring" disabled={!props.canGoNext} onClick={() => props.onGoNext()}>
                  Next step
                </button>
              </div>
            </>
          )}
        </Show>
      </Show>
    </div>
  );
}
