// Passwordless sign-in (plain link in a browser, database relay inside the
// desktop host) and the enrollment gate that every account passes.
import {
  isSignInWithEmailLink,
  onAuthStateChanged,
  sendSignInLinkToEmail,
  signInWithCustomToken,
  signInWithEmailLink,
  signOut,
  type User,
} from 'firebase/auth';
import type { DatabaseReference } from 'firebase/database';
import { auth } from './backend';
import {
  setAuthError,
  setAuthReady,
  setCurrentUser,
  setRelayStatus,
  setStudentAccess,
  type StudentAccess,
} from './cells';
import { relayPageUrl } from './config';
import { isHosted } from './host';
import { withTimeout } from './timeout';

export const SIGNIN_EMAIL_KEY = 'tvr_signin_email';
export const NOT_ENROLLED_MESSAGE =
  'No enrollment found for this email. Please use the email address you purchased with.';
export const SIGN_IN_FAILED_MESSAGE = 'Sign-in failed. Please try again.';

const RELAY_WRITE_LIMIT_MS = 15000;
const RELAY_POLL_INTERVAL_MS = 1000;

/** Lower case, surrounding blanks removed. */
export function normalizeEmail(address: string): string {
  return address.trim().toLowerCase();
}

/** Address of the relay page for one attempt. */
export function relayContinueUrl(nonce: string, email: string): string {
  return `${relayPageUrl}?nonce=${nonce}&email=${encodeURIComponent(email)}`;
}

function storeSignInEmail(email: string): void {
  try {
    localStorage.setItem(SIGNIN_EMAIL_KEY, email);
  } catch (error) {
    console.error('Could not store the sign-in address:', error);
  }
}

/** Requests a sign-in link: by the relay inside the host, else by the plain link. */
export async function sendSignInLink(address: string): Promise<void> {
  const email = normalizeEmail(address);
  if (isHosted) {
    await startRelaySignIn(email);
  } else {
    await sendPlainLink(email);
  }
}

async function sendPlainLink(email: string): Promise<void> {
  await sendSignInLinkToEmail(auth, email, { url: relayPageUrl, handleCodeInApp: true });
  storeSignInEmail(email);
}

// --- Relay sign-in -----------------------------------------------------------

/** One relay attempt; the in-progress flag belongs to it alone. */
export interface RelayAttempt {
  node: DatabaseReference;
  inProgress: boolean;
}

let stopListening: (() => void) | null = null;
let pollTimer: ReturnType<typeof setInterval> | null = null;

/** Ends the current attempt's listening and polling. */
export function stopRelay(): void {
  if (stopListening) {
    const unsubscribe = stopListening;
    stopListening = null;
    unsubscribe();
  }
  if (pollTimer !== null) {
    clearInterval(pollTimer);
    pollTimer = null;
  }
}

/** Whether an attempt is still listening or polling (for diagnostics and tests). */
export function relayIsActive(): boolean {
  return stopListening !== null || pollTimer !== null;
}

// The relay's database and the gate's callable are loaded on first use, so
// the sign-in view's start carries only the auth SDK.
const loadDatabase = () => Promise.all([import('firebase/database'), import('./database-client')]);
const loadFunctions = () => Promise.all([import('firebase/functions'), import('./functions-client')]);

/** Starts a relay attempt for an already normalised address. */
export async function startRelaySignIn(email: string): Promise<RelayAttempt> {
  stopRelay();
  const [{ get, onValue, ref, set }, { database }] = await loadDatabase();
  const attempt: RelayAttempt = { node: ref(database, `auth_callbacks/${crypto.randomUUID()}`), inProgress: false };

  await withTimeout(set(attempt.node, { status: 'pending' }), RELAY_WRITE_LIMIT_MS, 'Database write');
  setRelayStatus('waiting');

  stopListening = onValue(
    attempt.node,
    (snapshot) => void deliverRelayValue(attempt, snapshot.val()),
    (error) => console.error('Relay callback listener failed:', error),
  );
  pollTimer = setInterval(() => {
    get(attempt.node).then(
      (snapshot) => deliverRelayValue(attempt, snapshot.val()),
      (error) => console.error('Relay callback poll failed:', error),
    );
  }, RELAY_POLL_INTERVAL_MS);
  get(attempt.node).then(
    (snapshot) => deliverRelayValue(attempt, snapshot.val()),
    (error) => console.error('Initial relay callback read failed:', error),
  );

  const nonce = attempt.node.key as string;
  await withTimeout(
    sendSignInLinkToEmail(auth, email, { url: relayContinueUrl(nonce, email), handleCodeInApp: true }),
    RELAY_WRITE_LIMIT_MS,
    'Send email',
  );
  storeSignInEmail(email);
  return attempt;
}

