// The column every panel layout ends with: the terminal's bar, the student's
// terminal and the snippet panel over its lower part.
import { createSignal, Show } from 'solid-js';
import TerminalIcon from 'lucide-solid/icons/terminal';
import type { SnippetHistory } from '../../modules/snippet-history';
import CodeSnippetPanel from '../CodeSnippetPanel';
import TerminalPanel from '../TerminalPanel';

export interface TerminalColumnProps {
  ref: (element: HTMLElement) => void;
  /** The terminal session starts the first time the column is shown and lasts the visit. */
  started: boolean;
  hidden: boolean;
  onPtyId: (id: unknown) => void;
  releaseFocus: () => void;
  snippets: SnippetHistory;
  showSnippets: boolean;
}

export default function TerminalColumn(props: TerminalColumnProps) {
  // Where the student's keyboard focus is in the terminal: the way out is shown then.
  const [terminalFocused, setTerminalFocused] = createSignal(false);
  return (
    <section
      ref={props.ref}
      aria-label="Terminal"
      data-testid="terminal-column"
      class="terminal-column"
      onFocusIn={(event) => setTerminalFocused(!!(event.target as Element).closest?.('.xterm'))}
      onFocusOut={() => setTerminalFocused(false)}
    >
      <div class="terminal-bar">
        <TerminalIcon size={13} color="var(--color-teal)" />
        <span class="terminal-bar-title">Terminal</span>
        <span class="terminal-bar-place">Your local machine</span>
        <Show when={terminalFocused()}>
          {/* The terminal keeps Tab for the shell; this is the way out. */}
          <span data-testid="terminal-leave-hint" class="key-hint" aria-hidden="true">
            <kbd>Esc</kbd> then <kbd>Tab</kbd> leaves the terminal
          </span>
        </Show>
      </div>
      <div class="terminal-body">
        <Show when={props.started}>
          <TerminalPanel onPtyId={props.onPtyId} hidden={props.hidden} releaseFocus={props.releaseFocus} />
        </Show>
      </div>
      <Show when={props.showSnippets}>
        <CodeSnippetPanel history={props.snippets} />
      </Show>
    </section>
  );
}
