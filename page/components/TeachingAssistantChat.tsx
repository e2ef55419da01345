// The teaching-assistant chat of both lesson screens, shown in the lesson
// screen's chat dock: questions go to the assistant with the lesson's context,
// and the latest one can be handed to the instructor.
import { createEffect, createSignal, For, on, onCleanup, Show } from 'solid-js';
import ArrowUp from 'lucide-solid/icons/arrow-up';
import Check from 'lucide-solid/icons/check';
import MessageCircle from 'lucide-solid/icons/message-circle';
import RotateCcw from 'lucide-solid/icons/rotate-ccw';
import Send from 'lucide-solid/icons/send';
import X from 'lucide-solid/icons/x';
import { invoke } from '../shell/host';
import { currentUser } from '../shell/cells';
import type { Lesson } from '../modules/courses';
import { postQuestion } from '../modules/questions';
import { subscribeToConnection } from '../modules/connection';
import MarkdownView from './MarkdownView';
import {
  ANSWER_FAILED,
  CHAT_TITLE,
  ESCALATE_LABEL,
  ESCALATED,
  ESCALATING_LABEL,
  ESCALATION_FAILED,
  ESCALATION_OFFLINE,
  ESCALATION_SENT_LABEL,
  historyFor,
  latestQuestionIndex,
  lessonContext,
  TRY_AGAIN_LABEL,
  withWorkingDirectory,
  type ChatMessage,
} from './ta-conversation';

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

// After this long the student is offered to stop waiting for the answer.
export const STILL_THINKING_AFTER_MS = 20_000;

const prefersReducedMotion = () =>
  typeof window !== 'undefined' && typeof window.matchMedia === 'function' && window.matchMedia('(prefers-reduced-motion: reduce)').matches;

