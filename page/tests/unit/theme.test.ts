import { beforeEach, describe, expect, it } from 'vitest';
import { applyTheme, readStoredTheme, theme, toggleTheme } from '../../shell/theme';

describe('theme', () => {
  beforeEach(() => {
    localStorage.clear();
    document.documentElement.removeAttribute('data-theme');
  });

  it.each([
    [null, 'dark'],
    ['', 'dark'],
    ['Light', 'dark'],
    ['blue', 'dark'],
    ['dark', 'dark'],
    ['light', 'light'],
  ])('stored %j reads as %s and is not rewritten', async (stored, expected) => {
    if (stored !== null) localStorage.setItem('tvr_theme', stored);
    const read = readStoredTheme();
    expect(read).toBe(expected);
    applyTheme(read);
    expect(document.documentElement.getAttribute('data-theme')).toBe(expected);
    expect(localStorage.getItem('tvr_theme')).toBe(stored);
  });

  it('toggles dark → light → dark, storing and applying each', () => {
    expect(theme()).toBe('dark'); // nothing was stored when the module loaded
    toggleTheme();
    expect([theme(), localStorage.getItem('tvr_theme'), document.documentElement.dataset.theme]).toEqual([
      'light',
      'light',
      'light',
    ]);
    toggleTheme();
    expect([theme(), localStorage.getItem('tvr_theme'), document.documentElement.dataset.theme]).toEqual([
      'dark',
      'dark',
      'dark',
    ]);
  });
});
