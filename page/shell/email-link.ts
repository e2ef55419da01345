// A mailed sign-in link opened in this browser (outside the desktop host the
// link leads back to the page). The address it was asked for is stored when
// the link is requested; a link opened where nothing is stored (another
// browser, cleared storage) waits for the student to type the address.
import { createSignal } from 'solid-js';
import { isSignInWithEmailLink, signInWithEmailLink } from 'firebase/auth';
import { auth } from './backend';
import { setAuthError } from './cells';
import { signInErrorMessage } from './signin-errors';

export const SIGNIN_EMAIL_KEY = 'tvr_signin_email';

// The query names the link brings; they leave the address bar once taken.
const LINK_PARAMETERS = ['apiKey', 'oobCode', 'mode', 'lang', 'continueUrl', 'tenantId'];

/** A link that waits for its address, or null. */
export const [pendingSignInLink, setPendingSignInLink] = createSignal<string | null>(null);

function storedAddress(): string | null {
  try {
    return localStorage.getItem(SIGNIN_EMAIL_KEY);
  } catch {
    return null;
  }
}

function forgetStoredAddress(): void {
  try {
    localStorage.removeItem(SIGNIN_EMAIL_KEY);
  } catch {
    // Nothing stored that could be removed.
  }
}

/** Drops the link's parameters from the address bar, so a reload does not spend it again. */
function clearLinkFromAddressBar(): void {
  const url = new URL(window.location.href);
  for (const name of LINK_PARAMETERS) url.searchParams.delete(name);
  window.history.replaceState(window.history.state, '', url.pathname + url.search + url.hash);
}

/** Takes the link the page was opened at, if it is one. Does not wait for the outcome. */
export function takeSignInLinkAtStart(): void {
  const link = window.location.href;
  if (!isSignInWithEmailLink(auth, link)) return;
  const email = storedAddress();
  if (!email) {
    setPendingSignInLink(link);
    return;
  }
  clearLinkFromAddressBar();
  signInWithEmailLink(auth, email, link).then(forgetStoredAddress, (error) => {
    console.error('Sign-in link completion failed:', error);
    setAuthError(signInErrorMessage(error, 'complete-link'));
  });
}

/**
 * Completes the waiting link with the address the student typed. A wrong
 * address leaves the link waiting for another try; a link the service no
 * longer accepts is dropped (its sentence goes to `authError` for the form that
 * sends a new one). The failure's sentence is thrown either way.
 */
export async function finishPendingSignInLink(email: string): Promise<void> {
  const link = pendingSignInLink();
  if (!link) return;
  try {
    await signInWithEmailLink(auth, email, link);
  } catch (error) {
    console.error('Sign-in link completion failed:', error);
    const message = signInErrorMessage(error, 'complete-link');
    const code = (error as { code?: unknown } | null)?.code;
    if (code === 'auth/invalid-action-code' || code === 'auth/expired-action-code') {
      // Back to the form that sends a new link, which shows why.
      setAuthError(message);
      dropPendingSignInLink();
    }
    throw new Error(message);
  }
  dropPendingSignInLink();
  forgetStoredAddress();
}

/** "Send a new link instead": the waiting link is given up. */
export function dropPendingSignInLink(): void {
  if (pendingSignInLink() === null) return;
  setPendingSignInLink(null);
  clearLinkFromAddressBar();
}
