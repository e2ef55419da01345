import { createHmac, randomBytes, timingSafeEqual } from 'node:crypto';
import type { IncomingMessage } from 'node:http';
import type { AuthService } from './auth.ts';
import { OOB_CODE_LIFETIME_MS } from './config.ts';
import { escapeHtml, readBody } from './http-util.ts';
import { relayConfirmationCode } from './relay-code.ts';
import type { RealtimeDatabase } from './rtdb/database.ts';
import { isObject, isValidKey } from './rtdb/tree.ts';

export type RelayOutcome = { kind: 'page'; status: number; html: string } | { kind: 'redirect'; location: string };

const PROBLEM_TEXT: Record<string, string> = {
  INVALID_OOB_CODE: 'This sign-in link is not valid or has already been used.',
  EXPIRED_OOB_CODE: 'This sign-in link has expired.',
  INVALID_EMAIL: 'This sign-in link was sent to a different e-mail address.',
};

/** What a confirmation form carries back; its token binds all of it. */
interface Attempt {
  nonce: string;
  email: string;
  oobCode: string;
}

export interface RelayPageOptions {
  auth: AuthService;
  db: RealtimeDatabase;
  /** Where a link asked for from a plain browser is forwarded. */
  pageUrl: string;
  /** The server's own secret; the forms' tokens are keyed from it. */
  secret: string;
  /** The origins of this server's own pages: only they may confirm. */
  ownOrigins: () => string[];
}

/**
 * The service's sign-in relay page, opened from a mailed link.
 *
 * With `nonce` and `email` (a link the desktop app asked for) opening the link
 * changes nothing: the page shows the attempt's confirmation code, the address,
 * and a form. Only the form's "Yes" button, posted from this page with its
 * token, completes the link on the server and leaves a custom token at
 * `auth_callbacks/<nonce>`, where the waiting app picks it up. So a link that
 * somebody else asked for (their app waits on the node, not the student's) is
 * refused by a student who compares the codes, and a mail scanner that fetches
 * links completes nothing. "This wasn't me" spends the link's code and marks
 * the node `status` "declined", which the app shows.
 *
 * Without a nonce (a link asked for by the page in a plain browser) it forwards
 * the browser to the page, which completes the link itself. A bad link gets a
 * page saying so and changes nothing.
 */
export class RelayPage {
  private readonly formKey: Buffer;

  constructor(private readonly options: RelayPageOptions) {
    this.formKey = createHmac('sha256', options.secret).update('relay confirmation form').digest();
  }

  /** GET: forwards a plain link, or shows the confirmation page of a desktop attempt. */
  show(query: URLSearchParams): RelayOutcome {
    const code = query.get('oobCode');
    if (!code || query.get('mode') !== 'signIn') {
      return page(400, 'Nothing to sign in', text('Open this page from the sign-in link in your e-mail.'));
    }
    const nonce = query.get('nonce');
    if (nonce === null) {
      const problem = this.options.auth.checkOobCode(code, null);
      if (problem) return notAccepted(`${PROBLEM_TEXT[problem]} Request a new link from Tavrel.`);
      const target = new URL(this.options.pageUrl);
      for (const [name, value] of query) if (name !== 'email') target.searchParams.set(name, value);
      return { kind: 'redirect', location: target.toString() };
    }
    const attempt = { nonce, email: query.get('email') ?? '', oobCode: code };
    const problem = this.problem(attempt);
    if (problem) return problem;
    return page(200, 'Sign in to Tavrel?', this.confirmationForm(attempt), true);
  }

  /** POST from the confirmation page: "Yes" completes the attempt, "This wasn't me" spends the link and declines it. */
  async answer(req: IncomingMessage): Promise<RelayOutcome> {
    if (!this.options.ownOrigins().includes(req.headers.origin ?? '')) {
      return page(403, 'Sign-in not confirmed', text('Confirm a sign-in on the page that the link in your e-mail opens.'));
    }
    const form = new URLSearchParams(await readBody(req, 16 * 1024));
    const attempt = { nonce: form.get('nonce') ?? '', email: form.get('email') ?? '', oobCode: form.get('oobCode') ?? '' };
    if (!this.tokenMatches(form.get('token') ?? '', attempt)) {
      return page(403, 'Sign-in not confirmed', text('This confirmation has expired or is not valid. Open the link in your e-mail again.'));
    }
    const choice = form.get('answer');
    if (choice !== 'confirm' && choice !== 'decline') {
      return page(400, 'Sign-in not confirmed', text('Choose one of the two buttons.'));
    }
    const problem = this.problem(attempt);
    if (problem) return problem;
    const { auth, db } = this.options;
    if (choice === 'decline') {
      // The link is spent and the waiting app told, so whoever asked for it
      // can neither complete it later nor keep waiting on it.
      auth.spendOobCode(attempt.oobCode, attempt.email);
      db.set(['auth_callbacks', attempt.nonce], { status: 'declined' }, 'server');
      return page(
        200,
        'Nothing happened',
        text(
          'No one was signed in, and this link can no longer be used. If you did not ask to sign in to Tavrel, ' +
            'you can ignore the e-mail; you can close this tab.',
        ),
        true,
      );
    }
    const user = auth.consumeOobCode(attempt.oobCode, attempt.email);
    db.set(['auth_callbacks', attempt.nonce], { status: 'complete', token: auth.mintCustomToken(user.localId) }, 'server');
    return page(200, 'You are signed in', text(`Signed in as ${user.email}. You can close this tab and return to the Tavrel app.`), true);
  }

