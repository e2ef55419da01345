// Web links and scroll-back search in the terminal panel, on the built page in
// chromium, with a stand-in bridge whose shell printed a known screenful.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { ARTIFACTS, useSharedStage } from '../support/browser-stage';
import { PAGE_ORIGIN } from '../support/services';

// 200 numbered lines (most of them in the scroll-back), two addresses and a
// look-alike that is no web address.
const OUTPUT = [
  ...Array.from({ length: 200 }, (_, n) => `line ${n} needle-${n % 50 === 0 ? 'hit' : 'miss'}`),
  'Docs: https://docs.example.test/guide?page=2 and more',
  'Local: http://127.0.0.1:8000/',
  'Not a link: ftp://files.example.test/x',
  '',
].join('\r\n');

const stage = useSharedStage();

async function openTerminal(theme: 'dark' | 'light' = 'dark'): Promise<Page> {
  const context = await stage.newContext({ theme });
  await context.addInitScript((output) => {
    let printed = false;
    (window as any).__TVR_HOSTED__ = true;
    (window as any).__TVR_BRIDGE__ = {
      invoke(command: string) {
        if (command === 'spawn_pty') return Promise.resolve(1);
        if (command === 'read_pty') {
          const result = { output: printed ? '' : output, running: true, statusMessage: null };
          printed = true;
          return Promise.resolve(result);
        }
        return Promise.resolve(null);
      },
      listen: () => () => {},
    };
  }, OUTPUT);
  const page = await context.newPage();
  await page.goto(`${PAGE_ORIGIN}/__workbench/terminal`);
  await page.locator('.xterm-rows', { hasText: 'Not a link' }).waitFor();
  return page;
}

/** The middle of the character `offset` places into `text` on the visible screen, in page coordinates. */
async function charCentre(page: Page, text: string, offset: number) {
  return page.evaluate(
    ({ text, offset }) => {
      const row = [...document.querySelectorAll('.xterm-rows > div')].find((element) =>
        (element.textContent ?? '').includes(text),
      )!;
      let index = (row.textContent ?? '').indexOf(text) + offset;
      const walker = document.createTreeWalker(row, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        const length = node.textContent!.length;
        if (index < length) {
          const range = document.createRange();
          range.setStart(node, index);
          range.setEnd(node, index + 1);
          const box = range.getBoundingClientRect();
          return { x: box.left + box.width / 2, y: box.top + box.height / 2 };
        }
        index -= length;
      }
      throw new Error(`no character ${offset} into ${text}`);
    },
    { text, offset },
  );
}

describe('terminal links and search', () => {
  it('a web address is a link: the hover hint, a plain click opens nothing, Ctrl+click opens it', async () => {
    const page = await openTerminal();
    const opened: string[] = [];
    page.context().on('page', (tab) => opened.push(tab.url()));

    const link = await charCentre(page, 'https://docs', 4);
    await page.mouse.move(link.x, link.y);
    const hint = page.getByTestId('terminal-link-hint');
    await hint.waitFor();
    expect(await hint.innerText()).toBe('Ctrl+click to open https://docs.example.test/guide?page=2');
    await page.screenshot({ path: `${ARTIFACTS}terminal-link-hover-dark.png` });

    await page.mouse.click(link.x, link.y);
    await page.waitForTimeout(500); // a plain click must open nothing: give it the chance to
    expect(opened).toEqual([]);

    // With Ctrl held, a real link lies over the address's cells and takes the
    // click: the desktop host opens such clicks in the system browser (the
    // desktop suite checks that part).
    await page.keyboard.down('Control');
    await page.getByTestId('terminal-link-target').waitFor();
    const under = (x: number, y: number) =>
      page.evaluate(([x, y]) => document.elementFromPoint(x, y)?.closest('a')?.getAttribute('href') ?? null, [x, y]);
    expect(await under(link.x, link.y)).toBe('https://docs.example.test/guide?page=2');
    const end = await charCentre(page, 'page=2', 5);
    expect(await under(end.x, end.y)).toBe('https://docs.example.test/guide?page=2');
    const after = await charCentre(page, 'and more', 1);
    expect(await under(after.x, after.y)).toBe(null);
    await page.keyboard.up('Control');
    await page.getByTestId('terminal-link-target').waitFor({ state: 'detached' });

    // Moving off the link takes the hint away; the other address and the look-alike.
    await page.mouse.move(5, 5);
    await hint.waitFor({ state: 'detached' });
    const local = await charCentre(page, 'http://127', 4);
    await page.mouse.move(local.x, local.y);
    await expect.poll(() => hint.innerText()).toBe('Ctrl+click to open http://127.0.0.1:8000/');
    const ftp = await charCentre(page, 'ftp://', 4);
    await page.mouse.move(ftp.x, ftp.y);
    await hint.waitFor({ state: 'detached' });
  });

  it('Ctrl+Shift+F searches the scroll-back: next, previous, no match, Escape', async () => {
    const page = await openTerminal();
    await page.locator('.xterm-helper-textarea').focus();
    await page.keyboard.press('Control+Shift+F');
    const field = page.getByLabel('Search the terminal');
    await expect.poll(() => field.evaluate((el) => el === document.activeElement)).toBe(true);
    const results = page.getByTestId('terminal-search-results');

    await field.fill('needle-hit');
    await expect.poll(() => results.innerText()).toMatch(/^\d of 4$/);
    const first = await results.innerText();
    await field.press('Enter');
    await expect.poll(() => results.innerText()).not.toBe(first);
    const second = await results.innerText();
    await field.press('Shift+Enter');
    await expect.poll(() => results.innerText()).toBe(first);
    // Matches in the scroll-back are scrolled into view.
    await expect.poll(() => page.locator('.xterm-rows').innerText()).toContain('needle-hit');
    await page.getByRole('button', { name: 'Next match' }).click();
    await expect.poll(() => results.innerText()).toBe(second);

    await field.fill('no-such-text');
    await expect.poll(() => results.innerText()).toBe('No results');

    await page.keyboard.press('Escape');
    await page.getByTestId('terminal-search').waitFor({ state: 'detached' });
    await expect.poll(() => page.evaluate(() => document.activeElement?.className)).toContain('xterm-helper-textarea');
  });

  it.each(['dark', 'light'] as const)('pictures of the search bar and a hovered link (%s)', async (theme) => {
    const page = await openTerminal(theme);
    await page.locator('.xterm-helper-textarea').focus();
    await page.keyboard.press('Control+Shift+F');
    // A term on the last screen, so that the link stays in view.
    await page.getByLabel('Search the terminal').fill('example');
    await expect.poll(() => page.getByTestId('terminal-search-results').innerText()).toMatch(/of 2$/);
    const link = await charCentre(page, 'https://docs', 4);
    await page.mouse.move(link.x, link.y);
    await page.getByTestId('terminal-link-hint').waitFor();
    await page.screenshot({ path: `${ARTIFACTS}terminal-search-${theme}.png` });
  });
});
