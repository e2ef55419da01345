// Whether the page has lost its Realtime Database connection for a while, so
// a view can say why nothing moves.
//
// The SDK notices a connection that closes, but not one that stalls: a socket
// that stays open and silent (a home network that stops passing packets)
// counts as connected for as long as it stays open. So while anybody watches,
// a tiny read goes to the server every few seconds; one left unanswered past
// its deadline reports the connection as lost and drops the socket, and the
// SDK opens a new one, listens again and re-sends the writes still pending.
import { get, goOffline, goOnline, onValue, ref } from 'firebase/database';
import { database } from '../shell/backend';

/** How long a closed connection is tolerated before it is reported. */
export const RECONNECTING_AFTER_MS = 2000;
/** The pause between an answered probe and the next one. */
export const PROBE_INTERVAL_MS = 3000;
/** A probe unanswered this long means the connection has stalled. */
export const PROBE_DEADLINE_MS = 4000;
// A node no client may read: the refusal is an answer as good as data, and
// no listener ever covers it (the SDK answers reads under a listener from memory).
const PROBE_PATH = 'connection_probe';

type Watcher = (reconnecting: boolean) => void;

const watchers = new Set<Watcher>();
let reconnecting = false;
let stopWatching: (() => void) | undefined;

function report(value: boolean): void {
  if (value === reconnecting) return;
  reconnecting = value;
  for (const watcher of [...watchers]) watcher(value);
}

// One watch for the whole page, however many views ask.
function watchConnection(): () => void {
  let connected = false;
  let everConnected = false;
  let downTimer: ReturnType<typeof setTimeout> | undefined;
  let probeTimer: ReturnType<typeof setTimeout> | undefined;
  // Each probe has a number; an answer to an older one is ignored.
  let probeNumber = 0;

  const nextProbe = () => {
    clearTimeout(probeTimer);
    probeTimer = setTimeout(probe, PROBE_INTERVAL_MS);
  };
  const probe = () => {
    const mine = ++probeNumber;
    probeTimer = setTimeout(() => {
      if (mine === probeNumber && connected) stalled();
    }, PROBE_DEADLINE_MS);
    const answered = () => {
      if (mine === probeNumber && connected) nextProbe();
    };
    get(ref(database, PROBE_PATH)).then(answered, answered);
  };
  const stalled = () => {
    probeNumber++;
    report(true);
    goOffline(database);
    goOnline(database);
  };

  const stop = onValue(ref(database, '.info/connected'), (snapshot) => {
    clearTimeout(downTimer);
    clearTimeout(probeTimer);
    probeNumber++;
    connected = snapshot.val() === true;
    if (connected) {
      everConnected = true;
      report(false);
      nextProbe();
    } else if (everConnected && !reconnecting) {
      downTimer = setTimeout(() => report(true), RECONNECTING_AFTER_MS);
    }
  });
  return () => {
    clearTimeout(downTimer);
    clearTimeout(probeTimer);
    probeNumber++;
    stop();
    reconnecting = false;
  };
}

/**
 * Calls `onReconnecting(true)` once the connection has been closed for more
 * than RECONNECTING_AFTER_MS or a probe went unanswered past
 * PROBE_DEADLINE_MS, and `onReconnecting(false)` when it is back. A watcher
 * that joins while the connection is down hears so at once. Returns the
 * operation that stops watching.
 */
export function subscribeToConnection(onReconnecting: Watcher): () => void {
  const watcher: Watcher = (value) => onReconnecting(value);
  watchers.add(watcher);
  stopWatching ??= watchConnection();
  if (reconnecting) onReconnecting(true);
  return () => {
    if (!watchers.delete(watcher)) return;
    if (watchers.size === 0) {
      stopWatching?.();
      stopWatching = undefined;
    }
  };
}
