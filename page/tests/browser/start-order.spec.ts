// The order of a signed-in start, in a real browser against the local cloud:
// the access check and the course read leave with the stored account before
// auth's own restore (its account lookup) has answered; while the access check
// is held back (the gate answering late), the course read goes out and is
// answered, the database connection opens and the live course's session is
// asked for; no card shows before the gate
// has let the account in, and an account the gate refuses, or auth drops on
// restore, never shows one. Auth's lookup does not wait for the browser's
// IndexedDB (the SDKs' usage reports are kept nowhere).
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import type { Page, Request, Route } from 'playwright-core';
import { signInByMail } from '../support/sign-in';
import { useBrowserStage } from '../support/browser-stage';

const NOT_ENROLLED = 'No enrollment found for this email. Please use the email address you purchased with.';

const stage = useBrowserStage({
  documents: {
    'enrollments/kept@tavrel.test': { enrolled: true, fullAccess: true },
    'enrollments/dropped@tavrel.test': { enrolled: true, fullAccess: true },
    'courses/live': { title: 'Python from Zero', description: 'Live.', mode: 'live', status: 'published' },
  },
  database: {
    sessions: { live: { live: true, started_at: Date.now(), cursor: null, activeLessonId: null, activeStepId: null } },
  },
});

/** A browser profile signed in as `email`, with a note in the page of whether a course card was ever in the document. */
async function signedInPage(email: string): Promise<Page> {
  const context = await stage.newContext();
  await context.addInitScript(() => {
    // Online, as a student's machine is (a test machine without a network
    // route reads as offline, where auth gives a lookup up after 5 s, not 30).
    Object.defineProperty(Navigator.prototype, 'onLine', { get: () => true });
    new MutationObserver(() => {
      if (document.querySelector('[data-course-id]')) (window as any).__cardSeen = true;
    }).observe(document, { childList: true, subtree: true });
  });
  const page = await context.newPage();
  await signInByMail(page, email);
  await page.getByTestId('course-list').waitFor();
  return page;
}

interface HeldStart {
  /** Lets the held access check go to the cloud. */
  releaseGate(): Promise<void>;
}

/**
 * Reloads `page` with its access check held before it reaches the cloud, and
 * resolves once the course read has been answered and the database socket
 * has opened, both while the check is still held.
 */
async function reloadWithGateHeld(page: Page, whileHeld: Promise<unknown> = Promise.resolve()): Promise<HeldStart> {
  let gateRoute: Route | null = null;
  let gateHeld = () => {};
  const gateArrived = new Promise<void>((resolve) => (gateHeld = resolve));
  await page.route('**/getStudentAccess', (route) => {
    gateRoute = route;
    gateHeld();
  });
  const isCourseRead = (request: Request) => request.url().includes('/documents:runQuery');
  const courseReadAnswered = page.waitForEvent('requestfinished', { predicate: isCourseRead, timeout: 20000 });
  const socketOpened = page.waitForEvent('websocket', { timeout: 20000 });
  await page.reload();

  await gateArrived;
  const courseRead = await courseReadAnswered;
  expect(await (await courseRead.response())?.json()).toEqual(
    expect.arrayContaining([expect.objectContaining({ document: expect.anything() })]),
  );
  await socketOpened;
  await whileHeld;
  // The check is still held: the splash shows and no card has been drawn.
  expect(gateRoute).not.toBeNull();
  await expect(page.getByText('Loading…').isVisible()).resolves.toBe(true);
  await expect(page.evaluate(() => (window as any).__cardSeen === true)).resolves.toBe(false);
  return {
    async releaseGate() {
      await gateRoute!.continue();
      await page.unroute('**/getStudentAccess');
    },
  };
}

/** Sets the stored enrollment of `email` while the cloud is stopped. */
async function setEnrolled(email: string, enrolled: boolean): Promise<void> {
  await stage.cloud.stopServing();
  const file = path.join(stage.cloud.dataDir, 'firestore.json');
  const documents = JSON.parse(readFileSync(file, 'utf8'));
  documents[`enrollments/${email}`].fields.enrolled = { booleanValue: enrolled };
  writeFileSync(file, JSON.stringify(documents), { mode: 0o600 });
  await stage.cloud.serveAgain();
}

const isLookup = (url: URL) => url.pathname.endsWith('/accounts:lookup');
const answered = (page: Page, path: string) =>
  page.waitForEvent('requestfinished', {
    predicate: (request) => request.method() === 'POST' && new URL(request.url()).pathname.endsWith(path),
    timeout: 20000,
  });

