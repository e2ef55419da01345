// The lesson components in a real browser: the built page's workbench (loaded
// only under automation) from the preview server, in both themes.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { ARTIFACTS, useSharedStage } from '../support/browser-stage';
import { PAGE_ORIGIN } from '../support/services';
import type { LessonScreenState } from '../workbench/Workbench';

const stage = useSharedStage();

async function openWorkbench(name: string, theme: 'dark' | 'light' = 'dark', withoutPolicy = false): Promise<Page> {
  const context = await stage.newContext({ theme });
  if (withoutPolicy) {
    // Without the content-security policy, whatever the sanitiser let through would run.
    await context.route(`${PAGE_ORIGIN}/__workbench/**`, async (route) => {
      const response = await route.fetch();
      const headers = { ...response.headers() };
      delete headers['content-security-policy'];
      await route.fulfill({ response, headers });
    });
  }
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: PAGE_ORIGIN });
  const page = await context.newPage();
  await page.goto(`${PAGE_ORIGIN}/__workbench/${name}`);
  await page.getByTestId('workbench').waitFor();
  return page;
}

const events = (page: Page) => page.evaluate(() => window.__workbench!.events.splice(0));

describe('MarkdownView', () => {
  it('keeps line breaks and markup, and renders hostile input inert', async () => {
    const page = await openWorkbench('markdown', 'dark', true);
    const hostile = [
      'First line',
      'second line with `code` and **bold**',
      '',
      '<script>window.__ran = "script"</script>',
      '<img src="x" onerror="window.__ran = \'onerror\'">',
      '[link](javascript:window.__ran=\'link\')',
      '<a href="javascript:window.__ran=\'anchor\'" id="hostile-anchor">anchor</a>',
      '<svg><script>window.__ran = "svg"</script><circle r="4" onload="window.__ran=\'svg-onload\'"/></svg>',
      '<iframe src="javascript:parent.__ran=\'iframe\'"></iframe>',
      '<iframe srcdoc="<script>parent.__ran=1</script>"></iframe>',
      '<style>body { display: none }</style>',
      '<details open ontoggle="window.__ran=\'toggle\'">x</details>',
      '',
      '```js',
      'const a = "<b>not bold</b>";',
      '```',
    ].join('\n');
    await page.evaluate((text) => window.__workbench!.setMarkdown(text, 'a b'), hostile);
    const body = page.locator('.markdown-body');
    await body.locator('pre').waitFor();

    expect(await body.getAttribute('class')).toBe('markdown-body a b');
    // One paragraph, two lines.
    expect(await body.locator('p').first().innerHTML()).toBe(
      'First line<br>second line with <code>code</code> and <strong>bold</strong>',
    );
    expect(await body.locator('pre code').innerText()).toBe('const a = "<b>not bold</b>";\n');
    // Step instructions carry no copy buttons; only the assistant's answers do.
    expect(await body.locator('button').count()).toBe(0);

    const found = await body.evaluate((el) => ({
      dangerous: [...el.querySelectorAll('script, iframe, style, object, embed')].map((n) => n.nodeName),
      handlers: [...el.querySelectorAll('*')].flatMap((n) => [...n.attributes].filter((a) => a.name.startsWith('on')).map((a) => a.name)),
      scriptLinks: [...el.querySelectorAll('[href], [src], [xlink\\:href]')]
        .map((n) => n.getAttribute('href') ?? n.getAttribute('src') ?? '')
        .filter((value) => /^\s*javascript:/i.test(value)),
    }));
    expect(found).toEqual({ dangerous: [], handlers: [], scriptLinks: [] });

    // Following what is left of the links runs nothing either.
    for (const link of await body.locator('a').all()) await link.click();
    await page.waitForTimeout(300);
    expect(await page.evaluate(() => (window as any).__ran)).toBeUndefined();
    expect(page.url()).toBe(`${PAGE_ORIGIN}/__workbench/markdown`);
    expect(await page.locator('body').isVisible()).toBe(true);

    // The same payload put into the page unsanitised does run here, so the checks above can fail.
    await page.evaluate(() => {
      const probe = document.createElement('div');
      probe.innerHTML = '<img src="x" onerror="window.__ran = \'unsanitised\'">';
      document.body.append(probe);
    });
    await expect.poll(() => page.evaluate(() => (window as any).__ran)).toBe('unsanitised');

    await page.evaluate(() => window.__workbench!.setMarkdown(''));
    await expect.poll(() => body.innerHTML()).toBe('');
  });
});

