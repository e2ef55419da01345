// The open chat's title bar, with the button that closes it.
import MessageCircle from 'lucide-solid/icons/message-circle';
import X from 'lucide-solid/icons/x';
import { CHAT_TITLE } from './conversation';

export default function ChatHeader(props: { onClose: () => void }) {
  return (
    <div class="ta-header">
      <div class="ta-header-mark">
        <MessageCircle size={14} color="var(--color-teal)" />
      </div>
      <div class="ta-header-text">
        <h2 id="ta-chat-title" class="ta-title">
          {CHAT_TITLE}
        </h2>
        <div class="ta-subtitle">Ask about the lesson</div>
      </div>
      <button
        type="button"
        class="quiet-button focus-ring ta-close"
        title="Close the chat"
        aria-label="Close the chat"
        aria-expanded="true"
        onClick={() => props.onClose()}
      >
        <X size={14} />
      </button>
    </div>
  );
}
