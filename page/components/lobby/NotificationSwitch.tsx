// The lobby header's switch for "Your class is live." notifications (desktop app only).
import { Show } from 'solid-js';
import Bell from 'lucide-solid/icons/bell';
import BellOff from 'lucide-solid/icons/bell-off';
import { liveNotificationsEnabled, setLiveNotificationsEnabled } from './notification-setting';

export default function NotificationSwitch() {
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
      class="lobby-header-button"
      style={{ width: '32px', height: '32px', padding: 0 }}
    >
      <Show when={liveNotificationsEnabled()} fallback={<BellOff size={14} />}>
        <Bell size={14} />
      </Show>
    </button>
  );
}