describe('CodeSnippetPanel', () => {
  const panel = (page: Page) => page.getByTestId('code-snippet-panel');
  const push = (page: Page, code: unknown, language?: string) =>
    page.evaluate(([code, language]) => window.__workbench!.dispatchAction({ action: 'code_snippet', code, language }), [code, language] as const);
  /** Whether a transform transition is running on the panel now. */
  const sliding = (page: Page) =>
    page.evaluate(() =>
      document.getAnimations().some((a) => (a as CSSTransition).transitionProperty === 'transform'),
    );

  it('slides in, copies, replaces in place and dismisses', async () => {
    const page = await openWorkbench('snippet');
    const code = 'def greet(name):\n    # say hello\n    print(f"Hi {name}")\n    return True';
    await push(page, code, 'python');
    await expect.poll(() => sliding(page)).toBe(true);
    await expect.poll(() => panel(page).getAttribute('data-shown')).toBe('true');
    await expect.poll(() => sliding(page)).toBe(false);
    expect(await page.getByTestId('snippet-language').innerText()).toBe('PYTHON');
    expect(await page.getByTestId('snippet-code').innerText()).toBe(code);
    expect(await page.getByTestId('snippet-code').locator('.token.comment').innerText()).toBe('# say hello');
    await page.screenshot({ path: `${ARTIFACTS}snippet-dark.png` });

    // Copy through the real clipboard.
    await page.getByRole('button', { name: 'Copy' }).click();
    await page.getByRole('button', { name: 'Copied' }).waitFor();
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(code);
    await page.getByRole('button', { name: 'Copy', exact: true }).waitFor({ timeout: 3000 });

    // A second push replaces the code where it is, without sliding.
    await panel(page).evaluate((el) => ((el as any).__first = true));
    await push(page, '<p class="x">Hi</p>', 'html');
    await expect.poll(() => page.getByTestId('snippet-language').innerText()).toBe('HTML');
    expect(await sliding(page)).toBe(false);
    expect(await panel(page).evaluate((el) => (el as any).__first)).toBe(true);
    expect(await page.getByTestId('snippet-code').locator('.token.property').innerText()).toBe(' class=');

    // Read in the same task as the click: on a loaded machine the 200 ms slide-out may end before a later read.
    const shownAfterDismiss = await page.getByRole('button', { name: 'Dismiss' }).evaluate((button) => {
      (button as HTMLElement).click();
      return button.closest('[data-testid=code-snippet-panel]')!.getAttribute('data-shown');
    });
    expect(shownAfterDismiss).toBe('false');
    await panel(page).waitFor({ state: 'detached', timeout: 2000 });

    // The same record pushed again shows again.
    await push(page, '<p class="x">Hi</p>', 'html');
    await expect.poll(() => panel(page).getAttribute('data-shown')).toBe('true');
  });

  it('keeps a snippet pushed while the last one slides away; shows an empty block for one without code', async () => {
    const page = await openWorkbench('snippet');
    await push(page, 'let a = 1;', 'rust');
    await expect.poll(() => panel(page).getAttribute('data-shown')).toBe('true');
    await page.getByRole('button', { name: 'Dismiss' }).click();
    await push(page, 'let b = 2;', 'rust');
    await page.waitForTimeout(500);
    expect(await panel(page).getAttribute('data-shown')).toBe('true');
    expect(await page.getByTestId('snippet-code').innerText()).toBe('let b = 2;');

    await page.evaluate(() => window.__workbench!.dispatchAction({ action: 'code_snippet' }));
    await expect.poll(() => page.getByTestId('snippet-code').innerHTML()).toBe('&nbsp;');
    expect(await page.getByTestId('snippet-language').count()).toBe(0);
  });

  it('looks right in the light theme', async () => {
    const page = await openWorkbench('snippet', 'light');
    await push(page, 'interface User {\n  name: string; // shown\n}\nconst n = 42;', 'typescript');
    await expect.poll(() => panel(page).getAttribute('data-shown')).toBe('true');
    await expect.poll(() => sliding(page)).toBe(false);
    await page.screenshot({ path: `${ARTIFACTS}snippet-light.png` });
  });
});

