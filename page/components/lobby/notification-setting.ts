// Whether a course going live raises a desktop notification: on unless the
// student turned it off, remembered in local storage across starts.
import { createSignal } from 'solid-js';

export const LIVE_NOTIFICATIONS_KEY = 'tvr_live_notifications';

function readStored(): boolean {
  try {
    return localStorage.getItem(LIVE_NOTIFICATIONS_KEY) !== 'off';
  } catch {
    return true; // storage refused: the default
  }
}

const [enabled, setEnabled] = createSignal(readStored());

export const liveNotificationsEnabled = enabled;

export function setLiveNotificationsEnabled(on: boolean): void {
  setEnabled(on);
  try {
    localStorage.setItem(LIVE_NOTIFICATIONS_KEY, on ? 'on' : 'off');
  } catch {
    // storage refused: the choice holds until the app closes
  }
}