  /** Why the attempt cannot be completed now, as a page; null when it can. Changes nothing. */
  private problem({ nonce, email, oobCode }: Attempt): RelayOutcome | null {
    if (!email || !isValidKey(nonce)) {
      return notAccepted('This sign-in link is incomplete. Request a new link from the Tavrel app.');
    }
    const node = this.options.db.get(['auth_callbacks', nonce]);
    if (!isObject(node) || node.status !== 'pending') {
      return page(
        409,
        'Sign-in request not waiting',
        text(
          'No app is waiting for this link: it was used already, a newer link was requested, or it was never asked for. ' +
            'Request a new link from the Tavrel app.',
        ),
      );
    }
    const problem = this.options.auth.checkOobCode(oobCode, email);
    if (problem) return notAccepted(`${PROBLEM_TEXT[problem]} Request a new link from the Tavrel app.`);
    return null;
  }

  private confirmationForm(attempt: Attempt): string {
    const hidden = { ...attempt, token: this.issueToken(attempt) };
    const inputs = Object.entries(hidden)
      .map(([name, value]) => `<input type="hidden" name="${name}" value="${escapeHtml(value)}">`)
      .join('');
    return `<p>The Tavrel app asked to sign in as <b>${escapeHtml(attempt.email)}</b>. It shows this code:</p>
<p class="code" data-testid="relay-code">${relayConfirmationCode(attempt.nonce)}</p>
<p>Continue only if the code in your Tavrel app is the same. If you did not ask to sign in just now, someone else may
be trying to sign in to your account: do not continue.</p>
<form method="post" action="/auth-relay">${inputs}
<button type="submit" name="answer" value="confirm">Yes, sign me in on that device</button>
<button type="submit" name="answer" value="decline" class="quiet">This wasn't me</button></form>`;
  }

  // A token per page shown: the time it was made, a random part, and a MAC
  // over both and the attempt, so a form can only confirm what it showed.
  private issueToken(attempt: Attempt): string {
    const stamp = `${Date.now()}.${randomBytes(12).toString('base64url')}`;
    return `${stamp}.${this.mac(stamp, attempt)}`;
  }

  private tokenMatches(token: string, attempt: Attempt): boolean {
    const parts = token.split('.');
    if (parts.length !== 3) return false;
    const issuedAt = Number(parts[0]);
    if (!Number.isInteger(issuedAt) || Date.now() - issuedAt > OOB_CODE_LIFETIME_MS || issuedAt > Date.now() + 60_000) return false;
    const expected = Buffer.from(this.mac(`${parts[0]}.${parts[1]}`, attempt));
    const given = Buffer.from(parts[2]);
    return expected.length === given.length && timingSafeEqual(expected, given);
  }

  private mac(stamp: string, { nonce, email, oobCode }: Attempt): string {
    return createHmac('sha256', this.formKey).update(JSON.stringify([stamp, nonce, email, oobCode])).digest('base64url');
  }
}

function text(sentence: string): string {
  return `<p>${escapeHtml(sentence)}</p>`;
}

function notAccepted(sentence: string): RelayOutcome {
  return page(400, 'Sign-in link not accepted', text(sentence));
}

function page(status: number, title: string, body: string, good = status === 200): RelayOutcome {
  const html = `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>${escapeHtml(title)} · Tavrel</title>
<meta name="viewport" content="width=device-width, initial-scale=1">
<style>body{font:16px system-ui,sans-serif;background:#0a0a0f;color:#e5e5e5;display:grid;place-items:center;min-height:90vh;margin:0}
main{max-width:460px;padding:2em;border:1px solid #2a2a33;border-radius:10px;background:#14141a}h1{font-size:20px;color:${
    good ? '#2dd4bf' : '#f87171'
  }}.code{font:700 30px ui-monospace,monospace;letter-spacing:.25em;text-align:center;margin:.6em 0;color:#fff}
form{display:flex;flex-direction:column;gap:.6em;margin-top:1.4em}button{font:600 15px system-ui,sans-serif;padding:.75em 1em;
border-radius:8px;border:none;background:#2dd4bf;color:#0f0f14;cursor:pointer}button.quiet{background:none;border:1px solid #2a2a33;
color:#a0a0b8}</style></head><body><main><h1>${escapeHtml(title)}</h1>${body}</main></body></html>`;
  return { kind: 'page', status, html };
}
