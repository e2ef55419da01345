// The terminal panel and the chat on the built page in chromium: outside the
// desktop host, and with a stand-in bridge whose shell cannot start. The real
// shell and assistant are exercised by the desktop suite.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { cspViolations } from '../support/browser';
import { ARTIFACTS, useSharedStage } from '../support/browser-stage';
import { PAGE_ORIGIN } from '../support/services';

const ANSWER = 'Run it with:\n\n```shell\npython3 hello.py\n```\n\nThen change the **message** and run it again.';

const stage = useSharedStage();

async function openTerminalPage(options: { theme?: 'dark' | 'light'; bridge?: boolean } = {}): Promise<Page> {
  const context = await stage.newContext({ theme: options.theme });
  if (options.bridge) {
    // A bridge whose shell cannot start and whose assistant answers in Markdown.
    await context.addInitScript((answer) => {
      (window as any).__TVR_HOSTED__ = true;
      (window as any).__calls = [];
      (window as any).__TVR_BRIDGE__ = {
        invoke(command: string, args: unknown) {
          (window as any).__calls.push([command, args]);
          if (command === 'spawn_pty') return Promise.reject('Failed to open PTY: no ptys left');
          if (command === 'ask_ta') return Promise.resolve((window as any).__answer ?? answer);
          return Promise.reject(`Unknown command: ${command}`);
        },
        listen: () => () => {},
      };
    }, ANSWER);
  }
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: PAGE_ORIGIN });
  const page = await context.newPage();
  await page.goto(`${PAGE_ORIGIN}/__workbench/terminal`);
  await page.locator('.xterm-rows').waitFor();
  return page;
}

const screenRows = (page: Page) =>
  page.locator('.xterm-rows > div').evaluateAll((rows) => rows.map((row) => (row.textContent ?? '').trimEnd()).filter(Boolean));

describe('TerminalPanel and TeachingAssistantChat in a browser', () => {
  it('outside the desktop host: the yellow line only, and the chat apologises', async () => {
    const page = await openTerminalPage();
    await expect.poll(() => screenRows(page)).toEqual(['Terminal is only available in the desktop app.']);
    // The widget's own style sheet came with it.
    expect(await page.locator('.xterm-helper-textarea').evaluate((el) => getComputedStyle(el).position)).toBe('absolute');
    expect(await page.locator('.xterm-rows span').first().evaluate((el) => getComputedStyle(el).color)).toBe('rgb(251, 191, 36)');

    await page.getByLabel('Ask the teaching assistant').click();
    await page.getByLabel('Ask a question').fill('Where am I?');
    await page.getByLabel('Ask a question').press('Enter');
    // No answer: said as a failure, not as an answer, with the question back in the box and a way to ask again.
    await page.getByTestId('ta-failed').getByText('Sorry, I had trouble answering that.').waitFor();
    expect(await page.locator('.ta-answer').count()).toBe(0);
    expect(await page.getByLabel('Ask a question').inputValue()).toBe('Where am I?');
    // Asked again (and failing again here), the question is not repeated in the conversation.
    await page.getByRole('button', { name: 'Try again' }).click();
    await page.getByRole('button', { name: 'Try again' }).waitFor();
    await expect.poll(() => page.getByLabel('Ask a question').inputValue()).toBe('Where am I?');
    expect(await page.locator('[data-role=user]').allInnerTexts()).toEqual(['Where am I?']);
    expect(await cspViolations(page)).toEqual([]);
  });

  it('a long answer is shown from its start, under its question', async () => {
    const page = await openTerminalPage({ bridge: true });
    const long = Array.from({ length: 40 }, (_, i) => `Line ${i + 1} of a long answer.`).join('\n\n');
    await page.evaluate((text) => ((window as any).__answer = text), long);
    await page.getByLabel('Ask the teaching assistant').click();
    const box = page.getByLabel('Ask a question');
    for (const question of ['First question?', 'Explain everything?']) {
      await box.fill(question);
      await box.press('Enter');
      await expect.poll(() => page.locator('.ta-answer').count()).toBe(question === 'First question?' ? 1 : 2);
    }
    const area = page.getByTestId('ta-messages');
    // Where the scroll comes to rest: the question is in sight at the top, the answer's end is not.
    await expect
      .poll(() =>
        area.evaluate((element) => {
          const questions = element.querySelectorAll<HTMLElement>('[data-role=user]');
          const question = questions[questions.length - 1].getBoundingClientRect();
          const visible = element.getBoundingClientRect();
          return [question.top >= visible.top, question.bottom <= visible.bottom, element.scrollTop + element.clientHeight < element.scrollHeight - 50];
        }),
      )
      .toEqual([true, true, true]);
    expect(await page.getByTestId('ta-announcement').innerText()).toContain('Line 40 of a long answer.');
  });

  it.each(['dark', 'light'] as const)('a shell that cannot start, and an answer in Markdown (%s)', async (theme) => {
    const page = await openTerminalPage({ theme, bridge: true });
    await expect.poll(() => screenRows(page)).toEqual(['Failed to start terminal session.', 'Failed to open PTY: no ptys left']);

    await page.getByLabel('Ask the teaching assistant').click();
    await page.getByLabel('Ask a question').fill('How do I run my script?');
    await page.getByLabel('Ask a question').press('Enter');
    await page.locator('.ta-answer pre').waitFor();
    expect(await page.locator('.ta-answer pre').innerText()).toBe('python3 hello.py\n');
    expect(await page.locator('.ta-answer strong').innerText()).toBe('message');
    // The code block's copy button puts the command on the clipboard, without Markdown's closing line break.
    await page.getByRole('button', { name: 'Copy code' }).click();
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe('python3 hello.py');
    await expect.poll(() => page.getByRole('button', { name: 'Copy code' }).innerText()).toBe('Copied');
    // The student's own question stays plain text: no copy button there.
    expect(await page.locator('[data-role=user] button').count()).toBe(0);
    // No session: the question went without a directory, and only once.
    const calls = await page.evaluate(() => (window as any).__calls.map(([command]: [string]) => command));
    expect(calls).toEqual(['spawn_pty', 'ask_ta']);
    // Nobody is signed in on this page, so the back end refuses the question: the chat says so.
    await page.getByRole('button', { name: 'Escalate to instructor' }).click();
    await page.getByText("Couldn't reach your instructor. Try again.").waitFor();
    expect(await page.getByRole('button', { name: 'Escalate to instructor' }).isEnabled()).toBe(true);
    await page.waitForTimeout(400); // smooth scrolling settles
    await page.screenshot({ path: `${ARTIFACTS}terminal-chat-${theme}.png` });
  });
});