/**
 * Reloads `page` with auth's account lookup held before it reaches the cloud,
 * and resolves once the access check and the course read have both been
 * answered while it is held; the lookup then goes on as `lookup` says.
 */
async function reloadWithLookupHeld(
  page: Page,
  lookup: (route: Route) => Promise<void>,
  whileHeld: Promise<unknown> = Promise.resolve(),
): Promise<void> {
  let releaseLookup = () => {};
  const lookupReleased = new Promise<void>((resolve) => (releaseLookup = resolve));
  let lookupArrived = () => {};
  const lookupHeld = new Promise<void>((resolve) => (lookupArrived = resolve));
  await page.route(isLookup, async (route) => {
    lookupArrived();
    await lookupReleased;
    await lookup(route);
  });
  const checkAnswered = answered(page, '/getStudentAccess');
  const readAnswered = answered(page, '/documents:runQuery');
  await page.reload();
  await lookupHeld;
  await Promise.all([checkAnswered, readAnswered, whileHeld]);
  await expect(page.evaluate(() => (window as any).__cardSeen === true)).resolves.toBe(false);
  releaseLookup();
}

describe('a signed-in start', () => {
  it("sends the access check and the course read before auth's account lookup has answered", async () => {
    const page = await signedInPage('kept@tavrel.test');
    await reloadWithLookupHeld(page, (route) => route.continue());
    await page.locator('[data-course-id="live"]').waitFor({ timeout: 20000 });
  });

  it("opens and authenticates the database connection before the lookup has answered, and marks the live course", async () => {
    const page = await signedInPage('kept@tavrel.test');
    // The database's answer to an authentication: accepted, with the account's claims.
    const authenticated = new Promise<void>((resolve) =>
      page.on('websocket', (socket) =>
        socket.on('framereceived', ({ payload }) => {
          if (String(payload).includes('"s":"ok","d":{"auth":')) resolve();
        }),
      ),
    );
    await reloadWithLookupHeld(page, (route) => route.continue(), authenticated);
    await page.locator('[data-course-id="live"] [data-testid="live-pill"]').waitFor({ timeout: 20000 });
  });

  it("sends auth's account lookup and shows the cards while the browser's IndexedDB never opens", async () => {
    const page = await signedInPage('kept@tavrel.test');
    // Every IndexedDB open from here on stays pending, as a slow first open does.
    await page.context().addInitScript(() => {
      IDBFactory.prototype.open = () => ({}) as IDBOpenDBRequest;
    });
    const lookupAnswered = answered(page, '/accounts:lookup');
    await page.reload();
    await lookupAnswered;
    await page.locator('[data-course-id="live"]').waitFor({ timeout: 20000 });
  });

  it('shows the sign-in view and no card when auth drops the stored account on restore', async () => {
    const page = await signedInPage('kept@tavrel.test');
    // The service no longer knows the account: the lookup is refused, and auth signs it out.
    await reloadWithLookupHeld(page, (route) => route.continue({ postData: JSON.stringify({ idToken: 'revoked' }) }));
    await page.getByRole('heading', { name: 'Sign in' }).waitFor({ timeout: 20000 });
    expect(await page.evaluate(() => (window as any).__cardSeen === true)).toBe(false);
  });

  it("reads the courses, opens the database and asks for the live course's session while the access check is out, and shows the cards marked once it lets the account in", async () => {
    const page = await signedInPage('kept@tavrel.test');
    // The database listen ("q") on the live course's session node.
    const sessionAsked = new Promise<void>((resolve) =>
      page.on('websocket', (socket) =>
        socket.on('framesent', ({ payload }) => {
          const frame = String(payload);
          if (frame.includes('"a":"q"') && frame.includes('sessions/live')) resolve();
        }),
      ),
    );
    const start = await reloadWithGateHeld(page, sessionAsked);
    await start.releaseGate();
    await page.locator('[data-course-id="live"] [data-testid="live-pill"]').waitFor({ timeout: 20000 });
  });

  it('never shows a card to an account the gate refuses, though the courses were read first', async () => {
    const page = await signedInPage('dropped@tavrel.test');
    await setEnrolled('dropped@tavrel.test', false);
    const start = await reloadWithGateHeld(page);
    await start.releaseGate();
    await page.getByText(NOT_ENROLLED).waitFor({ timeout: 20000 });
    await page.getByRole('heading', { name: 'Sign in' }).waitFor();
    expect(await page.evaluate(() => (window as any).__cardSeen === true)).toBe(false);
  });
});
