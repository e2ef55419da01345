import { randomBytes } from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { WebSocketServer } from 'ws';
import { AdminApi } from './admin.ts';
import { AuthService } from './auth.ts';
import { ADMIN_TOKEN_FILE, DATABASE_NAMESPACE, PROJECT_ID, webConfig, type CloudSettings } from './config.ts';
import { FirestoreRest } from './firestore/rest.ts';
import { DocumentStore } from './firestore/store.ts';
import { handleCallable } from './functions.ts';
import { bearerToken, googleError, HttpError, sendHtml, sendJson } from './http-util.ts';
import { InstructorDesk } from './instructor.ts';
import { instructorPageHtml } from './instructor-page.ts';
import { ensurePrivateDir, readOrCreateSecret } from './json-file.ts';
import { JwtSigner } from './jwt.ts';
import { listenWithDelay } from './latency.ts';
import { Mailbox } from './mailbox.ts';
import { handleMessages } from './messages-api.ts';
import { isLoopbackUrl, makeOriginCheck } from './origins.ts';
import { RelayPage, type RelayOutcome } from './relay.ts';
import { DatabaseConnection } from './rtdb/connection.ts';
import { RealtimeDatabase } from './rtdb/database.ts';
import { hasCourseMaterial, seedDemoMaterial } from './seed.ts';
import { serveVideoStandIn } from './video-stand-in.ts';

const DATA_FILES = ['auth.json', 'mailbox.json', 'firestore.json', 'rtdb.json', 'demos.json'];

export interface StartOptions {
  /** Reseed the demo material (course material, enrollments, live-class nodes). */
  reset?: boolean;
  /** Delete all stored data first: accounts, progress, questions, mail. */
  wipe?: boolean;
}

export interface RunningCloud {
  port: number;
  url: string;
  /** Writes every data file now; throws when one cannot be written. */
  flush(): void;
  /** Ends the demo classes, stops serving and writes the data out; rejects when a file cannot be written. */
  close(): Promise<void>;
}

