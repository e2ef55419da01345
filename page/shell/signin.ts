// Passwordless sign-in (plain link in a browser, database relay inside the
// desktop host) and the enrollment gate that every account passes.
import {
  onAuthStateChanged,
  sendSignInLinkToEmail,
  signInWithCustomToken,
  signOut,
  type User,
} from 'firebase/auth';
import type { DatabaseReference } from 'firebase/database';
import { auth } from './backend';
import {
  setAccessRetry,
  setAuthError,
  setAuthReady,
  setCurrentUser,
  relayStatus,
  setRelayCode,
  setRelayStatus,
  setStudentAccess,
  type StudentAccess,
} from './cells';
import { relayPageUrl } from './config';
import { SIGNIN_EMAIL_KEY, takeSignInLinkAtStart } from './email-link';
import { takeEarlyAccess } from './early-start';
import { isHosted } from './host';
import { relayConfirmationCode } from './relay-code';
import { wasSignedIn } from './signed-in-hint';
import { withTimeout } from './timeout';

export { SIGNIN_EMAIL_KEY };
export const NOT_ENROLLED_MESSAGE =
  'No enrollment found for this email. Please use the email address you purchased with.';
export const SIGN_IN_FAILED_MESSAGE = 'Sign-in failed. Please try again.';

const RELAY_WRITE_LIMIT_MS = 15000;
const RELAY_POLL_INTERVAL_MS = 1000;
const ACCESS_CHECK_LIMIT_MS = 15000;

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
// The latest attempt. An earlier one whose write finishes later must not
// start listening: its listener and timer would outlive every stopRelay.
let currentAttempt: RelayAttempt | null = null;

export const RELAY_SUPERSEDED_MESSAGE = 'A newer sign-in request replaced this one.';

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

/** Fetches the access check's modules ahead, for a start that expects an account. */
export function preloadAccessCheck(): void {
  loadFunctions().catch(() => {}); // a failure is reported by the check itself
}

/** Starts a relay attempt for an already normalised address. */
export async function startRelaySignIn(email: string): Promise<RelayAttempt> {
  stopRelay();
  const [{ get, onValue, ref, set }, { database }] = await loadDatabase();
  const attempt: RelayAttempt = { node: ref(database, `auth_callbacks/${crypto.randomUUID()}`), inProgress: false };
  currentAttempt = attempt;
  const nonce = attempt.node.key as string;
  const code = await relayConfirmationCode(nonce);

  await withTimeout(set(attempt.node, { status: 'pending' }), RELAY_WRITE_LIMIT_MS, 'Database write');
  if (attempt !== currentAttempt) throw new Error(RELAY_SUPERSEDED_MESSAGE);
  setRelayCode(code);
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

  await withTimeout(
    sendSignInLinkToEmail(auth, email, { url: relayContinueUrl(nonce, email), handleCodeInApp: true }),
    RELAY_WRITE_LIMIT_MS,
    'Send email',
  );
  if (attempt === currentAttempt) storeSignInEmail(email);
  return attempt;
}

/** Handles one value of an attempt's node, from the listener, the poll or the first read. */
export async function deliverRelayValue(attempt: RelayAttempt, value: unknown): Promise<void> {
  if (attempt.inProgress || value === null || typeof value !== 'object') return;
  const { status, token } = value as { status?: unknown; token?: unknown };
  // The relay page spent the link on "This wasn't me": nothing will complete
  // this attempt. A late read of an earlier attempt's node changes nothing.
  if (status === 'declined') {
    if (attempt !== currentAttempt) return;
    stopRelay();
    setRelayCode(null);
    setRelayStatus('declined');
    return;
  }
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
  setRelayCode(null);
  stopRelay();
  loadDatabase()
    .then(([{ remove }]) => remove(attempt.node))
    .catch((error) => console.error('Relay callback removal failed:', error));
}

/** "Try again" after a declined attempt: the waiting panel's status is cleared for a new request. */
export function dismissDeclinedRelay(): void {
  if (relayStatus() === 'declined') setRelayStatus(null);
}

// --- Enrollment gate ---------------------------------------------------------

// Each auth state gets a number; only the handler of the latest state writes
// the cells, so a slow access check cannot resurrect an account that has
// since signed out or been replaced, nor hand it the other account's courses.
let latestAuthState = 0;

/** Asks the back end what the signed-in account may use, and keeps the answer unless the account changed meanwhile. */
export async function fetchStudentAccess(): Promise<StudentAccess> {
  const generation = latestAuthState;
  const [{ httpsCallable }, { functions }] = await loadFunctions();
  const result = await httpsCallable<void, StudentAccess>(functions, 'getStudentAccess')();
  if (generation === latestAuthState) setStudentAccess(result.data);
  return result.data;
}

