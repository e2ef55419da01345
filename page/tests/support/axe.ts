// axe-core's accessibility rules run inside a playwright page. Only serious
// and critical findings count; each is listed with its rule, the elements it
// names and axe's own summary, so a failing test says what to fix.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import type { Page } from 'playwright-core';
import type { AxeResults, Result } from 'axe-core';

const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

const COUNTED_IMPACTS = new Set(['serious', 'critical']);
const COUNTED_FROM_MODERATE = new Set(['moderate', 'serious', 'critical']);

/** Runs axe on the page's document (not inside frames: those are the video service's pages). */
async function runAxe(page: Page, counted: ReadonlySet<string> = COUNTED_IMPACTS): Promise<Result[]> {
  // Evaluated through the debugging protocol, so the page's script policy does not apply.
  const loaded = await page.evaluate(() => typeof (window as any).axe === 'object');
  if (!loaded) await page.evaluate(axeSource);
  const results: AxeResults = await page.evaluate(() =>
    (window as any).axe.run(document, { iframes: false, resultTypes: ['violations'] }),
  );
  return results.violations.filter((violation) => counted.has(violation.impact ?? ''));
}

/** One line per element: "rule (impact) target: summary". */
export function describeViolations(violations: Result[]): string[] {
  return violations.flatMap((violation) =>
    violation.nodes.map(
      (node) =>
        `${violation.id} (${violation.impact}) ${node.target.join(' ')}: ${(node.failureSummary ?? violation.help).replace(/\s+/g, ' ').trim()}`,
    ),
  );
}

/** The serious and critical findings on the page as it is now, one readable line each; empty when there are none. */
export async function seriousViolations(page: Page): Promise<string[]> {
  return describeViolations(await runAxe(page));
}

/** The moderate, serious and critical findings (among them content outside landmarks), one line each. */
export async function moderateViolations(page: Page): Promise<string[]> {
  return describeViolations(await runAxe(page, COUNTED_FROM_MODERATE));
}