export default function TeachingAssistantChat(props: TeachingAssistantChatProps) {
  const [messages, setMessages] = createSignal<ChatMessage[]>([]);
  const [input, setInput] = createSignal('');
  const [waiting, setWaiting] = createSignal(false);
  const [waitingLong, setWaitingLong] = createSignal(false);
  const [ownOpen, setOwnOpen] = createSignal(false);
  const open = () => props.open ?? ownOpen();
  const setOpen = (value: boolean) => (props.onOpenChange ? props.onOpenChange(value) : setOwnOpen(value));
  // The question whose answer failed: shown with "Try again", and left out
  // of what the assistant sees as the conversation.
  const [failed, setFailed] = createSignal<ChatMessage | null>(null);
  // What a screen reader hears of the conversation: each answer, or its failure.
  const [announcement, setAnnouncement] = createSignal('');
  // Questions that never had an answer, kept out of every later history.
  const unanswered = new WeakSet<ChatMessage>();
  // The question being waited for; an answer to any other (one the student
  // stopped waiting for) arrives too late and is dropped.
  let pending: { message: ChatMessage; stillThinking: ReturnType<typeof setTimeout> } | undefined;
  onCleanup(() => pending && clearTimeout(pending.stillThinking));
  let messageArea: HTMLDivElement | undefined;
  let openButton: HTMLButtonElement | undefined;
  let questionBox: HTMLTextAreaElement | undefined;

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

  const append = (message: ChatMessage) => setMessages((list) => [...list, message]);
  const canSend = () => !waiting() && input().trim() !== '';
  const hasQuestion = () => messages().some((message) => message.role === 'user');

  // A failed question makes way for the next one, unless something (an
  // escalation note) came after it.
  const dropFailed = () => {
    const question = failed();
    if (!question) return;
    setFailed(null);
    setMessages((list) => (list[list.length - 1] === question ? list.slice(0, -1) : list));
  };

  const send = () => {
    const question = input().trim();
    if (question === '' || waiting()) return;
    setInput('');
    void ask(question);
  };

  const tryAgain = () => {
    const question = failed();
    if (!question || waiting()) return;
    // The question was put back in the box; sent again, it leaves the box.
    if (input().trim() === question.text) setInput('');
    void ask(question.text);
  };

  const ask = async (question: string) => {
    dropFailed();
    const earlier = messages().filter((message) => !unanswered.has(message));
    const asked: ChatMessage = { role: 'user', text: question };
    append(asked);
    setWaiting(true);
    const mine = { message: asked, stillThinking: setTimeout(() => setWaitingLong(true), STILL_THINKING_AFTER_MS) };
    pending = mine;
    const finish = (answer: string) => {
      if (pending !== mine) return;
      endWaiting();
      append({ role: 'assistant', text: answer });
      setAnnouncement(`The teaching assistant answered: ${answer}`);
    };
    // No answer: the question stays with a way to ask again, and goes back
    // to the question box (unless the student has typed something new there).
    const fail = () => {
      if (pending !== mine) return;
      endWaiting();
      setFailed(asked);
      unanswered.add(asked);
      if (input().trim() === '') setInput(question);
      setAnnouncement(`${ANSWER_FAILED} Your question is back in the box.`);
    };

    let context = lessonContext(props.courseTitle, props.activeLesson);
    const ptyId = props.ptyId;
    if (ptyId !== undefined && ptyId !== null) {
      try {
        context = withWorkingDirectory(context, String(await invoke('get_pty_cwd', { id: ptyId })));
      } catch {
        // No shell to ask: the question goes without the directory.
      }
    }
    if (pending !== mine) return;  // no longer waited for: not sent at all
    try {
      const answer = await invoke('ask_ta', { context, history: historyFor(earlier), question });
      if (typeof answer === 'string' && answer.trim() !== '') finish(answer);
      else fail();
    } catch {
      fail();
    }
  };

  const endWaiting = () => {
    if (pending) clearTimeout(pending.stillThinking);
    pending = undefined;
    setWaiting(false);
    setWaitingLong(false);
  };

  // Gives the input back: the unanswered question leaves the conversation
  // and returns to the question box, unless the student typed something new there.
  const stopWaiting = () => {
    if (!pending) return;
    const { message } = pending;
    endWaiting();
    setMessages((list) => list.filter((m) => m !== message));
    if (input().trim() === '') setInput(message.text);
    questionBox?.focus();
  };

  // Escalation: one post at a time, and a question the instructor has
  // received is not sent again. The database client keeps a post made offline
  // and delivers it when the connection is back; until it confirms, the
  // button says it is sending (and why it takes long).
  const [escalating, setEscalating] = createSignal(false);
  const [escalatedQuestions, setEscalatedQuestions] = createSignal<ReadonlySet<number>>(new Set());
  const [escalationFailed, setEscalationFailed] = createSignal(false);
  const [offline, setOffline] = createSignal(false);
  if (!props.hideEscalate) onCleanup(subscribeToConnection(setOffline));
  const latestEscalated = () => escalatedQuestions().has(latestQuestionIndex(messages()));

  const escalate = async () => {
    const index = latestQuestionIndex(messages());
    if (index < 0 || escalating() || escalatedQuestions().has(index)) return;
    const question = messages()[index].text;
    const user = currentUser();
    setEscalating(true);
    setEscalationFailed(false);
    try {
      await postQuestion(props.courseId, props.escalationLessonId ?? 'unknown', user?.uid ?? 'anon', user?.email ?? 'Student', question);
      setEscalatedQuestions((indices) => new Set(indices).add(index));
      append({ role: 'escalated', text: ESCALATED });
    } catch (error) {
      console.error('Question escalation failed:', error);
      setEscalationFailed(true);
    } finally {
      setEscalating(false);
    }
  };

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === 'Enter' && !event.shiftKey && !event.isComposing) {
      event.preventDefault();
      send();
    }
  };

  // A new question scrolls to the end; an answer is shown from its start,
  // with the question it answers above it, so a long one is read downwards.
  createEffect(
    on([messages, waiting, failed], ([list]) => {
      if (!messageArea) return;
      const behavior = prefersReducedMotion() ? 'auto' : 'smooth';
      const last = list[list.length - 1];
      if (last?.role === 'assistant') {
        const questions = messageArea.querySelectorAll<HTMLElement>('[data-role=user]');
        const answers = messageArea.querySelectorAll<HTMLElement>('.ta-answer');
        const question = questions[questions.length - 1];
        const answer = answers[answers.length - 1];
        // The question at the top with the answer's start under it; a question
        // that would take most of the area gives way to the answer.
        const from = question && question.offsetHeight < messageArea.clientHeight / 2 ? question : (answer ?? question);
        if (from) {
          messageArea.scrollTo({ top: Math.max(from.offsetTop - 12, 0), behavior });
          return;
        }
      }
      messageArea.scrollTo({ top: messageArea.scrollHeight, behavior });
    }),
  );

  const userBubble = (message: ChatMessage) => (
    <div
      data-role="user"
      style={{
        'align-self': 'flex-end',
        'max-width': '85%',
        background: 'var(--color-teal)',
        color: '#0a0a0f',
        'font-weight': 500,
        'font-size': '12px',
        'line-height': 1.625,
        padding: '8px 12px',
        'border-radius': '12px 12px 2px 12px',
        'overflow-wrap': 'anywhere',
      }}
    >
      {message.text}
    </div>
  );

  return (
    <div data-testid="ta-chat" class="ta-chat" style={{ flex: 1, 'min-height': 0, display: 'flex', 'flex-direction': 'column' }}>
      {/* Read out as they come: an answer, or that there was none. */}
      <div class="sr-only" role="status" aria-live="polite" data-testid="ta-announcement">
        {announcement()}
      </div>
      <Show
        when={open()}
        fallback={
          <div style={{ display: 'flex', 'justify-content': 'center', padding: '10px 0' }}>
            <button
              ref={openButton}
              type="button"
              class="focus-ring"
              title="Ask the teaching assistant"
              aria-label="Ask the teaching assistant"
              aria-expanded="false"
              onClick={() => setOpen(true)}
              style={{
                width: '36px',
                height: '36px',
                'border-radius': '50%',
                border: 'none',
                background: 'var(--color-teal)',
                'box-shadow': '0 2px 12px rgba(45,212,191,0.35)',
                display: 'flex',
                'align-items': 'center',
                'justify-content': 'center',
                cursor: 'pointer',
              }}
            >
              <MessageCircle size={18} color="#0a0a0f" />
            </button>
          </div>
        }
      >
        <section
          aria-labelledby="ta-chat-title"
          onKeyDown={closeOnEscape}
          style={{ flex: 1, 'min-height': 0, display: 'flex', 'flex-direction': 'column' }}
        >
          <div style={{ display: 'flex', 'align-items': 'center', gap: '10px', padding: '10px 12px', 'border-bottom': '1px solid var(--color-border)' }}>
            <div
              style={{
                width: '28px',
                height: '28px',
                'border-radius': '50%',
                background: 'var(--color-teal-dim)',
                display: 'flex',
                'align-items': 'center',
                'justify-content': 'center',
                'flex-shrink': 0,
              }}
            >
              <MessageCircle size={14} color="var(--color-teal)" />
            </div>
            <div style={{ flex: 1, 'min-width': 0 }}>
              <h2 id="ta-chat-title" style={{ margin: 0, 'font-size': '14px', 'font-weight': 600 }}>
                {CHAT_TITLE}
              </h2>
              <div style={{ 'font-size': '11px', color: 'var(--color-fg-muted)' }}>Ask about the lesson</div>
            </div>
            <button
              type="button"
              class="quiet-button focus-ring"
              title="Close the chat"
              aria-label="Close the chat"
              aria-expanded="true"
              onClick={() => setOpen(false)}
              style={{
                border: '1px solid transparent',
                background: 'none',
                color: 'var(--color-fg-muted)',
                cursor: 'pointer',
                padding: '4px',
                display: 'flex',
                'border-radius': '6px',
              }}
            >
              <X size={14} />
            </button>
          </div>

          <div
            ref={messageArea}
            data-testid="ta-messages"
            tabIndex={0}
            aria-label="Conversation"
            class="focus-ring"
            style={{
              position: 'relative',
              flex: 1,
              'overflow-y': 'auto',
              'min-height': '120px',
              padding: '12px',
              display: 'flex',
              'flex-direction': 'column',
              gap: '8px',
            }}
          >
            <Show when={messages().length === 0}>
              <div style={{ margin: 'auto', 'text-align': 'center', color: 'var(--color-fg-muted)', 'font-size': '12px' }}>
                <div>Hi! I'm your TA.</div>
                <div>Ask me anything about the current lesson.</div>
              </div>
            </Show>
            <For each={messages()}>
              {(message) => (
                <>
                  <Show when={message.role === 'escalated'}>
                    <div data-role="escalated" style={{ 'text-align': 'center', 'font-size': '11px', 'font-style': 'italic', color: 'var(--color-fg-muted)' }}>
                      {message.text}
                    </div>
                  </Show>
                  <Show when={message.role === 'user'}>{userBubble(message)}</Show>
                  <Show when={message.role === 'assistant'}>
                    {/* Answers keep their shape: code blocks and lists stay as the assistant wrote them. */}
                    <MarkdownView
                      text={message.text}
                      copyCode
                      class="ta-answer"
                      style="align-self: flex-start; max-width: 85%; background: var(--color-elevated); border: 1px solid var(--color-border); border-radius: 12px 12px 12px 2px; padding: 8px 12px; font-size: 12px; line-height: 1.625; overflow-wrap: anywhere; min-width: 0"
                    />
                  </Show>
                  <Show when={failed() === message}>
                    <div
                      data-testid="ta-failed"
                      style={{
                        'align-self': 'flex-start',
                        display: 'flex',
                        'align-items': 'center',
                        'flex-wrap': 'wrap',
                        gap: '8px',
                        'max-width': '85%',
                        padding: '8px 12px',
                        'border-radius': '12px 12px 12px 2px',
                        border: '1px solid var(--color-red)',
                        'font-size': '12px',
                        color: 'var(--color-fg-secondary)',
                      }}
                    >
                      <span>{ANSWER_FAILED}</span>
                      <button
                        type="button"
                        class="quiet-button focus-ring"
                        onClick={tryAgain}
                        disabled={waiting()}
                        style={{
                          display: 'inline-flex',
                          'align-items': 'center',
                          gap: '5px',
                          padding: '3px 9px',
                          'font-size': '11px',
                          'font-family': 'inherit',
                          'border-radius': '6px',
                          border: '1px solid var(--color-border)',
                          background: 'var(--color-elevated)',
                          color: 'var(--color-fg)',
                          cursor: 'pointer',
                        }}
                      >
                        <RotateCcw size={11} />
                        {TRY_AGAIN_LABEL}
                      </button>
                    </div>
                  </Show>
                </>
              )}
            </For>
            <Show when={waiting()}>
              <div data-testid="ta-thinking" style={{ display: 'flex', 'align-items': 'center', gap: '8px', 'font-size': '12px', color: 'var(--color-fg-muted)' }}>
                <span class="thinking-dots" aria-hidden="true">
                  <span />
                  <span />
                  <span />
                </span>
                <span role="status">{waitingLong() ? 'Still thinking…' : 'Thinking…'}</span>
                <Show when={waitingLong()}>
                  <button
                    type="button"
                    class="quiet-button focus-ring"
                    onClick={stopWaiting}
                    style={{
                      padding: '3px 8px',
                      'font-size': '11px',
                      'border-radius': '6px',
                      border: '1px solid var(--color-border)',
                      background: 'var(--color-elevated)',
                      color: 'var(--color-fg-secondary)',
                      cursor: 'pointer',
                    }}
                  >
                    Stop waiting
                  </button>
                </Show>
              </div>
            </Show>
          </div>

          <Show when={!props.hideEscalate && hasQuestion()}>
            <div style={{ padding: '0 12px 8px' }}>
              <button
                type="button"
                class="quiet-button focus-ring"
                data-testid="ta-escalate"
                // Not `disabled`: the button keeps the keyboard focus (and the
                // chat its Escape) while it says what became of the question.
                aria-disabled={escalating() || latestEscalated() ? 'true' : undefined}
                aria-busy={escalating() ? 'true' : undefined}
                onClick={() => void escalate()}
                style={{
                  width: '100%',
                  display: 'flex',
                  'align-items': 'center',
                  'justify-content': 'center',
                  gap: '6px',
                  padding: '7px',
                  'font-size': '12px',
                  'border-radius': '8px',
                  border: '1px solid var(--color-border)',
                  background: 'var(--color-elevated)',
                  color: latestEscalated() ? 'var(--color-teal-text)' : 'var(--color-fg-secondary)',
                  cursor: escalating() || latestEscalated() ? 'default' : 'pointer',
                }}
              >
                <Show when={latestEscalated()} fallback={<ArrowUp size={13} />}>
                  <Check size={13} />
                </Show>
                {escalating() ? ESCALATING_LABEL : latestEscalated() ? ESCALATION_SENT_LABEL : ESCALATE_LABEL}
              </button>
              <div role="status" data-testid="ta-escalation-status" style={{ 'font-size': '11px', 'line-height': 1.4 }}>
                <Show when={escalationFailed()}>
                  <span style={{ display: 'block', 'padding-top': '6px', color: 'var(--color-red)' }}>{ESCALATION_FAILED}</span>
                </Show>
                <Show when={escalating() && offline()}>
                  <span style={{ display: 'block', 'padding-top': '6px', color: 'var(--color-fg-muted)' }}>{ESCALATION_OFFLINE}</span>
                </Show>
              </div>
            </div>
          </Show>

          <div style={{ display: 'flex', 'align-items': 'flex-end', gap: '8px', padding: '10px 12px', 'border-top': '1px solid var(--color-border)' }}>
            <textarea
              ref={questionBox}
              class="ta-input"
              rows={1}
              placeholder="Ask a question…"
              aria-label="Ask a question"
              value={input()}
              onInput={(event) => setInput(event.currentTarget.value)}
              onKeyDown={onKeyDown}
              style={{
                flex: 1,
                resize: 'none',
                'font-size': '12px',
                'line-height': 1.4,
                'max-height': '80px',
                padding: '7px 10px',
                'border-radius': '8px',
                background: 'var(--color-elevated)',
                border: '1px solid var(--color-border)',
                color: 'var(--color-fg)',
                'font-family': 'inherit',
                outline: 'none',
              }}
            />
            <button
              type="button"
              class="focus-ring"
              title="Send"
              aria-label="Send"
              disabled={!canSend()}
              onClick={send}
              style={{
                width: '32px',
                height: '32px',
                'flex-shrink': 0,
                'border-radius': '8px',
                border: 'none',
                background: 'var(--color-teal)',
                display: 'flex',
                'align-items': 'center',
                'justify-content': 'center',
                cursor: canSend() ? 'pointer' : 'default',
                opacity: canSend() ? 1 : 0.4,
              }}
            >
              <Send size={14} color="#0a0a0f" />
            </button>
          </div>
        </section>
      </Show>
    </div>
  );
}
