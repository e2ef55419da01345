// A keystroke's way back to the screen in the terminal panel, on the built
// page in chromium, with a stand-in bridge whose shell echoes what it is sent.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { useSharedStage } from '../support/browser-stage';
import { PAGE_ORIGIN } from '../support/services';
import { CURSOR_REST_AFTER_MS, RESTING_CURSOR_CLASS } from '../../components/resting-cursor';

const stage = useSharedStage();

async function openEchoingTerminal(): Promise<Page> {
  const context = await stage.newContext();
  await context.addInitScript(() => {
    const w = window as any;
    let output = '$ ';
    w.__TVR_HOSTED__ = true;
    w.__calls = [];
    w.__TVR_BRIDGE__ = {
      invoke(command: string, args: { data?: string }) {
        w.__calls.push([command, args]);
        if (command === 'spawn_pty') return Promise.resolve(1);
        if (command === 'write_pty') {
          // "z" makes the shell print a screenful; anything else is echoed.
          output += args.data === 'z' ? 'z\r\n' + 'line of output\r\n'.repeat(300) : args.data;
          return Promise.resolve(null);
        }
        if (command === 'read_pty') {
          const result = { output, running: true, statusMessage: null };
          output = '';
          return Promise.resolve(result);
        }
        return Promise.resolve(null);
      },
      listen: () => () => {},
    };
    // Where the next change to the rows is made: inside an animation frame's
    // callbacks (and the microtasks they queue) or in a task of its own.
    let inFrame = false;
    const ask = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = (callback) =>
      ask((t) => {
        inFrame = true;
        try {
          callback(t);
        } finally {
          queueMicrotask(() => (inFrame = false));
        }
      });
    w.__watchRows = (text: string) => {
      const rows = document.querySelector('.xterm-rows')!;
      const watch = (w.__rowsChanged = { inFrame: null as boolean | null });
      const observer = new MutationObserver(() => {
        if (!(rows.textContent ?? '').includes(text)) return;
        observer.disconnect();
        watch.inFrame = inFrame;
      });
      observer.observe(rows, { subtree: true, childList: true, characterData: true });
    };
  });
  const page = await context.newPage();
  await page.goto(`${PAGE_ORIGIN}/__workbench/terminal`);
  await page.locator('.xterm-rows', { hasText: '$' }).waitFor();
  await page.locator('.xterm').click();
  return page;
}

const cursorStyle = (page: Page) =>
  page.locator('.xterm-cursor').evaluate((cursor) => {
    const style = getComputedStyle(cursor);
    return { animation: style.animationName, background: style.backgroundColor };
  });

const rowsChangedInFrame = (page: Page) => page.evaluate(() => (window as any).__rowsChanged.inFrame);

describe('terminal echo', () => {
  it('a keystroke after the cursor rested is sent and echoed without the widget rebuilding its styles', async () => {
    const page = await openEchoingTerminal();
    expect((await cursorStyle(page)).animation).not.toBe('none');
    await expect
      .poll(() => page.locator('.xterm').evaluate((el, name) => el.classList.contains(name), RESTING_CURSOR_CLASS), {
        timeout: CURSOR_REST_AFTER_MS + 10000,
      })
      .toBe(true);
    // At rest the cursor stays drawn and does not blink.
    expect(await cursorStyle(page)).toEqual({ animation: 'none', background: 'rgb(45, 212, 191)' });

    await page.evaluate(() => {
      const w = window as any;
      w.__styleWrites = 0;
      new MutationObserver((records) => {
        w.__styleWrites += records.filter((r) => (r.target as Element).closest?.('style') || r.target.parentElement?.closest('style')).length;
      }).observe(document, { subtree: true, childList: true, characterData: true });
    });
    await page.keyboard.press('x');
    await page.locator('.xterm-rows', { hasText: '$ x' }).waitFor();
    expect(await page.evaluate(() => (window as any).__calls.filter((c: unknown[]) => c[0] === 'write_pty'))).toEqual([
      ['write_pty', { id: 1, data: 'x' }],
    ]);
    expect((await cursorStyle(page)).animation).not.toBe('none');
    expect(await page.evaluate(() => (window as any).__styleWrites)).toBe(0);
  });

  it('an echo is drawn in the task that took it in, a screenful in an animation frame', async () => {
    const page = await openEchoingTerminal();
    await page.evaluate(() => (window as any).__watchRows('$ y'));
    await page.keyboard.press('y');
    await page.locator('.xterm-rows', { hasText: '$ y' }).waitFor();
    expect(await rowsChangedInFrame(page)).toBe(false);

    await page.evaluate(() => (window as any).__watchRows('line of output'));
    await page.keyboard.press('z');
    await page.locator('.xterm-rows', { hasText: 'line of output' }).waitFor();
    expect(await rowsChangedInFrame(page)).toBe(true);
  });
});
