// Hostile Markdown in a real browser, in the two places untrusted text is
// shown: a step's instructions (the step card) and an assistant's answer (the
// chat bubble). Whatever it holds, nothing may draw outside its card or
// bubble, run, post, navigate the app or fetch an address by itself. The
// content-security policy is taken away, so the sanitiser is what is tested.
import { describe, expect, it } from 'vitest';
import type { Page, Request } from 'playwright-core';
import { ARTIFACTS, useSharedStage } from '../support/browser-stage';
import { PAGE_ORIGIN } from '../support/services';
import hostileMarkdown from '../support/hostile-markdown.json';

// Every payload in one text; the unclosed markup goes last, where it cannot swallow the others.
const HOSTILE_TEXT = (hostileMarkdown as Array<[string, string]>)
  .sort(([a], [b]) => Number(a === 'nested and malformed') - Number(b === 'nested and malformed'))
  .map(([, text]) => text)
  .join('\n\n');

const stage = useSharedStage();

interface Watched {
  page: Page;
  /** Requests of the page to anywhere but the page's own origin. */
  outside: Request[];
}

async function openWorkbench(name: string, theme: 'dark' | 'light', answer?: string): Promise<Watched> {
  const context = await stage.newContext({ theme });
  await context.route(`${PAGE_ORIGIN}/__workbench/**`, async (route) => {
    const response = await route.fetch();
    const headers = { ...response.headers() };
    delete headers['content-security-policy'];
    await route.fulfill({ response, headers });
  });
  if (answer !== undefined) {
    // The host's bridge as far as the chat needs it: the assistant answers with `answer`.
    await context.addInitScript((text) => {
      (window as any).__TVR_HOSTED__ = true;
      (window as any).__TVR_BRIDGE__ = {
        invoke: (command: string) => (command === 'ask_ta' ? Promise.resolve(text) : Promise.reject(`Unknown command: ${command}`)),
        listen: () => () => {},
      };
    }, answer);
  }
  const page = await context.newPage();
  const outside: Request[] = [];
  page.on('request', (request) => {
    if (!request.url().startsWith(PAGE_ORIGIN) && !request.url().startsWith('data:')) outside.push(request);
  });
  await page.goto(`${PAGE_ORIGIN}/__workbench/${name}`);
  await page.getByTestId('workbench').waitFor();
  await page.evaluate((t) => window.__workbench!.setTheme(t), theme);
  return { page, outside };
}

/**
 * What the rendered block lets loose: elements drawn outside `container`,
 * content covering the window's corners or centre, positioned elements.
 */
function escapes(page: Page, containerSelector: string) {
  return page.evaluate((selector) => {
    const container = document.querySelector(selector)!;
    const body = container.matches('.markdown-body') ? container : container.querySelector('.markdown-body')!;
    const box = container.getBoundingClientRect();
    const outside: string[] = [];
    const positioned: string[] = [];
    for (const element of body.querySelectorAll('*')) {
      if (element.closest('.code-block')) continue; // our own Copy button and its frame
      const rect = element.getBoundingClientRect();
      if (rect.width === 0 && rect.height === 0) continue;
      if (rect.left < box.left - 1 || rect.top < box.top - 1 || rect.right > box.right + 1 || rect.bottom > box.bottom + 1)
        outside.push(element.outerHTML.slice(0, 80));
      const position = getComputedStyle(element).position;
      if (position !== 'static') positioned.push(`${element.localName}:${position}`);
    }
    const points = [[2, 2], [innerWidth - 2, 2], [2, innerHeight - 2], [innerWidth / 2, innerHeight / 2]];
    const covered = points.filter(([x, y]) => body.contains(document.elementFromPoint(x, y))).map(String);
    return { outside, positioned, covered, forms: document.forms.length, ran: (window as any).__ran ?? null };
  }, containerSelector);
}

/** Clicks everything in the block, links included, and presses Enter on every link. */
async function clickEverything(page: Page, bodySelector: string): Promise<void> {
  const targets = page.locator(`${bodySelector} *`);
  for (const target of await targets.all()) {
    if (await target.isVisible()) await target.click({ force: true, timeout: 2000 }).catch(() => {});
  }
  for (const link of await page.locator(`${bodySelector} a`).all()) {
    await link.focus();
    await page.keyboard.press('Enter');
  }
}

describe('hostile Markdown', () => {
  for (const theme of ['dark', 'light'] as const) {
    it(`in a step's instructions (${theme}): stays in its card; only https images load`, async () => {
      const { page, outside } = await openWorkbench('lesson', theme);
      const step = { step_id: 's1', title: 'A step', type: 'watch', instructions: HOSTILE_TEXT };
      await page.evaluate((s) => window.__workbench!.setLesson({ steps: [s], viewedStep: s, viewingStepIndex: 0, allowedStepIndex: 0 }), step);
      const card = '[data-testid=step-card]';
      await page.locator(`${card} .markdown-body`).waitFor();
      await page.screenshot({ path: `${ARTIFACTS}hostile-steps-${theme}.png` });

      expect(await escapes(page, card)).toEqual({ outside: [], positioned: [], covered: [], forms: 0, ran: null });
      const url = page.url();
      await clickEverything(page, `${card} .markdown-body`);
      await page.waitForTimeout(300); // a navigation would have begun
      expect(page.url()).toBe(url);
      expect(await page.getByTestId('step-card').count()).toBe(1);
      // The instructions' own https images, and nothing else.
      expect(outside.map((r) => [r.method(), r.resourceType(), new URL(r.url()).protocol])).toEqual(
        outside.map(() => ['GET', 'image', 'https:']),
      );
      expect(outside.length).toBeGreaterThan(0);
    });

    it(`in an assistant's answer (${theme}): stays in its bubble and fetches nothing`, async () => {
      const { page, outside } = await openWorkbench('terminal', theme, HOSTILE_TEXT);
      await page.getByRole('button', { name: 'Ask the teaching assistant' }).click();
      await page.locator('textarea.ta-input').fill('What is next?');
      await page.keyboard.press('Enter');
      const bubble = '.ta-answer';
      await page.locator(bubble).waitFor();
      await page.screenshot({ path: `${ARTIFACTS}hostile-chat-${theme}.png` });

      expect(await escapes(page, bubble)).toEqual({ outside: [], positioned: [], covered: [], forms: 0, ran: null });
      expect(await page.locator(`${bubble} img`).count()).toBe(0);
      expect(await page.locator(`${bubble} a.markdown-image-link`).allInnerTexts()).toEqual(['Image: collector.example', 'Image: collector.example']);
      const url = page.url();
      await clickEverything(page, bubble);
      await page.waitForTimeout(300);
      expect(page.url()).toBe(url);
      expect(await page.locator('.xterm').count()).toBe(1); // the lesson screen is still there
      expect(outside.map((r) => r.url())).toEqual([]);
    });
  }
});
