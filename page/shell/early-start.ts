// The early start of a signed-in launch. Auth restores the stored account by
// asking the service about it first (one round trip before any other service
// gets a token); the account's stored ID token is good for those services
// already. So when local storage holds an account with a token valid for a
// while yet, the enrollment gate's access check, the course list's read and
// the lobby's progress read leave at once, beside auth's own restore, as the
// same requests the SDKs make. Their answers are only kept for the account auth then restores: the
// gate and the course list take them for the same uid alone, once, and
// anything odd (no or a malformed record, a token near its expiry, an HTTP
// error, an answer too large or too late) leaves them to the SDKs as before.
// The token is read from auth's own record and goes only into these
// requests' Authorization headers (and the database connection's first
// authentication, shell/database-client): it is never logged or shown.
import { localCloudOrigin, webConfig } from './config';

/** A stored token with less life than this left is not used: auth would refresh it first. */
const MIN_TOKEN_LIFE_MS = 5 * 60 * 1000;
/** The early requests are abandoned after this long, and their answers not taken later than this after the start. */
export const EARLY_START_LIMIT_MS = 8000;
const ACCESS_ANSWER_MAX_BYTES = 64 * 1024;
const COURSE_ANSWER_MAX_BYTES = 4 * 1024 * 1024;
const PROGRESS_ANSWER_MAX_BYTES = 4 * 1024 * 1024;
const CALLABLE_REGION = 'us-central1';

export interface StoredAccount {
  uid: string;
  idToken: string;
}

/** A document of a REST query answer, its fields still in the wire's typed form. */
export interface RestDocument {
  id: string;
  fields: Record<string, unknown>;
}

/** Where auth keeps the signed-in account (browser local persistence, default app). */
export function storedAccountKey(apiKey: string): string {
  return `firebase:authUser:${apiKey}:[DEFAULT]`;
}

/** The account of auth's stored record `raw`, or null when it is absent, malformed or its token expires within a few minutes of `now`. */
export function readStoredAccount(raw: string | null, now: number): StoredAccount | null {
  if (raw === null) return null;
  let record: unknown;
  try {
    record = JSON.parse(raw);
  } catch {
    return null;
  }
  if (record === null || typeof record !== 'object') return null;
  const { uid, stsTokenManager } = record as { uid?: unknown; stsTokenManager?: unknown };
  if (typeof uid !== 'string' || uid === '' || stsTokenManager === null || typeof stsTokenManager !== 'object') return null;
  const { accessToken, expirationTime } = stsTokenManager as { accessToken?: unknown; expirationTime?: unknown };
  if (typeof accessToken !== 'string' || accessToken === '') return null;
  if (typeof expirationTime !== 'number' || !(expirationTime - now >= MIN_TOKEN_LIFE_MS)) return null;
  return { uid, idToken: accessToken };
}

export interface EarlyEndpoints {
  accessCheck: string;
  courseQuery: string;
  /** The query of the account's progress records (`progress/<uid>/courses`). */
  progressQuery: string;
}

/** The two requests' addresses, as the SDKs form them for `projectId`: the local cloud's in a local build, else the service's. */
export function earlyEndpoints(projectId: string, apiKey: string, cloudOrigin: string | null, uid: string): EarlyEndpoints {
  const project = encodeURIComponent(projectId);
  const functionsBase = cloudOrigin ? `${cloudOrigin}/${project}/${CALLABLE_REGION}` : `https://${CALLABLE_REGION}-${project}.cloudfunctions.net`;
  const firestoreBase = cloudOrigin ?? 'https://firestore.googleapis.com';
  return {
    accessCheck: `${functionsBase}/getStudentAccess`,
    courseQuery: `${firestoreBase}/v1/projects/${project}/databases/(default)/documents:runQuery?key=${encodeURIComponent(apiKey)}`,
    progressQuery: `${firestoreBase}/v1/projects/${project}/databases/(default)/documents/progress/${encodeURIComponent(uid)}:runQuery?key=${encodeURIComponent(apiKey)}`,
  };
}

/** The query the course list makes: published courses, in document-name order. */
export const PUBLISHED_COURSES_QUERY = {
  structuredQuery: {
    from: [{ collectionId: 'courses' }],
    where: { fieldFilter: { field: { fieldPath: 'status' }, op: 'EQUAL', value: { stringValue: 'published' } } },
    orderBy: [{ field: { fieldPath: '__name__' }, direction: 'ASCENDING' }],
  },
};

