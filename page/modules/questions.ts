// Questions a student hands over to the instructor. The student client only
// ever adds them; the instructor's side reads, pins and upvotes them.
import { push, ref, serverTimestamp } from 'firebase/database';
import { database } from '../shell/backend';
import { isRecordId } from './record-id';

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
  await push(ref(database, `questions/${courseId}/${lessonId}`), {
    uid,
    displayName,
    text,
    timestamp: serverTimestamp(),
    pinned: false,
    upvotes: 0,
  });
}
