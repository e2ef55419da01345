// Whether the page has lost its Realtime Database connection for a while, so
// a view can say why nothing moves.
import { onValue, ref } from 'firebase/database';
import { database } from '../shell/backend';

/** How long a lost connection is tolerated before it is reported. */
export const RECONNECTING_AFTER_MS = 2000;

/**
 * Calls `onReconnecting(true)` once the connection has been down for more than
 * RECONNECTING_AFTER_MS, and `onReconnecting(false)` when it is back. Returns
 * the operation that stops watching.
 */
export function subscribeToConnection(onReconnecting: (reconnecting: boolean) => void): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  let everConnected = false;
  const stop = onValue(ref(database, '.info/connected'), (snapshot) => {
    clearTimeout(timer);
    timer = undefined;
    if (snapshot.val() === true) {
      everConnected = true;
      onReconnecting(false);
    } else if (everConnected) {
      timer = setTimeout(() => onReconnecting(true), RECONNECTING_AFTER_MS);
    }
  });
  return () => {
    clearTimeout(timer);
    stop();
  };
}
