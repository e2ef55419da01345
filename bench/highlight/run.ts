// Highlighter benchmark: how long the code snippet panel's highlighter takes
// for large snippets in the page, the cases that used to take it quadratic
// time (unclosed comment openers, unclosed strings) included: highlight() as
// the panel calls it (uncoloured past HIGHLIGHT_LIMIT, 128 KiB) and
// colourise(), the passes on the whole text whatever its length.
//
// Run (needs the built page, page/dist, and a free port 4173):
//   npm --prefix page run build
//   cd page && npx vite-node ../bench/highlight/run.ts [runs]
//
// Method: the built page's workbench is served by the preview server and
// opened in Debian's chromium; each input is made here, handed to the page
// once, then highlighted `runs` times (after one warm-up run) with the page's
// own clock around the call alone. Printed: medians in milliseconds (and the
// slowest colourise() run), and the size of the coloured HTML.
import { launchChromium } from '../../page/tests/support/browser';
import { PAGE_ORIGIN, startPreview } from '../../page/tests/support/services';

const RUNS = Number(process.argv[2] ?? 7);
const MiB = 1024 * 1024;

/** `unit` repeated to `bytes` characters. */
const fill = (unit: string, bytes: number) => unit.repeat(Math.ceil(bytes / unit.length)).slice(0, bytes);

const JS = `import { readFile } from 'node:fs/promises';
// Counts the words of a file, ignoring case.
export async function countWords(path: string): Promise<Map<string, number>> {
  const text = await readFile(path, "utf8"); /* whole file */
  const counts = new Map<string, number>();
  for (const word of text.toLowerCase().split(/\\s+/)) {
    if (word !== '') counts.set(word, (counts.get(word) ?? 0) + 1);
  }
  return counts; // 3.14 and 1_000 are numbers, \`template \${x}\` a string
}
`;
const PYTHON = `def fizzbuzz(n: int) -> str:
    """Fizz for 3, Buzz for 5."""
    if n % 15 == 0:
        return "FizzBuzz"  # both
    elif n % 3 == 0:
        return 'Fizz'
    return str(n) if n else None
print([fizzbuzz(i) for i in range(1, 101)], True, False)
`;
const HTML = `<!-- the card -->
<section class="card" data-id='42'>
  <h2 title="Lesson \\"one\\"">Hello</h2><img src="a.png" alt="A">
</section>
`;

const CASES: Array<[string, string, string]> = [
  ['128 KiB of JavaScript (the limit)', 'javascript', fill(JS, 128 * 1024)],
  ['128 KiB of HTML (the limit)', 'html', fill(HTML, 128 * 1024)],
  ['1 MiB of JavaScript', 'javascript', fill(JS, MiB)],
  ['1 MiB of Python', 'python', fill(PYTHON, MiB)],
  ['1 MiB of HTML', 'html', fill(HTML, MiB)],
  ['160 KB of unclosed <!-- (html)', 'html', fill('<!--', 160 * 1024)],
  ['320 KB of unclosed <!-- (html)', 'html', fill('<!--', 320 * 1024)],
  ['1 MiB of unclosed <!-- (html)', 'html', fill('<!--', MiB)],
  ['1 MiB of unclosed /* (javascript)', 'javascript', fill('/*', MiB)],
  ['1 MiB of unclosed "\\ (javascript)', 'javascript', fill('"\\', MiB)],
  ['1 MiB of unclosed """ (python)', 'python', fill('"""x', MiB)],
];

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const preview = await startPreview();
const browser = await launchChromium();
try {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(`${PAGE_ORIGIN}/__workbench/snippet`);
  await page.getByTestId('workbench').waitFor();
  console.log(`in chromium, ${RUNS} runs each after a warm-up (ms)`);
  console.log(
    ['case'.padEnd(38), 'highlight'.padStart(10), 'colourise'.padStart(10), 'slowest'.padStart(9), 'html size'.padStart(11)].join(''),
  );
  for (const [name, language, code] of CASES) {
    const measure = (colour: boolean) =>
      page.evaluate(
        ({ code, language, runs, colour }) => {
          window.__workbench!.measureHighlight(code, language, colour);
          const times: number[] = [];
          let htmlLength = 0;
          for (let i = 0; i < runs; i++) {
            const run = window.__workbench!.measureHighlight(code, language, colour);
            times.push(run.ms);
            htmlLength = run.htmlLength;
          }
          return { times, htmlLength };
        },
        { code, language, runs: RUNS, colour },
      );
    const panel = await measure(false);
    const coloured = await measure(true);
    console.log(
      [
        name.padEnd(38),
        median(panel.times).toFixed(1).padStart(10),
        median(coloured.times).toFixed(1).padStart(10),
        Math.max(...coloured.times).toFixed(1).padStart(9),
        String(coloured.htmlLength).padStart(11),
      ].join(''),
    );
  }
} finally {
  await browser.close();
  await preview.stop();
}