/**
 * The first access check for `user`: the launch's early answer when it was
 * asked for this same account and came back well, else the service asked now.
 */
async function firstStudentAccess(user: User): Promise<StudentAccess> {
  const generation = latestAuthState;
  const early = await takeEarlyAccess(user.uid);
  if (early === undefined) return fetchStudentAccess();
  if (generation === latestAuthState) setStudentAccess(early);
  return early;
}

export function signOutStudent(): Promise<void> {
  return signOut(auth);
}

/** Signs out without waiting; a failure goes to the console. */
export function signOutInBackground(): void {
  signOut(auth).catch((error) => console.error('Sign-out failed:', error));
}

/**
 * Whether a failed access check is the service's answer that the account may
 * not use it (refused or not valid). Anything else (no answer in time, no
 * network, the service failing) says nothing about the account, which is kept.
 */
function isRefusal(error: unknown): boolean {
  const code = (error as { code?: unknown } | null)?.code;
  return code === 'functions/unauthenticated' || code === 'functions/permission-denied';
}

/** Wait before the next access check after `failures` unanswered ones: 2 s, doubling, at most 30 s. */
export function accessRetryDelay(failures: number): number {
  return Math.min(2000 * 2 ** Math.max(failures - 1, 0), 30000);
}

let pendingRetry: { timer: ReturnType<typeof setTimeout>; run: () => void } | null = null;

function cancelAccessRetry(): void {
  if (pendingRetry) clearTimeout(pendingRetry.timer);
  pendingRetry = null;
}

/** "Try again": runs the waiting access check now. Does nothing while one runs. */
export function retryAccessCheckNow(): void {
  const retry = pendingRetry;
  if (!retry) return;
  cancelAccessRetry();
  retry.run();
}

function refuseAccount(message: string): void {
  setAccessRetry(null);
  setAuthError(message);
  signOutInBackground();
  setCurrentUser(null);
  setAuthReady(true);
}

/** The gate for one reported auth state. */
export async function handleAuthState(user: User | null): Promise<void> {
  const generation = ++latestAuthState;
  cancelAccessRetry();
  setAccessRetry(null);
  if (!user) {
    setCurrentUser(null);
    setStudentAccess(null);
    setAuthReady(true);
    return;
  }
  setAuthReady(false);
  setAuthError(null);
  await checkAccess(user, generation, 0);
}

/**
 * One access check of the gate. When the service cannot be reached the
 * account stays signed in and the check is tried again, with growing waits,
 * until the service answers or the auth state changes.
 */
async function checkAccess(user: User, generation: number, failures: number): Promise<void> {
  const isCurrent = () => generation === latestAuthState;
  if (failures > 0) setAccessRetry('checking');
  let access: StudentAccess;
  try {
    const check = failures === 0 ? firstStudentAccess(user) : fetchStudentAccess();
    access = await withTimeout(check, ACCESS_CHECK_LIMIT_MS, 'Access check');
  } catch (error) {
    if (!isCurrent()) return;
    if (isRefusal(error)) {
      console.error('Auth state handler error:', error);
      refuseAccount(SIGN_IN_FAILED_MESSAGE);
      return;
    }
    console.error('Access check could not reach the service:', error);
    const run = () => void checkAccess(user, generation, failures + 1);
    pendingRetry = {
      timer: setTimeout(() => {
        pendingRetry = null;
        run();
      }, accessRetryDelay(failures + 1)),
      run,
    };
    setAccessRetry('waiting');
    return;
  }
  if (!isCurrent()) return;
  if (access === null || typeof access !== 'object') {
    console.error('Auth state handler error:', new Error('getStudentAccess returned no access record'));
    refuseAccount(SIGN_IN_FAILED_MESSAGE);
    return;
  }
  if (access.enrolled !== true) {
    refuseAccount(NOT_ENROLLED_MESSAGE);
    return;
  }
  setAccessRetry(null);
  if (performance.getEntriesByName('tvr-gate-passed').length === 0) performance.mark('tvr-gate-passed'); // bench/startup/desktop-trace.mjs
  setCurrentUser(user);
  setAuthReady(true);
}

let started = false;

/** Installs the sign-in machinery; run once at start. */
export function initAuth(): void {
  if (started) return;
  started = true;
  // With no account remembered here the sign-in view shows at once, not after
  // auth has restored its state; should it restore one after all, the gate
  // runs as for any account and the view makes way.
  if (!wasSignedIn()) setAuthReady(true);
  takeSignInLinkAtStart();
  onAuthStateChanged(auth, (user) => void handleAuthState(user));
}
