// The sign-in view: e-mail form, then a panel that waits for the link to be opened.
import { createEffect, createSignal, Match, Show, Switch, type JSX } from 'solid-js';
import Radio from 'lucide-solid/icons/radio';
import ArrowRight from 'lucide-solid/icons/arrow-right';
import { authError, dismissDeclinedRelay, isHosted, relayCode, relayStatus, sendSignInLink, setAuthError } from '../shell';
import { pendingSignInLink } from '../shell/email-link';
import { signInErrorMessage } from '../shell/signin-errors';
import FinishLinkForm from '../components/signin/FinishLinkForm';
import EmailAddressField from '../components/signin/EmailAddressField';
import {
  errorLineStyle,
  headingStyle,
  introStyle,
  textButtonStyle,
} from '../components/signin/styles';

const statusLine = (color: string): JSX.CSSProperties => ({ 'font-size': '12px', margin: '12px 0 0', color });
const panelHeadingStyle: JSX.CSSProperties = { 'font-size': '15px', 'font-weight': 600, margin: 0 };

export default function Login() {
  const [address, setAddress] = createSignal('');
  const [sent, setSent] = createSignal(false);
  const [localError, setLocalError] = createSignal('');
  const [sending, setSending] = createSignal(false);
  const [submitted, setSubmitted] = createSignal(false);

  // A gate rejection after a submit brings the form (and its error line) back.
  createEffect(() => {
    if (authError() && submitted()) setSent(false);
  });

  // The gate's message outlives the view that was torn down while the access
  // check ran, so a fresh view shows it too; the next submit clears it.
  const errorText = () => localError() || authError() || '';

  const submit = async (event: SubmitEvent) => {
    event.preventDefault();
    setLocalError('');
    setAuthError(null);
    setSubmitted(true);
    setSending(true);
    try {
      await sendSignInLink(address());
      setSent(true);
    } catch (error) {
      setLocalError(signInErrorMessage(error));
    } finally {
      setSending(false);
    }
  };

  // Back to the form with the address kept, to ask for a new link.
  const tryAgain = () => {
    dismissDeclinedRelay();
    setSent(false);
  };

  const useDifferentEmail = () => {
    dismissDeclinedRelay();
    setSent(false);
    setAddress('');
  };

  return (
    <main
      style={{
        'min-height': '100%',
        height: '100%',
        background: 'var(--color-bg)',
        display: 'flex',
        'align-items': 'center',
        'justify-content': 'center',
        'overflow-y': 'auto',
      }}
    >
      <div style={{ width: '100%', 'max-width': '400px', padding: '0 24px', 'box-sizing': 'border-box' }}>
        <div style={{ display: 'flex', 'align-items': 'center', gap: '10px', 'margin-bottom': '40px' }}>
          <div
            style={{
              width: '36px',
              height: '36px',
              'border-radius': '8px',
              background: 'var(--color-teal-dim)',
              display: 'flex',
              'align-items': 'center',
              'justify-content': 'center',
              'flex-shrink': 0,
            }}
          >
            <Radio size={18} color="var(--color-teal)" />
          </div>
          <div>
            <div style={{ 'font-size': '14px', 'font-weight': 600 }}>Tavrel</div>
            <div style={{ 'font-size': '11px', color: 'var(--color-fg-muted)' }}>Student Portal</div>
          </div>
        </div>

        <div
          style={{
            background: 'var(--color-surface)',
            border: '1px solid var(--color-border)',
            'border-radius': '16px',
            padding: '32px',
          }}
        >
          <Switch>
            <Match when={pendingSignInLink()}>
              <FinishLinkForm />
            </Match>
            <Match when={!sent()}>
              <form onSubmit={submit}>
                <h1 style={headingStyle}>Sign in</h1>
                <p style={introStyle}>No password needed — we'll email you a link.</p>
                <EmailAddressField value={address()} onInput={setAddress} />
                <Show when={errorText()}>
                  <p role="alert" style={errorLineStyle}>
                    {errorText()}
                  </p>
                </Show>
                <button type="submit" class="signin-submit" disabled={sending()}>
                  <Show when={!sending()} fallback="Sending…">
                    Send Sign-In Link
                    <ArrowRight size={15} aria-hidden="true" />
                  </Show>
                </button>
              </form>
            </Match>
            <Match when={true}>
              <div style={{ 'text-align': 'center', padding: '8px 0' }}>
                <Show
                  when={relayStatus() !== 'declined'}
                  fallback={<h1 style={panelHeadingStyle}>Not signed in</h1>}
                >
                  <h1 style={panelHeadingStyle}>Check your email</h1>
                  <p style={{ 'font-size': '13px', color: 'var(--color-fg-secondary)', margin: '8px 0 0' }}>
                    {/* Inside the app the link opens in the student's browser, which asks them to confirm. */}
                    <Show
                      when={isHosted}
                      fallback={
                        <>
                          Open the link sent to <strong style={{ color: 'var(--color-fg)' }}>{address()}</strong> in
                          this browser to finish signing in.
                        </>
                      }
                    >
                      Open the link sent to <strong style={{ color: 'var(--color-fg)' }}>{address()}</strong>. Your
                      browser will ask you to confirm, then this app signs you in.
                    </Show>
                  </p>
                </Show>
                <Show when={relayStatus() === 'waiting'}>
                  <div style={statusLine('var(--color-fg-muted)')}>Waiting for sign-in from browser...</div>
                  <Show when={relayCode()}>
                    {(code) => (
                      <>
                        <div
                          data-testid="relay-code"
                          style={{
                            'margin-top': '12px',
                            'font-family': 'var(--font-mono)',
                            'font-size': '22px',
                            'font-weight': 700,
                            'letter-spacing': '0.25em',
                            'padding-left': '0.25em', // balances the spacing after the last character
                            color: 'var(--color-fg)',
                          }}
                        >
                          {code()}
                        </div>
                        <div style={statusLine('var(--color-fg-muted)')}>
                          Your browser will show this code. Confirm there only if it matches.
                        </div>
                      </>
                    )}
                  </Show>
                </Show>
                <Show when={relayStatus() === 'signing-in'}>
                  <div style={statusLine('var(--color-teal-text)')}>Completing sign-in...</div>
                </Show>
                <Show when={relayStatus() === 'error'}>
                  <div style={statusLine('var(--color-red)')}>Sign-in failed. Please try again.</div>
                </Show>
                <Show when={relayStatus() === 'declined'}>
                  <div role="alert" style={statusLine('var(--color-red)')}>
                    The sign-in was declined in your browser.
                  </div>
                  <p style={statusLine('var(--color-fg-secondary)')}>
                    Nobody was signed in. If you declined by mistake, ask for a new link.
                  </p>
                  <button
                    type="button"
                    onClick={tryAgain}
                    style={{
                      display: 'block',
                      margin: '12px auto 0',
                      padding: '8px 16px',
                      background: 'var(--color-teal)',
                      color: '#0f0f14',
                      'font-size': '13px',
                      'font-weight': 600,
                      'border-radius': '10px',
                      border: 'none',
                      cursor: 'pointer',
                    }}
                  >
                    Try again
                  </button>
                </Show>
                <Show when={authError()}>
                  <div style={statusLine('var(--color-red)')}>{authError()}</div>
                </Show>
                <button type="button" onClick={useDifferentEmail} style={textButtonStyle}>
                  Use a different email
                </button>
              </div>
            </Match>
          </Switch>
        </div>
      </div>
    </main>
  );
}