/** Handles one value of an attempt's node, from the listener, the poll or the first read. */
export async function deliverRelayValue(attempt: RelayAttempt, value: unknown): Promise<void> {
  if (attempt.inProgress || value === null || typeof value !== 'object') return;
  const { status, token } = value as { status?: unknown; token?: unknown };
  if (status !== 'complete' || typeof token !== 'string' || token === '') return;

  attempt.inProgress = true;
  setRelayStatus('signing-in');
  try {
    await signInWithCustomToken(auth, token);
  } catch (error) {
    console.error('Custom token sign-in failed:', error);
    setRelayStatus('error');
    attempt.inProgress = false;
    return;
  }
  setRelayStatus(null);
  stopRelay();
  loadDatabase()
    .then(([{ remove }]) => remove(attempt.node))
    .catch((error) => console.error('Relay callback removal failed:', error));
}

// --- Enrollment gate ---------------------------------------------------------

/** Asks the back end what the signed-in account may use, and keeps the answer. */
export async function fetchStudentAccess(): Promise<StudentAccess> {
  const [{ httpsCallable }, { functions }] = await loadFunctions();
  const result = await httpsCallable<void, StudentAccess>(functions, 'getStudentAccess')();
  const access = result.data;
  setStudentAccess(access);
  return access;
}

export function signOutStudent(): Promise<void> {
  return signOut(auth);
}

function signOutInBackground(): void {
  signOut(auth).catch((error) => console.error('Sign-out failed:', error));
}

// Each auth state gets a number; only the handler of the latest state writes
// the cells, so a slow access check cannot resurrect an account that has
// since signed out or been replaced.
let latestAuthState = 0;

/** The gate for one reported auth state. */
export async function handleAuthState(user: User | null): Promise<void> {
  const generation = ++latestAuthState;
  const isCurrent = () => generation === latestAuthState;
  setAuthReady(false);
  if (!user) {
    setCurrentUser(null);
    setStudentAccess(null);
    setAuthReady(true);
    return;
  }
  try {
    setAuthError(null);
    const access = await fetchStudentAccess();
    if (!isCurrent()) return;
    if (access === null || typeof access !== 'object') throw new Error('getStudentAccess returned no access record');
    if (access.enrolled !== true) {
      setAuthError(NOT_ENROLLED_MESSAGE);
      signOutInBackground();
      setCurrentUser(null);
      setAuthReady(true);
      return;
    }
    setCurrentUser(user);
    setAuthReady(true);
  } catch (error) {
    if (!isCurrent()) return;
    console.error('Auth state handler error:', error);
    setAuthError(SIGN_IN_FAILED_MESSAGE);
    signOutInBackground();
    setCurrentUser(null);
    setAuthReady(true);
  }
}

/** Completes an e-mail link the page was opened at. Does not wait for the outcome. */
function completeSignInLink(): void {
  const link = window.location.href;
  if (!isSignInWithEmailLink(auth, link)) return;
  let email: string | null = null;
  try {
    email = localStorage.getItem(SIGNIN_EMAIL_KEY);
  } catch {
    email = null;
  }
  if (!email) return;
  signInWithEmailLink(auth, email, link).then(
    () => localStorage.removeItem(SIGNIN_EMAIL_KEY),
    (error) => console.error('Sign-in link completion failed:', error),
  );
}

let started = false;

/** Installs the sign-in machinery; run once at start. */
export function initAuth(): void {
  if (started) return;
  started = true;
  completeSignInLink();
  onAuthStateChanged(auth, (user) => void handleAuthState(user));
}
