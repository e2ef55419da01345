import { randomBytes } from 'node:crypto';
import type { WebSocket } from 'ws';
import type { AuthContext, AuthService } from '../auth.ts';
import { DatabaseError, type Listen, type RealtimeDatabase } from './database.ts';
import { splitPath } from './tree.ts';

/** The SDK's limit per WebSocket frame; longer messages go as a part count followed by the parts. */
const MAX_FRAME_CHARS = 16384;

interface Request {
  r?: number;
  a: string;
  b: any;
}

/**
 * One client of the Realtime Database over WebSocket (protocol version 5):
 * framing, the handshake, auth, listens, reads and writes.
 */
export class DatabaseConnection {
  private auth: AuthContext | null = null;
  private readonly listens = new Map<string, Listen>();
  private readonly onDisconnect: Array<{ path: string[]; action: 'o' | 'om'; data: unknown; auth: AuthContext | null }> = [];
  private partsExpected = 0;
  private parts: string[] = [];

  constructor(
    private readonly ws: WebSocket,
    private readonly db: RealtimeDatabase,
    private readonly authService: AuthService,
    host: string,
  ) {
    this.send({ t: 'c', d: { t: 'h', d: { ts: Date.now(), v: '5', h: host, s: randomBytes(12).toString('hex') } } });
    ws.on('message', (data) => this.receive(data.toString()));
    ws.on('close', () => this.closed());
    ws.on('error', () => ws.terminate());
  }

  private send(message: unknown): void {
    if (this.ws.readyState !== this.ws.OPEN) return;
    const text = JSON.stringify(message);
    if (text.length <= MAX_FRAME_CHARS) {
      this.ws.send(text);
      return;
    }
    const count = Math.ceil(text.length / MAX_FRAME_CHARS);
    this.ws.send(String(count));
    for (let i = 0; i < count; i++) this.ws.send(text.slice(i * MAX_FRAME_CHARS, (i + 1) * MAX_FRAME_CHARS));
  }

  private receive(text: string): void {
    if (this.partsExpected > 0) {
      this.parts.push(text);
      if (this.parts.length < this.partsExpected) return;
      text = this.parts.join('');
      this.partsExpected = 0;
      this.parts = [];
    } else if (text === '0') {
      return; // the client's keepalive
    } else if (/^\d{1,6}$/.test(text)) {
      this.partsExpected = Number(text);
      return;
    }
    let message: any;
    try {
      message = JSON.parse(text);
    } catch {
      this.send({ t: 'c', d: { t: 'e', d: 'Malformed message' } });
      return;
    }
    if (message?.t === 'c') {
      if (message.d?.t === 'p') this.send({ t: 'c', d: { t: 'o', d: null } });
    } else if (message?.t === 'd' && message.d && typeof message.d.a === 'string') {
      try {
        this.handle(message.d as Request);
      } catch (error) {
        console.error('local-cloud: database request failed:', error);
        this.reply(message.d as Request, 'internal_error', 'Internal error in the local cloud');
      }
    }
  }

  private reply(request: Request, status: string, data: unknown): void {
    if (request.r === undefined) return;
    this.send({ t: 'd', d: { r: request.r, b: { s: status, d: data } } });
  }

  private handle(request: Request): void {
    const body = request.b ?? {};
    const path = typeof body.p === 'string' ? splitPath(body.p) : [];
    switch (request.a) {
      case 's':
      case 'appcheck':
      case 'unappeck':
        return this.reply(request, 'ok', '');
      case 'auth':
      case 'gauth': {
        const context = this.authService.verifyIdToken(body.cred);
        if (!context) return this.reply(request, 'invalid_token', 'Invalid or expired ID token');
        this.auth = context;
        this.revokeUnreadableListens();
        return this.reply(request, 'ok', { auth: context.token, expires: context.token.exp });
      }
      case 'unauth':
        this.auth = null;
        this.revokeUnreadableListens();
        return this.reply(request, 'ok', '');
      case 'q':
        return this.listen(request, path, body);
      case 'n': {
        const key = listenKey(path, body.t);
        const listen = this.listens.get(key);
        if (listen) this.db.removeListen(listen);
        this.listens.delete(key);
        return this.reply(request, 'ok', '');
      }
      case 'g':
        if (!this.db.canRead(path, this.auth)) return this.reply(request, 'permission_denied', 'Permission denied');
        return this.reply(request, 'ok', this.db.get(path));
      case 'p':
      case 'm':
        if (body.h !== undefined) {
          return this.reply(request, 'not_supported', 'Transactions are not offered by the local cloud');
        }
        return this.write(request, () =>
          request.a === 'p' ? this.db.set(path, body.d, this.auth) : this.db.update(path, body.d, this.auth),
        );
      case 'o':
      case 'om':
        this.onDisconnect.push({ path, action: request.a, data: body.d, auth: this.auth });
        return this.reply(request, 'ok', '');
      case 'oc':
        for (let i = this.onDisconnect.length - 1; i >= 0; i--) {
          if (this.onDisconnect[i].path.join('/').startsWith(path.join('/'))) this.onDisconnect.splice(i, 1);
        }
        return this.reply(request, 'ok', '');
      default:
        return this.reply(request, 'not_supported', `Unknown action ${request.a}`);
    }
  }

  /** Writes, then acks: listeners (this client included) get the data before the ack. */
  private write(request: Request, run: () => void): void {
    try {
      run();
      this.reply(request, 'ok', '');
    } catch (error) {
      if (error instanceof DatabaseError) this.reply(request, error.status, error.message);
      else throw error;
    }
  }

  private listen(request: Request, path: string[], body: any): void {
    if (!this.db.canRead(path, this.auth)) return this.reply(request, 'permission_denied', 'Permission denied');
    const key = listenKey(path, body.t);
    const previous = this.listens.get(key);
    if (previous) this.db.removeListen(previous);
    const listen: Listen = {
      path,
      tag: typeof body.t === 'number' ? body.t : undefined,
      query: body.q,
      push: (frame) => this.send({ t: 'd', d: frame }),
    };
    this.listens.set(key, listen);
    this.db.addListen(listen);
    const data: Record<string, unknown> = { p: path.join('/'), d: this.db.get(path) };
    if (listen.tag !== undefined) data.t = listen.tag;
    listen.push({ a: 'd', b: data });
    this.reply(request, 'ok', {});
  }

  /** After a change of account, listens the new account may not read are revoked. */
  private revokeUnreadableListens(): void {
    for (const [key, listen] of this.listens) {
      if (this.db.canRead(listen.path, this.auth)) continue;
      this.db.removeListen(listen);
      this.listens.delete(key);
      const body: Record<string, unknown> = { p: listen.path.join('/') };
      if (listen.tag !== undefined) body.q = [listen.query];
      this.send({ t: 'd', d: { a: 'c', b: body } });
    }
  }

  private closed(): void {
    for (const listen of this.listens.values()) this.db.removeListen(listen);
    this.listens.clear();
    for (const op of this.onDisconnect.splice(0)) {
      try {
        if (op.action === 'o') this.db.set(op.path, op.data, op.auth);
        else this.db.update(op.path, op.data as Record<string, unknown>, op.auth);
      } catch {
        // A disconnect write the rules refuse is dropped, as the service does.
      }
    }
  }
}

function listenKey(path: string[], tag: unknown): string {
  return `${path.join('/')}|${typeof tag === 'number' ? tag : 'default'}`;
}