/** Starts the local cloud on 127.0.0.1 and resolves once it accepts connections. */
export async function startCloud(settings: CloudSettings, options: StartOptions = {}): Promise<RunningCloud> {
  const dataDir = settings.dataDir;
  ensurePrivateDir(dataDir);
  if (options.wipe) for (const name of DATA_FILES) fs.rmSync(path.join(dataDir, name), { force: true });

  const tokenSecret = readOrCreateSecret(dataDir, 'token-secret', () => randomBytes(32).toString('hex'));
  const signer = new JwtSigner(tokenSecret);
  const adminToken = readOrCreateSecret(dataDir, ADMIN_TOKEN_FILE, () => randomBytes(24).toString('hex'));
  let port = settings.port;
  const baseUrl = () => `http://127.0.0.1:${port}`;
  const isAllowedOrigin = makeOriginCheck(settings.pageUrl, settings.extraOrigins);

  const mailbox = new Mailbox(dataDir);
  const auth = new AuthService({
    dataDir,
    signer,
    mailbox,
    baseUrl,
    // Like the service's authorised domains: links may only lead back to this machine or the app.
    isAllowedContinueUrl: (url) => isLoopbackUrl(url) || isAllowedOrigin(safeOrigin(url)),
  });
  const store = new DocumentStore(dataDir);
  const db = new RealtimeDatabase(dataDir);
  if (options.reset || !hasCourseMaterial(store)) seedDemoMaterial(store, db);
  const desk = new InstructorDesk(store, db, dataDir);
  desk.endLeftoverDemos();
  const firestore = new FirestoreRest(store);
  // The relay's port too: its pages (the sign-in relay page) are this server's own.
  const ownOrigins = () =>
    [port, ...(settings.relayPort === undefined ? [] : [settings.relayPort])].flatMap((p) => [
      `http://127.0.0.1:${p}`,
      `http://localhost:${p}`,
    ]);
  const pageRequests = new PageRequestLog();
  const admin = new AdminApi(adminToken, desk, auth, ownOrigins, () => pageRequests.list());
  const relayPage = new RelayPage({ auth, db, pageUrl: settings.pageUrl, secret: tokenSecret, ownOrigins });
  const sendRelayOutcome = (res: http.ServerResponse, outcome: RelayOutcome) => {
    if (outcome.kind === 'page') return sendHtml(res, outcome.status, outcome.html);
    res.writeHead(302, { Location: outcome.location });
    res.end();
  };

  async function route(req: http.IncomingMessage, res: http.ServerResponse, url: URL): Promise<void> {
    const { pathname, searchParams } = url;
    if (pathname.startsWith('/admin/')) return sendJson(res, 200, await admin.handle(req, pathname, searchParams));
    if (serveVideoStandIn(req, res, pathname)) return;
    if (req.method === 'GET') {
      switch (pathname) {
        case '/':
          return sendJson(res, 200, { service: 'local-cloud', webConfig: webConfig(port), mailbox: `${baseUrl()}/mailbox` });
        case '/mailbox':
          return sendHtml(res, 200, mailbox.html());
        case '/mailbox.json':
          return sendJson(res, 200, mailbox.list());
        case '/instructor':
          return sendHtml(res, 200, instructorPageHtml());
        case '/emulator/action': {
          const target = auth.actionRedirect(searchParams);
          if (!target) throw googleError(400, 'INVALID_ARGUMENT', 'This sign-in link is not valid.');
          res.writeHead(302, { Location: target });
          return void res.end();
        }
        case '/auth-relay':
          return sendRelayOutcome(res, relayPage.show(searchParams));
        case '/favicon.ico':
          res.writeHead(204);
          return void res.end();
        case '/.lp':
          throw googleError(404, 'NOT_FOUND', 'Long polling is not offered: call forceWebSockets() before using the database');
      }
    }
    if (pathname === '/auth-relay' && req.method === 'POST') return sendRelayOutcome(res, await relayPage.answer(req));
    if (pathname === '/v1/messages') return sendJson(res, 200, await handleMessages(req));
    const authResult = await auth.handle(req, pathname, searchParams);
    if (authResult !== null) return sendJson(res, 200, authResult);
    if (pathname.startsWith('/v1/projects/')) {
      const token = bearerToken(req);
      const context = token ? auth.verifyIdToken(token) : null;
      if (token && !context) throw googleError(401, 'UNAUTHENTICATED', 'The ID token is not valid or has expired.');
      const result = await firestore.handle(req, pathname, context);
      if (result !== null) return sendJson(res, 200, result);
    }
    const callable = await handleCallable(req, pathname, auth, store);
    if (callable !== null) return sendJson(res, 200, callable);
    console.warn(`local-cloud: no route for ${req.method} ${pathname}`);
    throw googleError(404, 'NOT_FOUND', `No route for ${req.method} ${pathname}`);
  }

  // Only names of this machine may reach the server. A page whose own host
  // name has been pointed at 127.0.0.1 (DNS rebinding) would otherwise be
  // same-origin with it and could read everything, the mailbox included.
  const isOwnHost = (host: string | undefined) =>
    host !== undefined && [port, settings.relayPort ?? port].some((p) => [`127.0.0.1:${p}`, `localhost:${p}`].includes(host.toLowerCase()));

  async function answer(req: http.IncomingMessage, res: http.ServerResponse): Promise<void> {
    if (!isOwnHost(req.headers.host)) throw googleError(403, 'PERMISSION_DENIED', 'This host name is not served here');
    const url = requestUrl(req.url);
    const origin = req.headers.origin;
    if (origin !== undefined) pageRequests.add({ method: req.method ?? '', path: url.pathname, origin });
    const corsAllowed = origin !== undefined && isPageApi(url.pathname) && isAllowedOrigin(origin);
    if (corsAllowed) {
      res.setHeader('Access-Control-Allow-Origin', origin);
      res.setHeader('Access-Control-Allow-Credentials', 'true');
      res.setHeader('Vary', 'Origin');
    }
    if (req.method === 'OPTIONS') {
      if (!corsAllowed) throw googleError(403, 'PERMISSION_DENIED', 'Origin not allowed');
      res.writeHead(204, {
        'Access-Control-Allow-Methods': 'GET, POST, PUT, PATCH, DELETE, OPTIONS',
        'Access-Control-Allow-Headers': req.headers['access-control-request-headers'] ?? 'content-type',
        'Access-Control-Max-Age': '600',
      });
      return void res.end();
    }
    // A page may send a plain form POST anywhere; only allowed pages and this
    // server's own (the relay's form, the instructor console) may change anything.
    const mayChange = origin === undefined || isAllowedOrigin(origin) || ownOrigins().includes(origin);
    if (req.method !== 'GET' && req.method !== 'HEAD' && !mayChange) {
      throw googleError(403, 'PERMISSION_DENIED', 'Origin not allowed');
    }
    await route(req, res, url);
  }

  const server = http.createServer((req, res) => {
    answer(req, res).catch((error) => {
      if (res.headersSent) return void res.end();
      if (error instanceof HttpError) return sendJson(res, error.status, error.body);
      console.error(`local-cloud: ${req.method} ${req.url} failed:`, error);
      sendJson(res, 500, { error: { code: 500, message: 'Internal error in the local cloud', status: 'INTERNAL' } });
    });
  });

  const wss = new WebSocketServer({ noServer: true, maxPayload: 64 * 1024 * 1024 });
  server.on('upgrade', (req, socket, head) => {
    const refuse = (status: string) => {
      socket.end(`HTTP/1.1 ${status}\r\nConnection: close\r\nContent-Length: 0\r\n\r\n`);
    };
    try {
      if (!isOwnHost(req.headers.host)) return refuse('403 Forbidden');
      const url = requestUrl(req.url);
      const origin = req.headers.origin;
      if (url.pathname !== '/.ws') return refuse('404 Not Found');
      if (origin !== undefined && !isAllowedOrigin(origin)) return refuse('403 Forbidden');
      if (url.searchParams.get('ns') !== DATABASE_NAMESPACE) {
        console.warn(`local-cloud: database namespace "${url.searchParams.get('ns')}" refused; use ${DATABASE_NAMESPACE}`);
        return refuse('404 Not Found');
      }
      wss.handleUpgrade(req, socket, head, (ws) => new DatabaseConnection(ws, db, auth, `127.0.0.1:${port}`));
    } catch (error) {
      if (!(error instanceof HttpError)) console.error('local-cloud: WebSocket upgrade failed:', error);
      refuse(error instanceof HttpError ? '400 Bad Request' : '500 Internal Server Error');
    }
  });

  const listening = await listenWithDelay(server, settings.port, settings.delayMs ?? 0);
  port = listening.port;

  // Every part is written even when an earlier one fails; the failures are reported together.
  const flush = () => {
    const failures: string[] = [];
    for (const part of [auth, mailbox, store, db, desk]) {
      try {
        part.flush();
      } catch (error) {
        failures.push((error as Error).message);
      }
    }
    if (failures.length) throw new Error(`could not write the data: ${failures.join('; ')}`);
  };

  let closing: Promise<void> | null = null;
  return {
    port,
    url: baseUrl(),
    flush,
    close() {
      closing ??= (async () => {
        desk.endAllDemos();
        for (const client of wss.clients) client.terminate();
        listening.close();
        await new Promise<void>((resolve) => {
          server.close(() => resolve());
          server.closeAllConnections();
        });
        flush();
      })();
      return closing;
    },
  };
}

