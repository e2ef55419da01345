// The sign-in view: e-mail form, then a panel that waits for the link to be opened.
import { createEffect, createSignal, Show, type JSX } from 'solid-js';
import Radio from 'lucide-solid/icons/radio';
import ArrowRight from 'lucide-solid/icons/arrow-right';
import { authError, dismissDeclinedRelay, relayCode, relayStatus, sendSignInLink, setAuthError } from '../shell';

const statusLine = (color: string): JSX.CSSProperties => ({ 'font-size': '12px', 'margin-top': '12px', color });

export default function Login() {
  const [address, setAddress] = createSignal('');
  const [sent, setSent] = createSignal(false);
  const [localError, setLocalError] = createSignal('');
  const [sending, setSending] = createSignal(false);
  const [submitted, setSubmitted] = createSignal(false);
  const [focused, setFocused] = createSignal(false);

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
      setLocalError(error instanceof Error && error.message ? error.message : 'Something went wrong.');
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
    <div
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
          <Show
            when={sent()}
            fallback={
              <form onSubmit={submit}>
                <h1 style={{ 'font-size': '20px', 'font-weight': 700, margin: 0 }}>Sign in</h1>
                <p style={{ 'font-size': '13px', color: 'var(--color-fg-secondary)', margin: '4px 0 24px' }}>
                  No password needed — we'll email you a link.
                </p>
                <input
                  type="email"
                  name="email"
                  required
                  autocomplete="email"
                  placeholder="you@example.com"
                  aria-label="Email address"
                  value={address()}
                  onInput={(event) => setAddress(event.currentTarget.value)}
                  onFocus={() => setFocused(true)}
                  onBlur={() => setFocused(false)}
                  style={{
                    width: '100%',
                    'box-sizing': 'border-box',
                    padding: '12px 16px',
                    background: 'var(--color-elevated)',
                    border: `1px solid ${focused() ? 'var(--color-teal)' : 'var(--color-border)'}`,
                    'border-radius': '10px',
                    'font-size': '14px',
                    color: 'var(--color-fg)',
                    outline: 'none',
                  }}
                />
                <Show when={errorText()}>
                  <p role="alert" style={{ 'font-size': '12px', color: 'var(--color-red)', margin: '10px 0 0' }}>
                    {errorText()}
                  </p>
                </Show>
                <button
                  type="submit"
                  disabled={sending()}
                  style={{
                    width: '100%',
                    'margin-top': '10px',
                    padding: '12px 16px',
                    background: 'var(--color-teal)',
                    color: '#0f0f14',
                    'font-size': '14px',
                    'font-weight': 600,
                    'border-radius': '10px',
                    border: 'none',
                    display: 'flex',
                    'align-items': 'center',
                    'justify-content': 'center',
                    gap: '8px',
                    cursor: sending() ? 'default' : 'pointer',
                    opacity: sending() ? 0.7 : 1,
                  }}
                >
                  <Show when={!sending()} fallback="Sending…">
                    Send Sign-In Link
                    <ArrowRight size={15} />
                  </Show>
                </button>
              </form>
            }
          >
            <div style={{ 'text-align': 'center', padding: '8px 0' }}>
              <div style={{ 'font-size': '15px', 'font-weight': 600 }}>Check your email</div>
              <p style={{ 'font-size': '13px', color: 'var(--color-fg-secondary)', margin: '8px 0 0' }}>
                Click the link sent to <strong style={{ color: 'var(--color-fg)' }}>{address()}</strong> — you'll be
                signed in automatically.
              </p>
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
                        Your browser will show this code. Continue there only if it matches.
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
              <button
                type="button"
                onClick={useDifferentEmail}
                style={{
                  'margin-top': '20px',
                  'font-size': '12px',
                  color: 'var(--color-fg-muted)',
                  'text-decoration': 'underline',
                  background: 'none',
                  border: 'none',
                  cursor: 'pointer',
                }}
              >
                Use a different email
              </button>
            </div>
          </Show>
        </div>
      </div>
    </div>
  );
}
