// Lobby benchmark: how long a signed-in student waits from the start of the
// page to the course cards being painted, and how much back-end traffic that
// takes, with 3 and with 60 published courses in the local cloud.
//
// Run (needs the built page, page/dist, and free ports 9500 and 4173):
//   npm --prefix page run build
//   cd page && npx vite-node ../bench/lobby/run.ts [runs-per-size]
//
// Method: a local cloud is started with N published courses (a third each
// live, hybrid and self-paced) and the full-access demo student; the built
// page is served by the preview server and opened in Debian's chromium
// (1440x900). The student signs in once through a mailed link; the account
// stays stored in the browser. Each run then loads "/" afresh and measures,
// with the page's own clock (performance.now(), zero at navigation start),
// the first frame after all N cards are in the document: a requestAnimationFrame
// callback followed by a task, so the frame that shows them has been painted.
// Back-end traffic is counted from the browser's side until the cards are
// painted and the session listens have settled (1 s later).
import type { Page } from 'playwright-core';
import { launchChromium, waitUntilSignedIn } from '../../page/tests/support/browser';
import { startFixtureCloud } from '../../page/tests/support/fixture-cloud';
import { CLOUD_PORT, PAGE_ORIGIN, startPreview, waitForMail } from '../../page/tests/support/services';
import { manyCoursesFixture } from '../../page/tests/browser/lobby-fixture';

const RUNS = Number(process.argv[2] ?? 7);
const SIZES = [3, 60];

interface Traffic {
  firestoreRequests: number;
  firestoreDocuments: number;
  callableRequests: number;
  authRequests: number;
  databaseListens: number;
  databaseGets: number;
}

function countTraffic(page: Page): { traffic: Traffic; stop(): void } {
  const traffic: Traffic = {
    firestoreRequests: 0,
    firestoreDocuments: 0,
    callableRequests: 0,
    authRequests: 0,
    databaseListens: 0,
    databaseGets: 0,
  };
  let counting = true;
  page.on('response', async (response) => {
    const url = new URL(response.url());
    if (!counting || url.port !== String(CLOUD_PORT) || response.request().method() === 'OPTIONS') return;
    if (url.pathname.startsWith('/v1/projects/')) {
      traffic.firestoreRequests++;
      const body = await response.json().catch(() => null);
      if (Array.isArray(body)) traffic.firestoreDocuments += body.filter((entry) => entry?.document).length;
      else if (body?.fields) traffic.firestoreDocuments++;
    } else if (url.pathname.startsWith('/identitytoolkit') || url.pathname.startsWith('/securetoken')) {
      traffic.authRequests++;
    } else if (url.pathname.startsWith('/demo-tavrel/')) {
      traffic.callableRequests++;
    }
  });
  page.on('websocket', (socket) => {
    socket.on('framesent', ({ payload }) => {
      if (!counting) return;
      try {
        const frame = JSON.parse(String(payload));
        if (frame?.d?.a === 'q') traffic.databaseListens++;
        if (frame?.d?.a === 'g') traffic.databaseGets++;
      } catch {
        // Not a JSON frame (keep-alives).
      }
    });
  });
  return { traffic, stop: () => void (counting = false) };
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

async function measureSize(courseCount: number) {
  const cloud = await startFixtureCloud(manyCoursesFixture(courseCount), CLOUD_PORT);
  const preview = await startPreview().catch(async (error) => {
    await cloud.stop();
    throw error;
  });
  const browser = await launchChromium();
  try {
    const context = await browser.newContext();
    await context.addInitScript((expected: number) => {
      // Marks the first painted frame that holds every card.
      const watch = new MutationObserver(() => {
        if (document.querySelectorAll('[data-course-id]').length < expected) return;
        watch.disconnect();
        requestAnimationFrame(() => setTimeout(() => ((window as any).__cardsPaintedAt = performance.now())));
      });
      watch.observe(document, { childList: true, subtree: true });
    }, courseCount);

    const page = await context.newPage();
    await page.goto(PAGE_ORIGIN + '/');
    await page.getByPlaceholder('you@example.com').fill('student@tavrel.test');
    await page.getByRole('button', { name: 'Send Sign-In Link' }).click();
    await page.getByText('Check your email').waitFor();
    await page.goto((await waitForMail('student@tavrel.test')).link);
    await waitUntilSignedIn(page);
    await page.waitForFunction(() => (window as any).__cardsPaintedAt !== undefined, undefined, { timeout: 30000 });

    const times: number[] = [];
    let traffic: Traffic | null = null;
    for (let run = 0; run < RUNS; run++) {
      const runPage = await context.newPage();
      const counter = countTraffic(runPage);
      await runPage.goto(PAGE_ORIGIN + '/');
      await runPage.waitForFunction(() => (window as any).__cardsPaintedAt !== undefined, undefined, { timeout: 30000 });
      times.push(await runPage.evaluate(() => (window as any).__cardsPaintedAt as number));
      await runPage.waitForTimeout(1000);
      counter.stop();
      traffic = counter.traffic;
      await runPage.close();
    }
    return { courseCount, times, traffic: traffic! };
  } finally {
    await browser.close();
    await preview.stop();
    await cloud.stop();
  }
}

for (const size of SIZES) {
  const { courseCount, times, traffic } = await measureSize(size);
  const tracked = Math.ceil((courseCount * 2) / 3); // live and hybrid courses; self-paced ones are not followed
  console.log(
    `${String(courseCount).padStart(2)} courses: cards painted ${median(times).toFixed(0)} ms after navigation start ` +
      `(median of ${times.length}; min ${Math.min(...times).toFixed(0)}, max ${Math.max(...times).toFixed(0)})`,
  );
  console.log(
    `            back end per load: Firestore ${traffic.firestoreRequests} request(s) returning ${traffic.firestoreDocuments} document(s); ` +
      `database ${traffic.databaseListens} listen(s) (${tracked} sessions tracked), ${traffic.databaseGets} get(s); ` +
      `${traffic.callableRequests} callable, ${traffic.authRequests} auth request(s)`,
  );
}
