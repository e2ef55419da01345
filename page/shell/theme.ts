import { createSignal } from 'solid-js';

export type Theme = 'dark' | 'light';

export const THEME_STORAGE_KEY = 'tvr_theme';

/** The stored theme when it is exactly "light" or "dark"; otherwise "dark". */
export function readStoredTheme(): Theme {
  let stored: string | null = null;
  try {
    stored = localStorage.getItem(THEME_STORAGE_KEY);
  } catch {
    // Storage unavailable: fall through to the default.
  }
  return stored === 'light' || stored === 'dark' ? stored : 'dark';
}

export function applyTheme(value: Theme): void {
  document.documentElement.setAttribute('data-theme', value);
}

const [theme, setTheme] = createSignal<Theme>(readStoredTheme());
export { theme };

/** Switches between the themes; the only writer of the stored key. */
export function toggleTheme(): void {
  const next: Theme = theme() === 'dark' ? 'light' : 'dark';
  setTheme(next);
  try {
    localStorage.setItem(THEME_STORAGE_KEY, next);
  } catch {
    // Not persisted; the theme still applies for this session.
  }
  applyTheme(next);
}