/** The query the lobby's progress makes: every course record under the account's progress, in document-name order. */
export const PROGRESS_QUERY = {
  structuredQuery: {
    from: [{ collectionId: 'courses' }],
    orderBy: [{ field: { fieldPath: '__name__' }, direction: 'ASCENDING' }],
  },
};

/** The body's text when it is at most `maxBytes` long; else null (the read is cancelled). */
async function readBounded(response: Response, maxBytes: number): Promise<string | null> {
  const length = Number(response.headers.get('content-length'));
  if (Number.isFinite(length) && length > maxBytes) {
    await response.body?.cancel().catch(() => {});
    return null;
  }
  if (!response.body) return '';
  const reader = response.body.getReader();
  const chunks: Uint8Array[] = [];
  let total = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    total += value.byteLength;
    if (total > maxBytes) {
      await reader.cancel().catch(() => {});
      return null;
    }
    chunks.push(value);
  }
  const bytes = new Uint8Array(total);
  let offset = 0;
  for (const chunk of chunks) {
    bytes.set(chunk, offset);
    offset += chunk.byteLength;
  }
  return new TextDecoder().decode(bytes);
}

/** The JSON of a 2xx answer of at most `maxBytes`; undefined for anything else. */
async function postJson(url: string, headers: Record<string, string>, body: unknown, signal: AbortSignal, maxBytes: number): Promise<unknown> {
  try {
    const response = await fetch(url, {
      method: 'POST',
      headers,
      body: JSON.stringify(body),
      signal,
      credentials: 'omit',
      cache: 'no-store',
      redirect: 'error',
    });
    if (!response.ok) {
      await response.body?.cancel().catch(() => {});
      return undefined;
    }
    const text = await readBounded(response, maxBytes);
    return text === null ? undefined : JSON.parse(text);
  } catch {
    return undefined; // no answer in time, no network, not JSON: the SDKs ask again
  }
}

/** The access record of a callable's answer body: its `result` (or `data`) when that is an object and no error came. */
export function accessFromAnswer(answer: unknown): object | undefined {
  if (answer === null || typeof answer !== 'object' || 'error' in answer) return undefined;
  const { result, data } = answer as { result?: unknown; data?: unknown };
  const access = result !== undefined ? result : data;
  return access !== null && typeof access === 'object' && !Array.isArray(access) ? access : undefined;
}

/**
 * The documents of a runQuery answer body over the collection at
 * `collectionPath` (under `documents/`), or undefined when it is not a
 * well-formed answer.
 */
export function documentsFromAnswer(answer: unknown, collectionPath = 'courses'): RestDocument[] | undefined {
  if (!Array.isArray(answer)) return undefined;
  const documents: RestDocument[] = [];
  for (const element of answer) {
    if (element === null || typeof element !== 'object' || Array.isArray(element)) return undefined;
    if ('error' in element) return undefined;
    const document = (element as { document?: unknown }).document;
    if (document === undefined) continue;
    if (document === null || typeof document !== 'object') return undefined;
    const { name, fields } = document as { name?: unknown; fields?: unknown };
    if (typeof name !== 'string') return undefined;
    const id = name.slice(name.lastIndexOf('/') + 1);
    if (!name.endsWith(`/documents/${collectionPath}/${id}`) || id === '') return undefined;
    if (fields !== undefined && (fields === null || typeof fields !== 'object' || Array.isArray(fields))) return undefined;
    documents.push({ id, fields: (fields ?? {}) as Record<string, unknown> });
  }
  return documents;
}

interface EarlyStart {
  uid: string;
  startedAt: number;
  /** The stored token, for the database connection's first authentication; null once taken. */
  databaseToken: string | null;
  access: Promise<object | undefined> | null;
  courses: Promise<RestDocument[] | undefined> | null;
  progress: Promise<RestDocument[] | undefined> | null;
}

let early: EarlyStart | null = null;

/**
 * Sends the access check and the course read with the stored account's token,
 * when auth's record holds one good for a while yet. Run once at launch,
 * before auth has restored the account.
 */
