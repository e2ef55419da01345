// Whether keyboard focus can be seen: the window is pictured while each stop
// of the Tab order holds the focus and again once that stop has let it go; a
// stop whose picture does not change shows no focus at all.
import type { Page } from 'playwright-core';
import { PNG } from 'pngjs';

// Smoothing of edges may move a few pixels by a shade between two pictures of
// the same window; a focus ring changes many, by far more.
const SHADE = 16;
const MIN_CHANGED_PIXELS = 20;

function changedPixels(before: Buffer, after: Buffer): number {
  const [a, b] = [PNG.sync.read(before).data, PNG.sync.read(after).data];
  let changed = 0;
  for (let i = 0; i < a.length; i += 4) {
    if (Math.abs(a[i] - b[i]) > SHADE || Math.abs(a[i + 1] - b[i + 1]) > SHADE || Math.abs(a[i + 2] - b[i + 2]) > SHADE) changed++;
  }
  return changed;
}

interface Stop {
  label: string;
  /** False for stops whose look is not ours to judge. */
  judged: boolean;
}

/** Describes the focused element. */
function focusedStop(page: Page): Promise<Stop | null> {
  return page.evaluate(() => {
    const element = document.activeElement as HTMLElement | null;
    if (!element || element === document.body) return null;
    const name = element.getAttribute('aria-label') ?? element.getAttribute('title') ?? element.innerText?.trim().slice(0, 40) ?? '';
    const label = `${element.tagName.toLowerCase()}${element.getAttribute('role') ? `[role=${element.getAttribute('role')}]` : ''} "${name}"`;
    // Frames hold the video service's own player, not our controls.
    return { label, judged: element.tagName !== 'IFRAME' };
  });
}

const picture = (page: Page) => page.screenshot({ animations: 'disabled', caret: 'hide' });

/**
 * Presses Tab through up to `maxStops` stops from where the focus is now,
 * round to where it started, and returns the stops that look the same focused
 * and unfocused. Each stop is blurred before the next Tab, so the terminal,
 * which keeps Tab for its shell, is passed like any other stop.
 */
export async function stopsWithoutVisibleFocus(page: Page, maxStops = 60): Promise<string[]> {
  const invisible: string[] = [];
  await page.keyboard.press('Tab');
  const seen = new Set<string>();
  let wrapped = false;
  for (let i = 0; i < maxStops; i++) {
    const stop = await focusedStop(page);
    if (!stop) {
      // Past the last stop the focus leaves the document; the next Tab brings it back to the first.
      if (wrapped) break;
      wrapped = true;
      await page.keyboard.press('Tab');
      continue;
    }
    const key = await page.evaluate(() => {
      // Marks each stop once, to notice when Tab has come round to the first again.
      const element = document.activeElement as HTMLElement & { __tabStop?: number };
      element.__tabStop ??= Math.random();
      return element.__tabStop;
    });
    if (seen.has(String(key))) break;
    seen.add(String(key));
    if (stop.judged) {
      const focused = await picture(page);
      // Blurring keeps the element as the starting point of the next Tab.
      await page.evaluate(() => (document.activeElement as HTMLElement).blur());
      if (changedPixels(focused, await picture(page)) < MIN_CHANGED_PIXELS) invisible.push(stop.label);
    }
    await page.keyboard.press('Tab');
  }
  if (seen.size === 0) invisible.push('(Tab reached no element)');
  return invisible;
}
