// Shown in place of the splash while a signed-in account's access check
// cannot reach the service; the account is kept and the check retried.
import type { JSX } from 'solid-js';
import { accessRetry } from '../shell/cells';
import { retryAccessCheckNow, signOutInBackground } from '../shell/signin';

const button = (primary: boolean): JSX.CSSProperties => ({
  padding: '6px 14px',
  'border-radius': '8px',
  'font-size': '12px',
  'font-weight': 600,
  'font-family': 'inherit',
  cursor: 'pointer',
  border: primary ? 'none' : '1px solid var(--color-border)',
  background: primary ? 'var(--color-teal)' : 'none',
  color: primary ? '#0f0f14' : 'var(--color-fg-secondary)',
});

export default function ServiceUnreachable() {
  const checking = () => accessRetry() === 'checking';
  return (
    <div class="splash" style={{ 'flex-direction': 'column', gap: '14px' }}>
      <span role="status" style={{ 'font-size': '13px', color: 'var(--color-fg-secondary)' }}>
        Can't reach Tavrel. Retrying…
      </span>
      <div style={{ display: 'flex', gap: '8px' }}>
        <button
          type="button"
          disabled={checking()}
          onClick={retryAccessCheckNow}
          style={{ ...button(true), opacity: checking() ? 0.6 : 1, cursor: checking() ? 'default' : 'pointer' }}
        >
          Try again
        </button>
        <button type="button" onClick={signOutInBackground} style={button(false)}>
          Sign out
        </button>
      </div>
    </div>
  );
}
