// A flood of pushed output in the terminal panel, on the built page in
// chromium, with a stand-in bridge that pushes megabytes when sent "f": how
// often the widget redraws while it is behind, and how soon the last screen
// is drawn once the flood is over.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { useSharedStage } from '../support/browser-stage';
import { PAGE_ORIGIN } from '../support/services';

const stage = useSharedStage();

const FLOOD_MIB = 4;

async function openFloodingTerminal(): Promise<Page> {
  const context = await stage.newContext();
  await context.addInitScript((mib: number) => {
    const w = window as any;
    const encoder = new TextEncoder();
    const push = (text: string) =>
      document.dispatchEvent(new CustomEvent('tvr-bridge-bytes', { detail: { stream: 1, bytes: encoder.encode(text), end: null } }));
    let lineNumber = 0;
    const lines = (bytes: number) => {
      let text = '';
      while (text.length < bytes) text += `flood line ${++lineNumber} ${'x'.repeat(20)}\r\n`;
      return text;
    };
    w.__TVR_HOSTED__ = true;
    w.__TVR_PAGE_BYTES__ = true;
    w.__acked = 0;
    w.__pushed = 0;
    w.__frames = 0;
    const countFrame = () => {
      w.__frames += 1;
      requestAnimationFrame(countFrame);
    };
    requestAnimationFrame(countFrame);
    w.__TVR_BRIDGE__ = {
      invoke(command: string, args: { data?: string; bytes?: number }) {
        if (command === 'spawn_pty') return Promise.resolve(1);
        if (command === 'stream_pty') {
          setTimeout(() => push('$ '));
          return Promise.resolve(null);
        }
        if (command === 'ack_pty') w.__acked += args.bytes ?? 0;
        if (command === 'write_pty' && args.data === 'f') {
          // One delivery of 64 KiB a task, as fast as the page takes tasks.
          let left = mib * 1048576;
          const next = () => {
            const text = lines(Math.min(65536, left));
            left -= text.length;
            w.__pushed += text.length;
            push(text);
            if (left > 0) setTimeout(next);
          };
          setTimeout(next);
        }
        if (command === 'write_pty' && args.data === 'e') {
          // The flood's last delivery, too large to be drawn at once as an echo is.
          const text = lines(4096) + 'flood end\r\n$ ';
          w.__endFrame = w.__frames;
          w.__expected = text.split('\r\n').map((line) => line.trimEnd());
          push(text);
        }
        return Promise.resolve(null);
      },
      listen: () => () => {},
    };
  }, FLOOD_MIB);
  const page = await context.newPage();
  await page.goto(`${PAGE_ORIGIN}/__workbench/terminal`);
  await page.locator('.xterm-rows', { hasText: '$' }).waitFor();
  await page.locator('.xterm').click();
  return page;
}

const screenRows = (page: Page) =>
  page.locator('.xterm-rows > div').evaluateAll((rows) => rows.map((row) => (row.textContent ?? '').trimEnd()));

describe('terminal flood', () => {
  it('draws seldom while behind, and the last screen exactly and at once when the flood ends', async () => {
    const page = await openFloodingTerminal();
    await page.evaluate(() => {
      const w = window as any;
      const rows = document.querySelector('.xterm-rows')!;
      w.__rowUpdates = 0;
      new MutationObserver(() => {
        w.__rowUpdates += 1;
        if (w.__endShown === undefined && (rows.textContent ?? '').includes('flood end')) w.__endShown = w.__frames;
      }).observe(rows, { subtree: true, childList: true, characterData: true });
    });
    await page.keyboard.press('f');
    // Everything pushed is parsed once the page has acknowledged it (all but
    // the last kilobyte, which a drained page may keep for its next batch).
    await page.waitForFunction(
      (bytes) => (window as any).__pushed >= bytes && (window as any).__acked >= (window as any).__pushed - 1024,
      FLOOD_MIB * 1048576,
      { timeout: 60000 },
    );
    const { rowUpdates, frames } = await page.evaluate(() => ({
      rowUpdates: (window as any).__rowUpdates,
      frames: (window as any).__frames,
    }));
    // Still scrolling visibly (the screen moved on during the flood), yet about
    // one drawing a megabyte instead of one a frame.
    expect(rowUpdates).toBeGreaterThan(1);
    expect(rowUpdates).toBeLessThanOrEqual(2 * FLOOD_MIB + 2);
    expect(frames).toBeGreaterThan(0);

    await page.keyboard.press('e');
    await page.locator('.xterm-rows', { hasText: 'flood end' }).waitFor();
    // Drawn at most a frame after the one that follows the parse (that one
    // lets output already on its way come first), not a quarter second later.
    const framesToEnd = await page.evaluate(() => (window as any).__endShown - (window as any).__endFrame);
    expect(framesToEnd).toBeLessThanOrEqual(3);
    const expected: string[] = await page.evaluate(() => (window as any).__expected);
    const rows = await screenRows(page);
    const shown = rows.slice(0, rows.lastIndexOf('$') + 1);
    expect(shown).toEqual(expected.slice(-shown.length));
    expect(shown.length).toBeGreaterThan(10);
  });
});
