// A note, kept across starts, that an account was signed in when the page
// last knew. It decides what to fetch ahead while auth restores, and whether
// the sign-in view may show before auth has answered; the course list still
// waits for auth and the enrollment gate.
const HINT_KEY = 'tvr_signed_in';

export function rememberSignedIn(signedIn: boolean): void {
  try {
    if (signedIn) localStorage.setItem(HINT_KEY, '1');
    else localStorage.removeItem(HINT_KEY);
  } catch {
    // Without storage the next start simply fetches nothing ahead.
  }
}

export function wasSignedIn(): boolean {
  try {
    return localStorage.getItem(HINT_KEY) === '1';
  } catch {
    return false;
  }
}
