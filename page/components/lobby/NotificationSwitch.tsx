// The lobby header's switch for "Your class is live." notifications (desktop app only).
import { Show } from 'solid-js';
import Bell from 'lucide-solid/icons/bell';
import BellOff from 'lucide-solid/icons/bell-off';
import { liveNotificationsEnabled, setLiveNotificationsEnabled } from './notification-setting';
import { createHover } from './hover';

export default function NotificationSwitch() {
  const [hovered, hover] = createHover();
  const label = () =>
    liveNotificationsEnabled() ? 'Turn off notifications when a class goes live' : 'Turn on notifications when a class goes live';

  return (
    <button
      type="button"
      data-testid="live-notifications-switch"
      title={label()}
      aria-label={label()}
      aria-pressed={liveNotificationsEnabled()}
      onClick={() => setLiveNotificationsEnabled(!liveNotificationsEnabled())}
      {...hover}
      style={{
        display: 'flex',
        'align-items': 'center',
        'justify-content': 'center',
        width: '32px',
        height: '32px',
        padding: 0,
        border: '1px solid var(--color-border)',
        'border-radius': '8px',
        background: 'none',
        color: hovered() ? 'var(--color-fg)' : 'var(--color-fg-muted)',
        cursor: 'pointer',
      }}
    >
      <Show when={liveNotificationsEnabled()} fallback={<BellOff size={14} />}>
        <Bell size={14} />
      </Show>
    </button>
  );
}
