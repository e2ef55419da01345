import { createHash, randomBytes } from 'node:crypto';
import path from 'node:path';
import type { IncomingMessage } from 'node:http';
import { ID_TOKEN_LIFETIME_S, OOB_CODE_LIFETIME_MS, PROJECT_ID } from './config.ts';
import { HttpError, readBody, readJsonBody } from './http-util.ts';
import { JsonFile } from './json-file.ts';
import type { JwtSigner } from './jwt.ts';
import type { Mailbox } from './mailbox.ts';

export interface UserRecord {
  localId: string;
  email?: string;
  createdAt: string;
  lastLoginAt: string;
  customClaims?: Record<string, unknown>;
}

interface RefreshTokenRecord {
  uid: string;
  provider: string;
}

interface OobCodeRecord {
  email: string;
  continueUrl: string;
  createdAt: number;
  usedAt?: number;
}

interface AuthData {
  users: Record<string, UserRecord>;
  /** Keyed by the SHA-256 of the token, so the file never holds a usable one. */
  refreshTokens: Record<string, RefreshTokenRecord>;
  oobCodes: Record<string, OobCodeRecord>;
}

/** What a verified ID token says about its account. */
export interface AuthContext {
  uid: string;
  email?: string;
  token: Record<string, any>;
}

const CUSTOM_TOKEN_AUDIENCE = 'https://identitytoolkit.googleapis.com/google.identity.identitytoolkit.v1.IdentityToolkit';
const CUSTOM_TOKEN_ISSUER = 'local-cloud';
const EMAIL_PATTERN = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

/** An Identity Toolkit error as the SDK decodes it: the message is the error code. */
function authError(message: string, status = 400): HttpError {
  return new HttpError(status, { error: { code: status, message, errors: [{ message, domain: 'global', reason: 'invalid' }] } });
}

export function normaliseEmail(email: string): string {
  return email.trim().toLowerCase();
}

export interface AuthOptions {
  dataDir: string;
  signer: JwtSigner;
  mailbox: Mailbox;
  /** The local cloud's own address, for the links it mails. */
  baseUrl: () => string;
  /** Whether a continue address may be put into a mailed link. */
  isAllowedContinueUrl: (url: string) => boolean;
}

/** Accounts, sign-in and tokens, answering the Identity Toolkit and Secure Token REST calls. */
export class AuthService {
  private readonly file: JsonFile<AuthData>;

  constructor(private readonly options: AuthOptions) {
    this.file = new JsonFile(path.join(options.dataDir, 'auth.json'), () => ({ users: {}, refreshTokens: {}, oobCodes: {} }));
  }

  flush(): void {
    this.file.flush();
  }

  /** Answers `/identitytoolkit.googleapis.com/...` and `/securetoken.googleapis.com/...`; null when the path is not one of them. */
  async handle(req: IncomingMessage, pathname: string, query: URLSearchParams): Promise<unknown | null> {
    if (req.method !== 'POST') return null;
    switch (pathname) {
      case '/identitytoolkit.googleapis.com/v1/accounts:signInWithCustomToken':
        return this.signInWithCustomToken(await readJsonBody(req));
      case '/identitytoolkit.googleapis.com/v1/accounts:sendOobCode':
        return this.sendOobCode(await readJsonBody(req), query.get('key') ?? '');
      case '/identitytoolkit.googleapis.com/v1/accounts:signInWithEmailLink':
        return this.signInWithEmailLink(await readJsonBody(req));
      case '/identitytoolkit.googleapis.com/v1/accounts:lookup':
        return this.lookup(await readJsonBody(req));
      case '/securetoken.googleapis.com/v1/token':
        return this.refresh(req);
    }
    if (pathname.startsWith('/identitytoolkit.googleapis.com/') || pathname.startsWith('/securetoken.googleapis.com/')) {
      throw authError('OPERATION_NOT_ALLOWED : not offered by the local cloud');
    }
    return null;
  }

  mintCustomToken(uid: string, claims?: Record<string, unknown>): string {
    const now = Math.floor(Date.now() / 1000);
    return this.options.signer.sign({
      iss: CUSTOM_TOKEN_ISSUER,
      aud: CUSTOM_TOKEN_AUDIENCE,
      uid,
      ...(claims ? { claims } : {}),
      iat: now,
      exp: now + 3600,
    });
  }

