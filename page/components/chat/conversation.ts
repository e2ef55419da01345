// The teaching-assistant conversation's rules: what a question carries as
// context and history. Kept apart from the panel so they read as a table.
import type { Lesson } from '../../modules/courses';

export type ChatRole = 'user' | 'assistant' | 'escalated';

export interface ChatMessage {
  role: ChatRole;
  text: string;
}

export const CHAT_TITLE = 'Teaching assistant';
/** Shown under a question that got no answer, beside the way to ask it again. */
export const ANSWER_FAILED = 'Sorry, I had trouble answering that.';
export const TRY_AGAIN_LABEL = 'Try again';
export const ESCALATED = "Question sent to instructor. They'll address it during the session.";
export const ESCALATE_LABEL = 'Escalate to instructor';
export const ESCALATING_LABEL = 'Sending…';
export const ESCALATION_SENT_LABEL = 'Sent to instructor';
export const ESCALATION_FAILED = "Couldn't reach your instructor. Try again.";
export const ESCALATION_OFFLINE = "You're offline: it goes to your instructor when the connection is back.";

/** Index of the student's latest question in the conversation, or -1. */
export function latestQuestionIndex(messages: readonly ChatMessage[]): number {
  for (let index = messages.length - 1; index >= 0; index--) if (messages[index].role === 'user') return index;
  return -1;
}

/** Where the student is: course, and the lesson when there is one. */
export function lessonContext(courseTitle: string | undefined, lesson: Lesson | null | undefined): string {
  const course = `Course: ${courseTitle ?? ''}`;
  if (!lesson) return course;
  return `${course}\nLesson: ${lesson.title ?? ''}\nDescription: ${lesson.description ?? ''}`;
}

export function withWorkingDirectory(context: string, cwd: string): string {
  return `${context}\nStudent's current working directory: ${cwd}`;
}

/** The earlier conversation as the assistant sees it: escalation notes are the student's own. */
export function historyFor(messages: readonly ChatMessage[]): Array<{ role: string; content: string }> {
  return messages.filter((message) => message.role !== 'escalated').map((message) => ({ role: message.role, content: message.text }));
}
