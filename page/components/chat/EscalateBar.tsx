// "Escalate to instructor" under the conversation, and what became of the question.
import { Show } from 'solid-js';
import ArrowUp from 'lucide-solid/icons/arrow-up';
import Check from 'lucide-solid/icons/check';
import { ESCALATE_LABEL, ESCALATING_LABEL, ESCALATION_FAILED, ESCALATION_OFFLINE, ESCALATION_SENT_LABEL } from './conversation';
import type { Escalation } from './escalation';

export default function EscalateBar(props: { escalation: Escalation }) {
  const escalation = props.escalation;
  return (
    <div class="ta-escalate-bar">
      <button
        type="button"
        class="quiet-button focus-ring ta-escalate"
        data-testid="ta-escalate"
        // Not `disabled`: the button keeps the keyboard focus (and the
        // chat its Escape) while it says what became of the question.
        aria-disabled={escalation.escalating() || escalation.latestEscalated() ? 'true' : undefined}
        aria-busy={escalation.escalating() ? 'true' : undefined}
        data-sent={escalation.latestEscalated() ? '' : undefined}
        onClick={() => void escalation.escalate()}
      >
        <Show when={escalation.latestEscalated()} fallback={<ArrowUp size={13} />}>
          <Check size={13} />
        </Show>
        {escalation.escalating() ? ESCALATING_LABEL : escalation.latestEscalated() ? ESCALATION_SENT_LABEL : ESCALATE_LABEL}
      </button>
      <div role="status" data-testid="ta-escalation-status" class="ta-escalation-status">
        <Show when={escalation.failed()}>
          <span class="ta-escalation-failed">{ESCALATION_FAILED}</span>
        </Show>
        <Show when={escalation.escalating() && escalation.offline()}>
          <span class="ta-escalation-offline">{ESCALATION_OFFLINE}</span>
        </Show>
      </div>
    </div>
  );
}
