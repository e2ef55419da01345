// The conversation: the student's questions as plain text, the assistant's
// answers as Markdown, a failed answer with "Try again", and the wait.
import { createEffect, For, on, Show } from 'solid-js';
import RotateCcw from 'lucide-solid/icons/rotate-ccw';
import MarkdownView from '../MarkdownView';
import { ANSWER_FAILED, TRY_AGAIN_LABEL } from './conversation';
import type { ChatSession } from './chat-session';

const prefersReducedMotion = () =>
  typeof window !== 'undefined' && typeof window.matchMedia === 'function' && window.matchMedia('(prefers-reduced-motion: reduce)').matches;

export default function MessageList(props: { session: ChatSession }) {
  const session = props.session;
  let messageArea: HTMLDivElement | undefined;

  // A new question scrolls to the end; an answer is shown from its start,
  // with the question it answers above it, so a long one is read downwards.
  createEffect(
    on([session.messages, session.waiting, session.failed], ([list]) => {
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

  return (
    <div ref={messageArea} data-testid="ta-messages" tabIndex={0} aria-label="Conversation" class="focus-ring ta-messages">
      <Show when={session.messages().length === 0}>
        <div class="ta-empty">
          <div>Hi! I'm your TA.</div>
          <div>Ask me anything about the current lesson.</div>
        </div>
      </Show>
      <For each={session.messages()}>
        {(message) => (
          <>
            <Show when={message.role === 'escalated'}>
              <div data-role="escalated" class="ta-escalated-note">
                {message.text}
              </div>
            </Show>
            <Show when={message.role === 'user'}>
              <div data-role="user" class="ta-question">
                {message.text}
              </div>
            </Show>
            <Show when={message.role === 'assistant'}>
              {/* Answers keep their shape: code blocks and lists stay as the assistant wrote them. */}
              <MarkdownView text={message.text} copyCode class="ta-answer" />
            </Show>
            <Show when={session.failed() === message}>
              <div data-testid="ta-failed" class="ta-failed">
                <span>{ANSWER_FAILED}</span>
                <button type="button" class="quiet-button focus-ring ta-try-again" onClick={session.tryAgain} disabled={session.waiting()}>
                  <RotateCcw size={11} />
                  {TRY_AGAIN_LABEL}
                </button>
              </div>
            </Show>
          </>
        )}
      </For>
      <Show when={session.waiting()}>
        <div data-testid="ta-thinking" class="ta-thinking">
          <span class="thinking-dots" aria-hidden="true">
            <span />
            <span />
            <span />
          </span>
          <span role="status">{session.waitingLong() ? 'Still thinking…' : 'Thinking…'}</span>
          <Show when={session.waitingLong()}>
            <button type="button" class="quiet-button focus-ring ta-stop-waiting" onClick={session.stopWaiting}>
              Stop waiting
            </button>
          </Show>
        </div>
      </Show>
    </div>
  );
}
