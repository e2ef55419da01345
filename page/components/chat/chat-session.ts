// One conversation with the teaching assistant: the question box, the
// questions and answers, one answer waited for at a time, and what becomes of
// a question that got none.
import { createSignal, onCleanup } from 'solid-js';
import { invoke } from '../../shell/host';
import type { Lesson } from '../../modules/courses';
import { ANSWER_FAILED, historyFor, lessonContext, withWorkingDirectory, type ChatMessage } from './conversation';

// After this long the student is offered to stop waiting for the answer.
export const STILL_THINKING_AFTER_MS = 20_000;

export interface ChatSessionOptions {
  courseTitle: () => string;
  activeLesson: () => Lesson | null | undefined;
  /** The terminal panel's session id, when there is one. */
  ptyId: () => unknown;
  /** Puts the keyboard focus in the question box. */
  focusQuestionBox: () => void;
}

export function createChatSession(options: ChatSessionOptions) {
  const [messages, setMessages] = createSignal<ChatMessage[]>([]);
  const [input, setInput] = createSignal('');
  const [waiting, setWaiting] = createSignal(false);
  const [waitingLong, setWaitingLong] = createSignal(false);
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

    let context = lessonContext(options.courseTitle(), options.activeLesson());
    const ptyId = options.ptyId();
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
    options.focusQuestionBox();
  };

  return {
    messages,
    input,
    setInput,
    waiting,
    waitingLong,
    failed,
    announcement,
    canSend,
    hasQuestion,
    append,
    send,
    tryAgain,
    stopWaiting,
  };
}

export type ChatSession = ReturnType<typeof createChatSession>;
