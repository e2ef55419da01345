// Start-up trace of a signed-in student over a slow network: every exchange
// with the cloud from navigation start to the lobby's cards and live marks,
// with the cloud holding each answer (TVR_CLOUD_DELAY_MS), so the requests
// made one after another (the critical path) can be read off.
//
// Run (needs the built page, page/dist, and free ports 9500 and 4173):
//   npm --prefix page run build
//   cd page && npx vite-node ../bench/lobby/trace.ts [delay-ms=200] [runs=2]
//
// Each run loads "/" afresh in a signed-in chromium profile (the account was
// signed in once through a mailed link) and prints, on the page's clock
// (ms from navigation start): each request's start and end, the database
// socket's opening and frames, the cards painted and the live mark painted.
import type { Page } from 'playwright-core';
import { launchChromium, waitUntilSignedIn } from '../../page/tests/support/browser';
import { startFixtureCloud } from '../../page/tests/support/fixture-cloud';
import { CLOUD_PORT, PAGE_ORIGIN, startPreview, waitForMail } from '../../page/tests/support/services';
import { lobbyFixture } from '../../page/tests/browser/lobby-fixture';

const DELAY_MS = Number(process.argv[2] ?? 200);
const RUNS = Number(process.argv[3] ?? 2);

type Event = { at: number; text: string };

/** What the page did with the cloud, on the page's clock. */
function record(page: Page): Event[] {
  const events: Event[] = [];
  const onPageClock = (epochMs: number) => epochMs; // made relative once the page's origin is known
  page.on('requestfinished', (request) => {
    const url = new URL(request.url());
    if (url.port !== String(CLOUD_PORT)) return;
    const timing = request.timing();
    const what = `${request.method()} ${url.pathname.replace('/v1/projects/demo-tavrel/databases/(default)/documents', '/firestore')}`;
    events.push({ at: onPageClock(timing.startTime), text: `${what} sent` });
    events.push({ at: onPageClock(timing.startTime + timing.responseEnd), text: `${what} answered` });
  });
  page.on('websocket', (socket) => {
    events.push({ at: onPageClock(Date.now()), text: 'database socket opening' });
    const frame = (direction: string) => ({ payload }: { payload: string | Buffer }) => {
      let summary = String(payload).slice(0, 90);
      try {
        const d = JSON.parse(String(payload)).d;
        summary = d.t === 'h' ? 'handshake' : d.a ? `${d.a} ${d.b?.p ?? ''}`.trim() : d.r ? `answer r${d.r} ${d.b?.s ?? ''}` : summary;
      } catch {
        // keep-alive or a count frame
      }
      events.push({ at: onPageClock(Date.now()), text: `  ws ${direction} ${summary}` });
    };
    socket.on('framesent', frame('→'));
    socket.on('framereceived', frame('←'));
  });
  return events;
}

const cloud = await startFixtureCloud(lobbyFixture(), CLOUD_PORT);
// The account signs in without delay; the starts measured afterwards get it.
const preview = await startPreview();
const browser = await launchChromium();
try {
  const context = await browser.newContext();
  await context.addInitScript(() => {
    const marks: Record<string, number> = {};
    (window as any).__marks = marks;
    const painted = (name: string) =>
      requestAnimationFrame(() => setTimeout(() => (marks[name] ??= Math.round(performance.now()))));
    const watch = new MutationObserver(() => {
      if (!('cards' in marks) && document.querySelector('[data-course-id]')) painted('cards');
      if (!('live' in marks) && document.querySelector('[data-testid=live-pill]')) painted('live');
    });
    watch.observe(document, { childList: true, subtree: true });
  });
  const page = await context.newPage();
  await page.goto(PAGE_ORIGIN + '/');
  await page.getByPlaceholder('you@example.com').fill('student@tavrel.test');
  await page.getByRole('button', { name: 'Send Sign-In Link' }).click();
  await page.getByText('Check your email').waitFor();
  await page.goto((await waitForMail('student@tavrel.test')).link);
  await waitUntilSignedIn(page);
  await page.getByTestId('course-list').waitFor();
  await page.close();
  await cloud.admin('/admin/live', { courseId: 'live' });
  await cloud.stopServing();
  process.env.TVR_CLOUD_DELAY_MS = String(DELAY_MS);
  await cloud.serveAgain();

  console.log(`answers held ${DELAY_MS} ms by the cloud; load ${(await import('node:os')).loadavg().map((l) => l.toFixed(2)).join(' ')}`);
  for (let run = 1; run <= RUNS; run++) {
    const runPage = await context.newPage();
    const events = record(runPage);
    await runPage.goto(PAGE_ORIGIN + '/');
    const timeOrigin = await runPage.evaluate(() => performance.timeOrigin);
    await runPage.waitForFunction(() => 'cards' in (window as any).__marks && 'live' in (window as any).__marks, undefined, {
      timeout: 60000,
    });
    await runPage.waitForTimeout(300);
    const marks = await runPage.evaluate(() => (window as any).__marks as Record<string, number>);
    for (const event of events) event.at = Math.round(event.at - timeOrigin);
    events.push({ at: marks.cards, text: '== cards painted' }, { at: marks.live, text: '== live mark painted' });
    console.log(`run ${run}: cards ${marks.cards} ms, live mark ${marks.live} ms`);
    for (const { at, text } of events.sort((a, b) => a.at - b.at)) console.log(`  ${String(at).padStart(5)}  ${text}`);
    await runPage.close();
  }
} finally {
  await browser.close();
  await preview.stop();
  await cloud.stop();
}