export interface PageRequest {
  /** Counts every logged request from 1: later requests are those with a greater number. */
  n: number;
  method: string;
  path: string;
  origin: string;
}

/**
 * The latest requests web pages sent (those with an Origin header, preflights
 * included), oldest first: how many round trips a page's start costs shows in
 * them.
 */
class PageRequestLog {
  private static readonly LIMIT = 500;
  private readonly entries: PageRequest[] = [];
  private count = 0;

  add(entry: Omit<PageRequest, 'n'>): void {
    this.entries.push({ n: ++this.count, ...entry });
    if (this.entries.length > PageRequestLog.LIMIT) this.entries.shift();
  }

  list(): PageRequest[] {
    return [...this.entries];
  }
}

/**
 * The services the page's SDK calls across origins. Only they answer an allowed
 * page's cross-origin requests; the pages people open (the mailbox, the relay
 * page, the instructor console), the admin API and the video stand-in never
 * do, whoever asks.
 */
const PAGE_API_PREFIXES = [
  '/identitytoolkit.googleapis.com/',
  '/securetoken.googleapis.com/',
  '/v1/projects/',
  `/${PROJECT_ID}/`,
];

function isPageApi(pathname: string): boolean {
  return pathname === '/' || PAGE_API_PREFIXES.some((prefix) => pathname.startsWith(prefix));
}

/** The request's path and query; a target that is no valid address is the client's error. */
function requestUrl(target: string | undefined): URL {
  try {
    return new URL(target ?? '/', 'http://127.0.0.1');
  } catch {
    throw googleError(400, 'INVALID_ARGUMENT', 'The request target is not a valid address');
  }
}

function safeOrigin(url: string): string {
  try {
    return new URL(url).origin;
  } catch {
    return '';
  }
}

