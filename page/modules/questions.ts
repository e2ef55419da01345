// Questions a student hands over to the instructor. The student client only
// ever adds them; the instructor's side reads, pins and upvotes them.
//
// A question waits in the database client until the back end accepts it, so
// one asked while the connection is down goes out when it returns. The client
// keeps it in memory only; in case the app closes first, each question also
// waits in local storage until the back end has answered, and the next
// classroom sends what an earlier run left there. It goes to the key it was
// first given, and the back end creates a question only once, so one that
// did arrive before the app closed is not added again.
import { onValue, push, ref, serverTimestamp, set } from 'firebase/database';
import { database } from '../shell/backend';
import { isPlainObject } from './plain-object';
import { isRecordId } from './record-id';

/** Local-storage key of the questions not yet answered by the back end. */
export const QUESTION_OUTBOX_KEY = 'tvr_question_outbox';

interface PendingQuestion {
  /** `questions/<courseId>/<lessonId>/<push key>` */
  path: string;
  uid: string;
  displayName: string;
  text: string;
}

// Questions this page has sent and not yet heard back about: not sent again.
const inFlight = new Set<string>();

function storage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

function readOutbox(): PendingQuestion[] {
  try {
    const parsed: unknown = JSON.parse(storage()?.getItem(QUESTION_OUTBOX_KEY) ?? '[]');
    return Array.isArray(parsed) ? parsed.filter(isPendingQuestion) : [];
  } catch {
    return [];
  }
}

function writeOutbox(list: PendingQuestion[]): void {
  try {
    if (list.length === 0) storage()?.removeItem(QUESTION_OUTBOX_KEY);
    else storage()?.setItem(QUESTION_OUTBOX_KEY, JSON.stringify(list));
  } catch {
    // Storage full or refused: the question still goes while the app stays open.
  }
}

function isPendingQuestion(value: unknown): value is PendingQuestion {
  if (!isPlainObject(value)) return false;
  const { path, uid, displayName, text } = value;
  if (typeof path !== 'string' || typeof uid !== 'string' || typeof displayName !== 'string' || typeof text !== 'string') {
    return false;
  }
  const parts = path.split('/');
  return parts.length === 4 && parts[0] === 'questions' && parts.slice(1).every(isRecordId);
}

function forget(path: string): void {
  writeOutbox(readOutbox().filter((question) => question.path !== path));
}

// Writes one question and keeps it in the outbox until the back end answers.
//
// A write sent on a connection that then drops may still reach the back end
// (a stalled network passes it on late) while the client sends it again on
// the new connection; the back end refuses that second copy, since it creates
// a question once. A refusal after such a drop therefore means the question
// is there, and counts as delivered.
async function send(question: PendingQuestion): Promise<void> {
  inFlight.add(question.path);
  let wasConnected = false;
  let dropped = false;
  const stopWatching = onValue(ref(database, '.info/connected'), (snapshot) => {
    if (snapshot.val() === true) wasConnected = true;
    else if (wasConnected) dropped = true;
  });
  try {
    await set(ref(database, question.path), {
      uid: question.uid,
      displayName: question.displayName,
      text: question.text,
      timestamp: serverTimestamp(),
      pinned: false,
      upvotes: 0,
    });
  } catch (error) {
    if (!(dropped && (error as { code?: unknown }).code === 'PERMISSION_DENIED')) throw error;
  } finally {
    stopWatching();
    inFlight.delete(question.path);
    forget(question.path);
  }
}

/**
 * Adds one question under `questions/<courseId>/<lessonId>`. Push keys sort in
 * posting order; the timestamp is the server's clock. Rejects with the back
 * end's error when the write is refused, and at once when an id cannot name a
 * database key (it would otherwise reach another node).
 */
export async function postQuestion(
  courseId: string,
  lessonId: string,
  uid: string,
  displayName: string,
  text: string,
): Promise<void> {
  if (!isRecordId(courseId) || !isRecordId(lessonId)) {
    throw new Error(`Cannot post a question under course "${courseId}", lesson "${lessonId}".`);
  }
  // The key alone: push without a value writes nothing.
  const key = push(ref(database, `questions/${courseId}/${lessonId}`)).key!;
  const question = { path: `questions/${courseId}/${lessonId}/${key}`, uid, displayName, text };
  writeOutbox([...readOutbox(), question]);
  await send(question);
}

/**
 * Sends, in the order they were asked, the questions of account `uid` that an
 * earlier run left unanswered (the app closed before the back end had them).
 * One the back end already has is refused by it and dropped here. Failures
 * go to the console: their conversation is gone, there is nobody to tell.
 */
export async function resendPendingQuestions(uid: string): Promise<void> {
  const mine = readOutbox().filter((question) => question.uid === uid && !inFlight.has(question.path));
  mine.sort((a, b) => (a.path < b.path ? -1 : a.path > b.path ? 1 : 0));
  await Promise.all(
    mine.map((question) =>
      send(question).catch((error) => {
        // Refused: the back end has it already (it arrived before the app closed).
        if ((error as { code?: unknown }).code !== 'PERMISSION_DENIED') console.error('Question resend failed:', error);
      }),
    ),
  );
}
