// The question box and its send button: Enter sends, Shift+Enter starts a new line.
import Send from 'lucide-solid/icons/send';
import type { ChatSession } from './chat-session';

export default function QuestionBox(props: { session: ChatSession; ref: (box: HTMLTextAreaElement) => void }) {
  const session = props.session;
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === 'Enter' && !event.shiftKey && !event.isComposing) {
      event.preventDefault();
      session.send();
    }
  };
  return (
    <div class="ta-compose">
      <textarea
        ref={props.ref}
        class="ta-input"
        rows={1}
        placeholder="Ask a question…"
        aria-label="Ask a question"
        value={session.input()}
        onInput={(event) => session.setInput(event.currentTarget.value)}
        onKeyDown={onKeyDown}
      />
      <button type="button" class="focus-ring ta-send" title="Send" aria-label="Send" disabled={!session.canSend()} onClick={session.send}>
        <Send size={14} color="#0a0a0f" />
      </button>
    </div>
  );
}
