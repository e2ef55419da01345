// What a student reads when asking for a sign-in link, or completing one,
// fails. The auth SDK's own messages ("Firebase: Error (auth/...)") name
// codes, not what to do, so every failure the SDK reports is told in plain
// words; our own failures (a timed-out write) already are.

export const ADDRESS_NOT_VALID_MESSAGE = "That doesn't look like a complete email address. Check it and try again.";
export const OFFLINE_MESSAGE = "We couldn't reach the sign-in service. Check your internet connection and try again.";
export const TOO_MANY_REQUESTS_MESSAGE = 'Too many sign-in attempts for now. Please wait a few minutes, then try again.';
export const LINK_USED_MESSAGE = 'This sign-in link has already been used or is no longer valid. Send yourself a new link.';
export const LINK_EXPIRED_MESSAGE = 'This sign-in link has expired. Send yourself a new link.';
export const LINK_OTHER_ADDRESS_MESSAGE =
  'This sign-in link was sent to a different email address. Enter the address the link was sent to.';
export const ACCOUNT_DISABLED_MESSAGE = 'This account has been turned off. Please contact Tavrel support.';
export const SERVICE_UNAVAILABLE_MESSAGE = "Sign-in isn't available right now. Please try again later.";
export const UNEXPECTED_MESSAGE = 'Something went wrong. Please try again.';

/** Where the failure happened: asking for a link, or completing one that was opened here. */
export type SignInStage = 'request' | 'complete-link';

const BY_CODE: Record<string, string> = {
  'auth/invalid-email': ADDRESS_NOT_VALID_MESSAGE,
  'auth/missing-email': ADDRESS_NOT_VALID_MESSAGE,
  'auth/network-request-failed': OFFLINE_MESSAGE,
  'auth/timeout': OFFLINE_MESSAGE,
  'auth/too-many-requests': TOO_MANY_REQUESTS_MESSAGE,
  'auth/quota-exceeded': TOO_MANY_REQUESTS_MESSAGE,
  'auth/invalid-action-code': LINK_USED_MESSAGE,
  'auth/expired-action-code': LINK_EXPIRED_MESSAGE,
  'auth/user-disabled': ACCOUNT_DISABLED_MESSAGE,
  // The service's own set-up refuses the request: nothing the student can change.
  'auth/operation-not-allowed': SERVICE_UNAVAILABLE_MESSAGE,
  'auth/unauthorized-continue-uri': SERVICE_UNAVAILABLE_MESSAGE,
  'auth/unauthorized-domain': SERVICE_UNAVAILABLE_MESSAGE,
  'auth/invalid-continue-uri': SERVICE_UNAVAILABLE_MESSAGE,
  'auth/missing-continue-uri': SERVICE_UNAVAILABLE_MESSAGE,
  'auth/invalid-api-key': SERVICE_UNAVAILABLE_MESSAGE,
  'auth/app-not-authorized': SERVICE_UNAVAILABLE_MESSAGE,
  'auth/internal-error': SERVICE_UNAVAILABLE_MESSAGE,
};

function codeOf(error: unknown): string | null {
  const code = (error as { code?: unknown } | null)?.code;
  return typeof code === 'string' ? code : null;
}

/** The sentence a student sees for a failed sign-in step. */
export function signInErrorMessage(error: unknown, stage: SignInStage = 'request'): string {
  const code = codeOf(error);
  // Completing a link, the service compares the typed address with the link's.
  if (stage === 'complete-link' && code === 'auth/invalid-email') return LINK_OTHER_ADDRESS_MESSAGE;
  if (code !== null && Object.hasOwn(BY_CODE, code)) return BY_CODE[code];
  // Any other coded failure comes from a back-end SDK, whose message names the code.
  if (code !== null) return UNEXPECTED_MESSAGE;
  if (error instanceof Error && error.message) return error.message;
  return 'Something went wrong.';
}