  verifyIdToken(token: unknown): AuthContext | null {
    const payload = this.options.signer.verify(token);
    if (!payload || payload.aud !== PROJECT_ID || typeof payload.sub !== 'string') return null;
    const user = this.file.data.users[payload.sub];
    if (!user) return null;
    return { uid: user.localId, email: user.email, token: payload };
  }

  /** The account of an address, created on first use. */
  userForEmail(email: string): UserRecord {
    const address = normaliseEmail(email);
    const existing = Object.values(this.file.data.users).find((u) => u.email === address);
    if (existing) return existing;
    return this.createUser(newUid(), address);
  }

  /** Why a mailed code cannot sign `email` in, or null when it can. Does not use the code up. */
  checkOobCode(code: string, email: string | null): string | null {
    const record = Object.hasOwn(this.file.data.oobCodes, code) ? this.file.data.oobCodes[code] : undefined;
    if (!record) return 'INVALID_OOB_CODE';
    if (record.usedAt !== undefined) return 'INVALID_OOB_CODE';
    if (Date.now() - record.createdAt > OOB_CODE_LIFETIME_MS) return 'EXPIRED_OOB_CODE';
    if (email !== null && normaliseEmail(email) !== record.email) return 'INVALID_EMAIL';
    return null;
  }

  /** Uses a mailed code up without signing anyone in (the person declined it); false when it was not usable. */
  spendOobCode(code: string, email: string): boolean {
    if (this.checkOobCode(code, email)) return false;
    this.file.data.oobCodes[code].usedAt = Date.now();
    this.file.changed();
    return true;
  }

  /** Uses a mailed code up and returns the account it signs in. */
  consumeOobCode(code: string, email: string): UserRecord {
    const problem = this.checkOobCode(code, email);
    if (problem) throw authError(problem);
    this.file.data.oobCodes[code].usedAt = Date.now();
    this.file.changed();
    return this.userForEmail(email);
  }

  private signInWithCustomToken(body: any) {
    const payload = this.options.signer.verify(body.token);
    if (!payload || payload.aud !== CUSTOM_TOKEN_AUDIENCE || payload.iss !== CUSTOM_TOKEN_ISSUER) {
      throw authError('INVALID_CUSTOM_TOKEN : The custom token is not one this local cloud issued, or it has expired.');
    }
    if (typeof payload.uid !== 'string' || payload.uid === '' || payload.uid.length > 128) {
      throw authError('INVALID_CUSTOM_TOKEN : The custom token has no valid uid.');
    }
    let user = this.file.data.users[payload.uid];
    const isNewUser = !user;
    if (!user) user = this.createUser(payload.uid);
    if (payload.claims && typeof payload.claims === 'object') user.customClaims = payload.claims;
    return {
      kind: 'identitytoolkit#VerifyCustomTokenResponse',
      ...this.issueTokens(user, 'custom'),
      isNewUser,
    };
  }

  private sendOobCode(body: any, apiKey: string) {
    if (body.requestType !== 'EMAIL_SIGNIN') {
      throw authError('OPERATION_NOT_ALLOWED : only e-mail sign-in links are offered by the local cloud');
    }
    if (typeof body.email !== 'string' || !EMAIL_PATTERN.test(body.email.trim())) throw authError('INVALID_EMAIL');
    if (body.canHandleCodeInApp !== true) throw authError('MISSING_CONTINUE_URI : sign-in links must be handled in the app');
    if (typeof body.continueUrl !== 'string' || body.continueUrl === '') throw authError('MISSING_CONTINUE_URI');
    if (!this.options.isAllowedContinueUrl(body.continueUrl)) throw authError('UNAUTHORIZED_DOMAIN');
    const email = normaliseEmail(body.email);
    const code = randomBytes(24).toString('base64url');
    this.file.data.oobCodes[code] = { email, continueUrl: body.continueUrl, createdAt: Date.now() };
    this.file.changed();
    const link = new URL('/emulator/action', this.options.baseUrl());
    link.search = new URLSearchParams({
      mode: 'signIn',
      lang: 'en',
      oobCode: code,
      apiKey,
      continueUrl: body.continueUrl,
    }).toString();
    this.options.mailbox.send(email, link.toString());
    return { kind: 'identitytoolkit#GetOobConfirmationCodeResponse', email };
  }