export function beginEarlyStart(): void {
  let raw: string | null = null;
  try {
    raw = localStorage.getItem(storedAccountKey(webConfig.apiKey));
  } catch {
    return;
  }
  const account = readStoredAccount(raw, Date.now());
  if (!account) return;
  const { accessCheck, courseQuery, progressQuery } = earlyEndpoints(webConfig.projectId, webConfig.apiKey, localCloudOrigin, account.uid);
  const signal = AbortSignal.timeout(EARLY_START_LIMIT_MS);
  const authorization = `Bearer ${account.idToken}`;
  const access = postJson(
    accessCheck,
    { 'Content-Type': 'application/json', Authorization: authorization },
    { data: null },
    signal,
    ACCESS_ANSWER_MAX_BYTES,
  ).then(accessFromAnswer);
  const firestoreHeaders = {
    'Content-Type': 'text/plain',
    Authorization: authorization,
    'google-cloud-resource-prefix': `projects/${webConfig.projectId}/databases/(default)`,
    'x-goog-request-params': `project_id=${webConfig.projectId}`,
  };
  const courses = postJson(courseQuery, firestoreHeaders, PUBLISHED_COURSES_QUERY, signal, COURSE_ANSWER_MAX_BYTES).then((answer) =>
    documentsFromAnswer(answer),
  );
  // The lobby's progress read: it needs only the account, so it leaves now
  // too instead of after the cards (only an id that can be a path segment).
  const progress = /^[A-Za-z0-9_-]{1,128}$/.test(account.uid)
    ? postJson(progressQuery, firestoreHeaders, PROGRESS_QUERY, signal, PROGRESS_ANSWER_MAX_BYTES).then((answer) =>
        documentsFromAnswer(answer, `progress/${account.uid}/courses`),
      )
    : null;
  early = { uid: account.uid, startedAt: Date.now(), databaseToken: account.idToken, access, courses, progress };
}

/** Whether the early start's answers may go to `uid`: the same account, taken in time. */
function earlyFor(uid: string | undefined): EarlyStart | null {
  const current = early;
  if (!current || uid === undefined || current.uid !== uid) return null;
  if (Date.now() - current.startedAt > EARLY_START_LIMIT_MS) return null;
  return current;
}

/** The early access check's answer for `uid`, once; undefined when there is none to use (ask the service). */
export async function takeEarlyAccess(uid: string | undefined): Promise<object | undefined> {
  const current = earlyFor(uid);
  const access = current?.access ?? null;
  if (current) current.access = null;
  return access ?? undefined;
}

/** The early course read's documents for `uid`, once; undefined when there are none to use (read again). */
export async function takeEarlyCourseDocuments(uid: string | undefined): Promise<RestDocument[] | undefined> {
  const current = earlyFor(uid);
  const courses = current?.courses ?? null;
  if (current) current.courses = null;
  return courses ?? undefined;
}


/** The early progress read's documents for `uid`, once; undefined when there are none to use (read again). */
export async function takeEarlyProgressDocuments(uid: string | undefined): Promise<RestDocument[] | undefined> {
  const current = earlyFor(uid);
  const progress = current?.progress ?? null;
  if (current) current.progress = null;
  return progress ?? undefined;
}

/**
 * The stored account's token for the database connection's first
 * authentication, once, while it is still early; null when there is none (the
 * connection then waits for auth's restore). The service checks it as it does
 * any token, and auth's restored account (or none) replaces it on the
 * connection as soon as auth has restored.
 */
export function takeEarlyDatabaseToken(): string | null {
  const current = early;
  if (!current || Date.now() - current.startedAt > EARLY_START_LIMIT_MS) return null;
  const token = current.databaseToken;
  current.databaseToken = null;
  return token;
}

/** The account the early start went out for, while its answers may still be taken; null when there is none. */
export function earlyStartAccount(): string | null {
  const current = early;
  return current && Date.now() - current.startedAt <= EARLY_START_LIMIT_MS ? current.uid : null;
}

/** Whether the early course read for `uid` went out and has been taken already. */
export function earlyCourseReadTaken(uid: string | undefined): boolean {
  const current = earlyFor(uid);
  return current !== null && current.courses === null;
}

/** Forgets the early start (tests). */
export function resetEarlyStart(): void {
  early = null;
}
