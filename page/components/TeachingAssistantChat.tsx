// The floating teaching-assistant chat of both lesson screens: questions go
// to the assistant with the lesson's context, and the latest one can be handed
// to the instructor.
import { createEffect, createSignal, For, on, onCleanup, Show } from 'solid-js';
import ArrowUp from 'lucide-solid/icons/arrow-up';
import Check from 'lucide-solid/icons/check';
import MessageCircle from 'lucide-solid/icons/message-circle';
import Send from 'lucide-solid/icons/send';
import X from 'lucide-solid/icons/x';
import { invoke } from '../shell/host';
import { currentUser } from '../shell/cells';
import type { Lesson } from '../modules/courses';
import { postQuestion } from '../modules/questions';
import { subscribeToConnection } from '../modules/connection';
import MarkdownView from './MarkdownView';
import {
  APOLOGY,
  ESCALATE_LABEL,
  ESCALATED,
  ESCALATING_LABEL,
  ESCALATION_FAILED,
  ESCALATION_OFFLINE,
  ESCALATION_SENT_LABEL,
  historyFor,
  latestQuestionIndex,
  lessonContext,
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
  /** Distance from the right edge in pixels (20 by default). */
  rightOffset?: number;
  /** Distance from the bottom edge in pixels (20 by default). */
  bottomOffset?: number;
}

// Room the open chat leaves above itself: the lesson screens' header and a margin.
const ROOM_ABOVE = 72;
// After this long the student is offered to stop waiting for the answer.
export const STILL_THINKING_AFTER_MS = 20_000;

export default function TeachingAssistantChat(props: TeachingAssistantChatProps) {
  const [messages, setMessages] = createSignal<ChatMessage[]>([]);
  const [input, setInput] = createSignal('');
  const [waiting, setWaiting] = createSignal(false);
  const [waitingLong, setWaitingLong] = createSignal(false);
  const [open, setOpen] = createSignal(false);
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

  const send = async () => {
    const question = input().trim();
    if (question === '' || waiting()) return;
    const earlier = messages();
    setInput('');
    const asked: ChatMessage = { role: 'user', text: question };
    append(asked);
    setWaiting(true);
    const mine = { message: asked, stillThinking: setTimeout(() => setWaitingLong(true), STILL_THINKING_AFTER_MS) };
    pending = mine;
    const finish = (answer: string) => {
      if (pending !== mine) return;
      endWaiting();
      append({ role: 'assistant', text: answer });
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
      finish(typeof answer === 'string' ? answer : APOLOGY);
    } catch {
      finish(APOLOGY);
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
      void send();
    }
  };

  createEffect(
    on(messages, () => {
      messageArea?.scrollTo({ top: messageArea.scrollHeight, behavior: 'smooth' });
    }),
  );

  const bottom = () => props.bottomOffset ?? 20;

  return (
    <div
      data-testid="ta-chat"
      style={{
        position: 'fixed',
        right: `${props.rightOffset ?? 20}px`,
        bottom: `${bottom()}px`,
        'z-index': 50,
        transition: 'right 180ms ease, bottom 180ms ease',
      }}
    >
      <Show
        when={open()}
        fallback={
          <button
            ref={openButton}
            type="button"
            class="focus-ring"
            title="Ask the teaching assistant"
            aria-label="Ask the teaching assistant"
            onClick={() => setOpen(true)}
            style={{
              width: '48px',
              height: '48px',
              'border-radius': '50%',
              border: 'none',
              background: 'var(--color-teal)',
              'box-shadow': '0 4px 20px rgba(45,212,191,0.4)',
              display: 'flex',
              'align-items': 'center',
              'justify-content': 'center',
              cursor: 'pointer',
            }}
          >
            <MessageCircle size={20} color="#0a0a0f" />
          </button>
        }
      >
        <div
          role="dialog"
          aria-label="TA Assistant"
          onKeyDown={closeOnEscape}
          style={{
            width: '340px',
            'max-height': `min(500px, calc(100vh - ${bottom() + ROOM_ABOVE}px))`,
            display: 'flex',
            'flex-direction': 'column',
            'border-radius': '16px',
            background: 'var(--color-surface)',
            border: '1px solid var(--color-border)',
            'box-shadow': '0 8px 40px rgba(0,0,0,0.6)',
            overflow: 'hidden',
          }}
        >
          <div style={{ display: 'flex', 'align-items': 'center', gap: '10px', padding: '12px 14px', 'border-bottom': '1px solid var(--color-border)' }}>
            <div
              style={{
                width: '32px',
                height: '32px',
                'border-radius': '50%',
                background: 'var(--color-teal-dim)',
                display: 'flex',
                'align-items': 'center',
                'justify-content': 'center',
                'flex-shrink': 0,
              }}
            >
              <MessageCircle size={15} color="var(--color-teal)" />
            </div>
            <div style={{ flex: 1, 'min-width': 0 }}>
              <div style={{ 'font-size': '14px', 'font-weight': 600 }}>TA Assistant</div>
              <div style={{ 'font-size': '11px', color: 'var(--color-fg-muted)' }}>Ask about the lesson</div>
            </div>
            <button
              type="button"
              class="quiet-button focus-ring"
              title="Close"
              aria-label="Close"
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
            style={{
              flex: 1,
              'overflow-y': 'auto',
              'min-height': '180px',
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
                <Show
                  when={message.role !== 'escalated'}
                  fallback={
                    <div data-role="escalated" style={{ 'text-align': 'center', 'font-size': '11px', 'font-style': 'italic', color: 'var(--color-fg-muted)' }}>
                      {message.text}
                    </div>
                  }
                >
                  <Show
                    when={message.role === 'assistant'}
                    fallback={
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
                    }
                  >
                    {/* Answers keep their shape: code blocks and lists stay as the assistant wrote them. */}
                    <MarkdownView
                      text={message.text}
                      copyCode
                      class="ta-answer"
                      style="align-self: flex-start; max-width: 85%; background: var(--color-elevated); border: 1px solid var(--color-border); border-radius: 12px 12px 12px 2px; padding: 8px 12px; font-size: 12px; line-height: 1.625; overflow-wrap: anywhere; min-width: 0"
                    />
                  </Show>
                </Show>
              )}
            </For>
            <Show when={waiting()}>
              <div data-testid="ta-thinking" style={{ display: 'flex', 'align-items': 'center', gap: '8px', 'font-size': '12px', color: 'var(--color-fg-muted)' }}>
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
              onClick={() => void send()}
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
        </div>
      </Show>
    </div>
  );
}