  /** Where the mailed link leads: the continue address with the code's query added. */
  actionRedirect(query: URLSearchParams): string | null {
    const code = query.get('oobCode') ?? '';
    const record = Object.hasOwn(this.file.data.oobCodes, code) ? this.file.data.oobCodes[code] : undefined;
    if (!record || query.get('mode') !== 'signIn') return null;
    const target = new URL(record.continueUrl);
    for (const name of ['apiKey', 'oobCode', 'mode', 'lang']) {
      const value = query.get(name);
      if (value !== null) target.searchParams.set(name, value);
    }
    return target.toString();
  }

  private signInWithEmailLink(body: any) {
    if (typeof body.email !== 'string' || typeof body.oobCode !== 'string') throw authError('INVALID_OOB_CODE');
    const user = this.consumeOobCode(body.oobCode, body.email);
    return {
      kind: 'identitytoolkit#EmailLinkSigninResponse',
      ...this.issueTokens(user, 'password'),
      localId: user.localId,
      email: user.email,
      isNewUser: false,
    };
  }

  private lookup(body: any) {
    const context = this.verifyIdToken(body.idToken);
    if (!context) throw authError('INVALID_ID_TOKEN');
    const user = this.file.data.users[context.uid];
    return { kind: 'identitytoolkit#GetAccountInfoResponse', users: [publicUser(user)] };
  }

  private async refresh(req: IncomingMessage) {
    const text = await readBody(req);
    let params: URLSearchParams;
    try {
      params = (req.headers['content-type'] ?? '').includes('json')
        ? new URLSearchParams(Object.entries(JSON.parse(text || '{}')).map(([k, v]) => [k, String(v)]))
        : new URLSearchParams(text);
    } catch {
      throw authError('INVALID_REFRESH_TOKEN');
    }
    if (params.get('grant_type') !== 'refresh_token') throw authError('INVALID_GRANT_TYPE');
    const token = params.get('refresh_token') ?? '';
    const record = this.file.data.refreshTokens[hashToken(token)];
    if (!record) throw authError('INVALID_REFRESH_TOKEN');
    const user = this.file.data.users[record.uid];
    if (!user) throw authError('USER_NOT_FOUND');
    const idToken = this.mintIdToken(user, record.provider);
    return {
      access_token: idToken,
      expires_in: String(ID_TOKEN_LIFETIME_S),
      token_type: 'Bearer',
      refresh_token: token,
      id_token: idToken,
      user_id: user.localId,
      project_id: PROJECT_ID,
    };
  }

  private createUser(uid: string, email?: string): UserRecord {
    const now = String(Date.now());
    const user: UserRecord = { localId: uid, ...(email ? { email } : {}), createdAt: now, lastLoginAt: now };
    this.file.data.users[uid] = user;
    this.file.changed();
    return user;
  }

  private issueTokens(user: UserRecord, provider: string) {
    user.lastLoginAt = String(Date.now());
    const refreshToken = randomBytes(32).toString('base64url');
    this.file.data.refreshTokens[hashToken(refreshToken)] = { uid: user.localId, provider };
    this.file.changed();
    return { idToken: this.mintIdToken(user, provider), refreshToken, expiresIn: String(ID_TOKEN_LIFETIME_S) };
  }

  private mintIdToken(user: UserRecord, provider: string): string {
    const now = Math.floor(Date.now() / 1000);
    return this.options.signer.sign({
      ...(user.customClaims ?? {}),
      iss: `https://securetoken.google.com/${PROJECT_ID}`,
      aud: PROJECT_ID,
      auth_time: now,
      user_id: user.localId,
      sub: user.localId,
      iat: now,
      exp: now + ID_TOKEN_LIFETIME_S,
      ...(user.email ? { email: user.email, email_verified: true } : {}),
      firebase: { identities: user.email ? { email: [user.email] } : {}, sign_in_provider: provider },
    });
  }
}

function publicUser(user: UserRecord) {
  return {
    localId: user.localId,
    ...(user.email
      ? {
          email: user.email,
          emailVerified: true,
          providerUserInfo: [{ providerId: 'password', email: user.email, federatedId: user.email, rawId: user.email }],
        }
      : {}),
    ...(user.customClaims ? { customAttributes: JSON.stringify(user.customClaims) } : {}),
    createdAt: user.createdAt,
    lastLoginAt: user.lastLoginAt,
  };
}

function hashToken(token: string): string {
  return createHash('sha256').update(token).digest('hex');
}

/** A 28-character account id of letters and digits, like the service's own. */
function newUid(): string {
  const alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789';
  const bytes = randomBytes(28);
  return Array.from(bytes, (b) => alphabet[b % alphabet.length]).join('');
}