const steps = Array.from({ length: 12 }, (_, i) => ({
  step_id: `s${i + 1}`,
  type: ['watch', 'follow_along', 'quiz_check_in'][i % 3],
  title: i === 1 ? 'Write a loop that prints every number from one to ten, then count down again' : `Step title ${i + 1}`,
  instructions: 'Open **hello.py** and type:\n`print("hi")`\n\n- save the file\n- run it',
  starter_code: i === 1 ? 'for n in range(1, 11):\n    print(n)' : undefined,
}));
const lessons = [
  { id: 'l1', title: 'Getting started' },
  { id: 'l2', title: 'Variables and values' },
  { id: 'l3', title: 'Loops' },
  { id: 'l4', title: 'Functions you can call from anywhere in a longer program' },
];

const liveState: LessonScreenState = {
  lessons,
  viewingLessonIndex: 1,
  maxSeenLessonIndex: 2,
  instructorLessonIndex: 2,
  steps,
  viewingStepIndex: 1,
  allowedStepIndex: 2,
  viewedStep: steps[1],
  canGoBack: true,
  canGoNext: true,
  isLiveMode: true,
  isBehindLiveStep: true,
  showReturnToLive: true,
};

const selfPacedState: LessonScreenState = {
  lessons,
  viewingLessonIndex: 0,
  allUnlocked: true,
  completedLessons: ['l2'],
  steps,
  viewingStepIndex: 0,
  allowedStepIndex: 11,
  viewedStep: steps[0],
  canGoBack: false,
  canGoNext: true,
  completedStepIds: ['s1', 's3'],
  markComplete: true,
  statusText: '2 of 12 complete',
};

