// Handing the student's latest question to the instructor: one post at a
// time, and a question the instructor has received is not sent again. The
// database client keeps a post made offline and delivers it when the
// connection is back; until it confirms, the button says it is sending (and
// why it takes long).
import { createSignal, onCleanup } from 'solid-js';
import { currentUser } from '../../shell/cells';
import { postQuestion } from '../../modules/questions';
import { subscribeToConnection } from '../../modules/connection';
import { ESCALATED, latestQuestionIndex } from './conversation';
import type { ChatSession } from './chat-session';

export interface EscalationOptions {
  courseId: () => string;
  /** Where an escalated question is filed; "unknown" when the lesson is not known. */
  lessonId: () => string | undefined;
  /** Whether the chat offers escalation at all (the connection is watched only then). */
  offered: boolean;
}

export function createEscalation(session: ChatSession, options: EscalationOptions) {
  const [escalating, setEscalating] = createSignal(false);
  const [escalatedQuestions, setEscalatedQuestions] = createSignal<ReadonlySet<number>>(new Set());
  const [failed, setFailed] = createSignal(false);
  const [offline, setOffline] = createSignal(false);
  if (options.offered) onCleanup(subscribeToConnection(setOffline));
  const latestEscalated = () => escalatedQuestions().has(latestQuestionIndex(session.messages()));

  const escalate = async () => {
    const messages = session.messages();
    const index = latestQuestionIndex(messages);
    if (index < 0 || escalating() || escalatedQuestions().has(index)) return;
    const question = messages[index].text;
    const user = currentUser();
    setEscalating(true);
    setFailed(false);
    try {
      await postQuestion(options.courseId(), options.lessonId() ?? 'unknown', user?.uid ?? 'anon', user?.email ?? 'Student', question);
      setEscalatedQuestions((indices) => new Set(indices).add(index));
      session.append({ role: 'escalated', text: ESCALATED });
    } catch (error) {
      console.error('Question escalation failed:', error);
      setFailed(true);
    } finally {
      setEscalating(false);
    }
  };

  return { escalating, latestEscalated, failed, offline, escalate };
}

export type Escalation = ReturnType<typeof createEscalation>;
