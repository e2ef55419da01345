// The self-paced view's right column: the student's terminal, with a step's
// video above it and, while a replay runs, the snippets the replay applies.
import { Show } from 'solid-js';
import Terminal from 'lucide-solid/icons/terminal';
import type { Step } from '../../modules/courses';
import StepVideo from '../StepVideo';
import TerminalPanel from '../TerminalPanel';
import CodeSnippetPanel from '../CodeSnippetPanel';

export interface TerminalColumnProps {
  /** The step whose video sits above the terminal, if it has one placed there. */
  overlayVideoStep: Step | null | false;
  replaying: boolean;
  onPtyId: (id: unknown) => void;
}

export default function TerminalColumn(props: TerminalColumnProps) {
  return (
    <section data-testid="terminal-column" class="self-paced-terminal">
      <Show when={props.overlayVideoStep} keyed>
        {(step) => (
          <div class="self-paced-terminal-video">
            <StepVideo video={step.video!} placement="overlay" />
          </div>
        )}
      </Show>
      <div class="self-paced-terminal-bar">
        <Terminal size={13} color="var(--color-teal)" />
        <span class="self-paced-terminal-name">Terminal</span>
        <span class="self-paced-terminal-where">Your local machine</span>
      </div>
      <div data-testid="terminal-slot" class="self-paced-terminal-slot">
        <TerminalPanel onPtyId={props.onPtyId} />
      </div>
      {/* While a replay runs, the snippets it applies slide up over the terminal, as in the classroom. */}
      <Show when={props.replaying}>
        <CodeSnippetPanel />
      </Show>
    </section>
  );
}