describe('LessonPlanList and StepGuide', () => {
  const setLesson = (page: Page, state: LessonScreenState) => page.evaluate((s) => window.__workbench!.setLesson(s), state);

  it('live: strip, locks, review badge, lesson locks and markers', async () => {
    const page = await openWorkbench('lesson');
    // While the lessons load, placeholders rather than a message.
    expect(await page.getByTestId('lesson-plan-loading').isVisible()).toBe(true);
    expect(await page.getByTestId('no-steps').innerText()).toBe('No steps yet\nThis lesson does not have guided steps yet.');
    expect(await page.getByTestId('step-pill').count()).toBe(0);

    await setLesson(page, liveState);
    expect(await page.getByTestId('step-pill').innerText()).toBe('Step 2 / 12');
    expect(await page.getByTestId('step-number').allInnerTexts()).toEqual(
      ['01', '02', '03', '04', '05', '06', '07', '08', '09', '10', '11', '12'],
    );
    const chips = page.getByTestId('step-strip').locator('button');
    expect(await chips.evaluateAll((buttons) => buttons.map((b) => [(b as HTMLButtonElement).disabled, !!b.querySelector('[data-icon=locked]')]))).toEqual(
      steps.map((_, i) => [i > 2, i > 2]),
    );
    await chips.nth(3).click({ force: true });
    await chips.nth(0).click();
    expect(await events(page)).toEqual([['goToStep', 0]]);

    expect(await page.getByTestId('lock-badge').innerText()).toBe('Review mode');
    expect(await page.getByTestId('step-type').innerText()).toBe('FOLLOW ALONG');
    expect(await page.getByTestId('step-type').evaluate((el) => getComputedStyle(el).color)).toBe('rgb(249, 115, 22)');
    expect(await page.getByTestId('starter-code').innerText()).toBe('for n in range(1, 11):\n    print(n)');
    expect(await page.getByTestId('step-card').locator('.markdown-body strong').innerText()).toBe('hello.py');
    expect(await page.getByRole('button', { name: 'Mark complete' }).count()).toBe(0);

    // Lessons beyond the furthest one seen are locked; the instructor's lesson is marked.
    const rows = page.getByTestId('lesson-plan').locator('button');
    expect(await rows.evaluateAll((buttons) => buttons.map((b) => (b as HTMLButtonElement).disabled))).toEqual([false, false, false, true]);
    expect(await rows.nth(2).locator('svg[aria-label="Instructor is here"]').count()).toBe(1);
    await rows.nth(3).click({ force: true });
    await rows.nth(0).click();
    // The keyboard reaches the rows and the card's buttons.
    await rows.nth(0).focus();
    await page.keyboard.press('Tab');
    await page.keyboard.press('Enter');
    expect(await events(page)).toEqual([['select', 0], ['select', 1]]);
    expect(await rows.nth(1).evaluate((el) => getComputedStyle(el).outlineStyle)).toBe('solid');

    expect(await page.getByRole('button', { name: 'Next' }).evaluate((el) => getComputedStyle(el).backgroundColor)).toBe('rgb(45, 212, 191)');
    await page.getByRole('button', { name: 'Return to live' }).click();
    await page.getByRole('button', { name: 'Back' }).click();
    await page.getByRole('button', { name: 'Next' }).click();
    expect(await events(page)).toEqual([['returnToLive', undefined], ['goBack', undefined], ['goNext', undefined]]);
    await page.mouse.move(0, 0);
    await page.screenshot({ path: `${ARTIFACTS}lesson-live-dark.png` });

    // A step move beyond the strip's edge brings the viewed chip into sight, and back again.
    const chipInSight = (index: number) =>
      page.getByTestId('step-strip').evaluate((strip, i) => {
        const visible = strip.getBoundingClientRect();
        const chip = strip.children[i].getBoundingClientRect();
        return chip.left >= visible.left - 0.5 && chip.right <= visible.right + 0.5;
      }, index);
    expect(await chipInSight(11)).toBe(false);
    await setLesson(page, { ...liveState, allowedStepIndex: 11, viewedStep: steps[11], viewingStepIndex: 11 });
    expect(await chipInSight(11)).toBe(true);
    await setLesson(page, { ...liveState, viewedStep: steps[0], viewingStepIndex: 0 });
    expect(await chipInSight(0)).toBe(true);

    await setLesson(page, { ...liveState, isBehindLiveStep: false, showReturnToLive: false, viewedStep: steps[2], viewingStepIndex: 2 });
    expect(await page.getByTestId('lock-badge').innerText()).toBe('Live step lock');
    expect(await page.getByTestId('step-type').innerText()).toBe('QUIZ CHECK_IN');
    await page.evaluate(() => window.__workbench!.setTheme('light'));
    await page.screenshot({ path: `${ARTIFACTS}lesson-live-light.png` });
  });

  it('self-paced: completion marks, mark complete, status text, no badge', async () => {
    const page = await openWorkbench('lesson', 'light');
    await setLesson(page, selfPacedState);
    expect(await page.getByTestId('lock-badge').count()).toBe(0);
    const completedChips = await page
      .getByTestId('step-strip')
      .locator('button')
      .evaluateAll((buttons) => buttons.map((b) => !!b.querySelector('[data-icon=completed]')));
    expect(completedChips.slice(0, 4)).toEqual([true, false, true, false]);
    // The viewed step is completed: no "Mark complete".
    expect(await page.getByRole('button', { name: 'Mark complete' }).count()).toBe(0);
    expect(await page.getByRole('button', { name: 'Back' }).isDisabled()).toBe(true);
    expect(await page.getByTestId('step-status').innerText()).toBe('2 of 12 complete');
    expect(await page.getByTestId('step-type').innerText()).toBe('WATCH');
    expect(await page.getByTestId('lesson-plan').locator('button').nth(1).locator('svg[aria-label="Completed"]').count()).toBe(1);
    // The numbers of chips not viewed carry the theme's quiet fill, visible on a white chip.
    const numberFills = () =>
      page.getByTestId('step-number').evaluateAll((spans) => spans.slice(0, 2).map((s) => getComputedStyle(s).backgroundColor));
    expect(await numberFills()).toEqual(['rgba(45, 212, 191, 0.16)', 'rgba(0, 0, 0, 0.05)']);
    await page.screenshot({ path: `${ARTIFACTS}lesson-self-paced-light.png` });

    await setLesson(page, { ...selfPacedState, viewingStepIndex: 1, viewedStep: steps[1] });
    await page.getByRole('button', { name: 'Mark complete' }).click();
    expect(await events(page)).toEqual([['markComplete', steps[1]]]);
    await page.evaluate(() => window.__workbench!.setTheme('dark'));
    expect((await numberFills())[0]).toBe('rgba(255, 255, 255, 0.04)');
    await page.mouse.move(0, 0);
    await page.screenshot({ path: `${ARTIFACTS}lesson-self-paced-dark.png` });

    // A viewed index past the end reads as the last step.
    await setLesson(page, { ...selfPacedState, steps: steps.slice(0, 3), viewingStepIndex: 7 });
    expect(await page.getByTestId('step-pill').innerText()).toBe('Step 3 / 3');
  });
});
