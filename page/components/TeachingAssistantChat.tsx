// The teaching-assistant chat of both lesson screens, shown in the lesson
// screen's chat dock: questions go to the assistant with the lesson's context,
// and the latest one can be handed to the instructor. The pieces are in chat/.
import { createEffect, createSignal, on, Show } from 'solid-js';
import MessageCircle from 'lucide-solid/icons/message-circle';
import type { Lesson } from '../modules/courses';
import { createChatSession } from './chat/chat-session';
import { createEscalation } from './chat/escalation';
import ChatHeader from './chat/ChatHeader';
import MessageList from './chat/MessageList';
import EscalateBar from './chat/EscalateBar';
import QuestionBox from './chat/QuestionBox';

export { STILL_THINKING_AFTER_MS } from './chat/chat-session';

export interface TeachingAssistantChatProps {
  courseId: string;
  courseTitle: string;
  activeLesson?: Lesson | null;
  /** The terminal panel's session id, when there is one. */
  ptyId?: unknown;
  hideEscalate?: boolean;
  /** Where an escalated question is filed; "unknown" when the lesson is not known. */
  escalationLessonId?: string;
  /** Open or closed as the hosting dock says; without these the chat keeps its own state. */
  open?: boolean;
  onOpenChange?: (open: boolean) => void;
}

export default function TeachingAssistantChat(props: TeachingAssistantChatProps) {
  const [ownOpen, setOwnOpen] = createSignal(false);
  const open = () => props.open ?? ownOpen();
  const setOpen = (value: boolean) => (props.onOpenChange ? props.onOpenChange(value) : setOwnOpen(value));
  let openButton: HTMLButtonElement | undefined;
  let questionBox: HTMLTextAreaElement | undefined;

  const session = createChatSession({
    courseTitle: () => props.courseTitle,
    activeLesson: () => props.activeLesson,
    ptyId: () => props.ptyId,
    focusQuestionBox: () => questionBox?.focus(),
  });
  const escalation = createEscalation(session, {
    courseId: () => props.courseId,
    lessonId: () => props.escalationLessonId,
    offered: !props.hideEscalate,
  });

  // The keyboard focus follows the panel: into the question box when it
  // opens, back to the round button when it closes (Escape closes it too).
  createEffect(
    on(
      open,
      (isOpen) => {
        if (isOpen) questionBox?.focus();
        else openButton?.focus();
      },
      { defer: true },
    ),
  );
  const closeOnEscape = (event: KeyboardEvent) => {
    if (event.key === 'Escape') setOpen(false);
  };

  return (
    <div data-testid="ta-chat" class="ta-chat">
      {/* Read out as they come: an answer, or that there was none. */}
      <div class="sr-only" role="status" aria-live="polite" data-testid="ta-announcement">
        {session.announcement()}
      </div>
      <Show
        when={open()}
        fallback={
          <div class="ta-closed">
            <button
              ref={openButton}
              type="button"
              class="focus-ring ta-open"
              title="Ask the teaching assistant"
              aria-label="Ask the teaching assistant"
              aria-expanded="false"
              onClick={() => setOpen(true)}
            >
              <MessageCircle size={18} color="#0a0a0f" />
            </button>
          </div>
        }
      >
        <section aria-labelledby="ta-chat-title" onKeyDown={closeOnEscape} class="ta-panel">
          <ChatHeader onClose={() => setOpen(false)} />
          <MessageList session={session} />
          <Show when={!props.hideEscalate && session.hasQuestion()}>
            <EscalateBar escalation={escalation} />
          </Show>
          <QuestionBox session={session} ref={(box) => (questionBox = box)} />
        </section>
      </Show>
    </div>
  );
}
