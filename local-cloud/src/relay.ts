import type { AuthService } from './auth.ts';
import { escapeHtml } from './http-util.ts';
import type { RealtimeDatabase } from './rtdb/database.ts';
import { isObject, isValidKey } from './rtdb/tree.ts';

export type RelayOutcome = { kind: 'page'; status: number; html: string } | { kind: 'redirect'; location: string };

const PROBLEM_TEXT: Record<string, string> = {
  INVALID_OOB_CODE: 'This sign-in link is not valid or has already been used.',
  EXPIRED_OOB_CODE: 'This sign-in link has expired.',
  INVALID_EMAIL: 'This sign-in link was sent to a different e-mail address.',
};

/**
 * The service's sign-in relay page, opened from a mailed link.
 * With `nonce` and `email` (a link the desktop app asked for) it completes the
 * link on the server and leaves a custom token at `auth_callbacks/<nonce>`,
 * where the waiting app picks it up. Without a nonce (a link asked for by the
 * page in a plain browser) it forwards the browser to the page, which completes
 * the link itself. A bad link gets a page saying so and changes nothing.
 */
export function handleRelay(query: URLSearchParams, auth: AuthService, db: RealtimeDatabase, pageUrl: string): RelayOutcome {
  const code = query.get('oobCode');
  if (!code || query.get('mode') !== 'signIn') {
    return page(400, 'Nothing to sign in', 'Open this page from the sign-in link in your e-mail.');
  }
  const nonce = query.get('nonce');
  if (nonce === null) {
    const problem = auth.checkOobCode(code, null);
    if (problem) return page(400, 'Sign-in link not accepted', `${PROBLEM_TEXT[problem]} Request a new link from Tavrel.`);
    const target = new URL(pageUrl);
    for (const [name, value] of query) if (name !== 'email') target.searchParams.set(name, value);
    return { kind: 'redirect', location: target.toString() };
  }
  const email = query.get('email');
  if (!email || !isValidKey(nonce)) {
    return page(400, 'Sign-in link not accepted', 'This sign-in link is incomplete. Request a new link from the Tavrel app.');
  }
  const node = db.get(['auth_callbacks', nonce]);
  if (!isObject(node) || node.status !== 'pending') {
    return page(
      409,
      'Sign-in request not waiting',
      'The app is no longer waiting for this link (it was used already, or a newer link was requested). Request a new link from the Tavrel app.',
    );
  }
  const problem = auth.checkOobCode(code, email);
  if (problem) return page(400, 'Sign-in link not accepted', `${PROBLEM_TEXT[problem]} Request a new link from the Tavrel app.`);
  const user = auth.consumeOobCode(code, email);
  db.set(['auth_callbacks', nonce], { status: 'complete', token: auth.mintCustomToken(user.localId) }, 'server');
  return page(200, 'You are signed in', `Signed in as ${user.email}. You can close this tab and return to the Tavrel app.`);
}

function page(status: number, title: string, text: string): RelayOutcome {
  const html = `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>${escapeHtml(title)} · Tavrel</title>
<style>body{font:16px system-ui,sans-serif;background:#0a0a0f;color:#e5e5e5;display:grid;place-items:center;min-height:90vh}
main{max-width:460px;padding:2em;border:1px solid #2a2a33;border-radius:10px;background:#14141a}h1{font-size:20px;color:${
    status === 200 ? '#2dd4bf' : '#f87171'
  }}</style></head><body><main><h1>${escapeHtml(title)}</h1><p>${escapeHtml(text)}</p></main></body></html>`;
  return { kind: 'page', status, html };
}
