import type { AuthContext } from './auth.ts';
import { isObject, jsonEqual, type Json } from './rtdb/tree.ts';

/**
 * The access rules a real deployment of the service has, for both databases.
 * Paths are lists of segments below the database root. The instructor tools
 * and the relay page write on the server's side and are not subject to them.
 */

// ---- Cloud Firestore -------------------------------------------------------

/** Course material for signed-in accounts; each account's own progress. Enrollment data stays server-side. */
export function canReadDocument(path: string[], auth: AuthContext | null): boolean {
  if (!auth) return false;
  if (path[0] === 'courses') return true;
  if (path[0] === 'progress') return path.length >= 2 && path[1] === auth.uid;
  return false;
}

export function canWriteDocument(path: string[], auth: AuthContext | null): boolean {
  if (!auth) return false;
  return path[0] === 'progress' && path.length >= 2 && path[1] === auth.uid;
}

// ---- Realtime Database -----------------------------------------------------

/** Read access is granted on a subtree: a location above it is not readable. */
export function canReadNode(path: string[], auth: AuthContext | null): boolean {
  if (path[0] === 'auth_callbacks') return path.length >= 2;
  if (path[0] === 'sessions' || path[0] === 'broadcasts') return auth !== null;
  return false;
}

/**
 * Where the write rule of a changed path is judged: the relay node
 * `auth_callbacks/<nonce>` or one question `questions/<course>/<lesson>/<key>`.
 * Null means no client may write there.
 */
export function writeRuleLocation(path: string[]): string[] | null {
  if (path[0] === 'auth_callbacks' && path.length >= 2) return path.slice(0, 2);
  if (path[0] === 'questions' && path.length >= 4) return path.slice(0, 4);
  return null;
}

/**
 * Judges the node at a rule location as it would be after the write.
 * - A relay node may be created, as pending, only where none exists. A pending
 *   one may be removed (an abandoned attempt). Only the relay page completes or
 *   declines it, and after that no client may change it, except that the
 *   account its token signs in may remove it once it has signed in. Otherwise
 *   whoever knows the nonce could erase the token before the waiting app
 *   reads it, or turn a declined attempt back into a pending one.
 * - A question is created once, by a signed-in account, under its own uid.
 */
export function canWriteNode(location: string[], before: Json, after: Json, auth: AuthContext | null): boolean {
  if (location[0] === 'auth_callbacks') {
    if (before === null) return jsonEqual(after, { status: 'pending' });
    if (after !== null) return false;
    if (isObject(before) && before.status === 'pending') return true;
    return isObject(before) && before.status === 'complete' && auth !== null && tokenUid(before.token) === auth.uid;
  }
  if (location[0] === 'questions') {
    return auth !== null && before === null && isObject(after) && after.uid === auth.uid;
  }
  return false;
}

/** The uid a custom token the relay left names; the server wrote it, so it is read, not verified. */
function tokenUid(token: Json | undefined): string | null {
  if (typeof token !== 'string') return null;
  try {
    const payload = JSON.parse(Buffer.from(token.split('.')[1] ?? '', 'base64url').toString('utf8'));
    return typeof payload?.uid === 'string' ? payload.uid : null;
  } catch {
    return null;
  }
}
