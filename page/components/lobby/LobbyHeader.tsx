// The lobby's top bar: brand, the signed-in address, theme switch and sign-out.
import { Show } from 'solid-js';
import Radio from 'lucide-solid/icons/radio';
import Sun from 'lucide-solid/icons/sun';
import Moon from 'lucide-solid/icons/moon';
import LogOut from 'lucide-solid/icons/log-out';
import { currentUser, isDesktopApp, signOutInBackground, theme, toggleTheme } from '../../shell';
import NotificationSwitch from './NotificationSwitch';

export default function LobbyHeader() {
  const themeTooltip = () => (theme() === 'dark' ? 'Switch to light mode' : 'Switch to dark mode');

  return (
    <header
      style={{
        height: '52px',
        'flex-shrink': 0,
        display: 'flex',
        'align-items': 'center',
        gap: '12px',
        padding: '0 24px',
        background: 'var(--color-surface)',
        'border-bottom': '1px solid var(--color-border)',
        'box-sizing': 'border-box',
      }}
    >
      <div style={{ display: 'flex', 'align-items': 'center', gap: '8px' }}>
        <Radio size={15} color="var(--color-teal)" />
        <span style={{ 'font-size': '14px', 'font-weight': 600 }}>Tavrel</span>
      </div>
      <div style={{ flex: 1 }} />
      <span data-testid="account-email" style={{ 'font-size': '12px', color: 'var(--color-fg-muted)' }}>
        {currentUser()?.email ?? ''}
      </span>
      <Show when={isDesktopApp}>
        <NotificationSwitch />
      </Show>
      <button
        type="button"
        title={themeTooltip()}
        aria-label={themeTooltip()}
        class="lobby-header-button"
        onClick={() => toggleTheme()}
        style={{ width: '32px', height: '32px', padding: 0 }}
      >
        <Show when={theme() === 'dark'} fallback={<Moon size={14} />}>
          <Sun size={14} />
        </Show>
      </button>
      <button
        type="button"
        class="lobby-header-button"
        onClick={signOutInBackground}
        style={{ padding: '5px 10px', 'font-size': '12px' }}
      >
        <LogOut size={13} />
        {/* The leading blank separates the label from the icon; pre keeps the flex row from dropping it. */}
        <span style={{ 'white-space': 'pre' }}> Sign out</span>
      </button>
    </header>
  );
}
