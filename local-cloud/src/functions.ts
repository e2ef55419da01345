import type { IncomingMessage } from 'node:http';
import type { AuthContext, AuthService } from './auth.ts';
import { normaliseEmail } from './auth.ts';
import { bearerToken, HttpError, readJsonBody } from './http-util.ts';
import type { DocumentStore } from './firestore/store.ts';
import { PROJECT_ID } from './config.ts';

/** A callable's error as the SDK decodes it into a FunctionsError. */
function callableError(httpStatus: number, status: string, message: string): HttpError {
  return new HttpError(httpStatus, { error: { status, message } });
}

export interface StudentAccess {
  enrolled: boolean;
  fullAccess: boolean;
  courseIds: string[];
}

/**
 * The signed-in account's access, from the `enrollments` collection keyed by
 * lower-case e-mail address. An account without an address, or an address
 * without a record, is not enrolled.
 */
export function studentAccessFor(store: DocumentStore, email: string | undefined): StudentAccess {
  const none: StudentAccess = { enrolled: false, fullAccess: false, courseIds: [] };
  if (!email) return none;
  const doc = store.get(`enrollments/${normaliseEmail(email)}`);
  if (!doc) return none;
  const f = doc.fields;
  return {
    enrolled: f.enrolled?.booleanValue === true,
    fullAccess: f.fullAccess?.booleanValue === true,
    courseIds: (f.courseIds?.arrayValue?.values ?? [])
      .filter((v: any) => typeof v.stringValue === 'string')
      .map((v: any) => v.stringValue as string),
  };
}

const CALLABLES: Record<string, (auth: AuthContext | null, data: unknown, store: DocumentStore) => unknown> = {
  getStudentAccess(auth, _data, store) {
    if (!auth) throw callableError(401, 'UNAUTHENTICATED', 'Sign in to check your enrollment.');
    return studentAccessFor(store, auth.email);
  },
};

/** Callable functions at `/<project>/<region>/<name>`; null when the path is not one. */
export async function handleCallable(
  req: IncomingMessage,
  pathname: string,
  authService: AuthService,
  store: DocumentStore,
): Promise<unknown | null> {
  const match = /^\/([^/]+)\/([a-z0-9-]+)\/([A-Za-z0-9_-]+)$/.exec(pathname);
  if (!match || match[1] !== PROJECT_ID) return null;
  if (req.method !== 'POST') throw callableError(405, 'INVALID_ARGUMENT', 'Callables are invoked with POST');
  const fn = Object.hasOwn(CALLABLES, match[3]) ? CALLABLES[match[3]] : undefined;
  if (!fn) throw callableError(404, 'NOT_FOUND', `No function named ${match[3]}`);
  const body = await readJsonBody(req);
  if (!body || typeof body !== 'object' || !('data' in body)) {
    throw callableError(400, 'INVALID_ARGUMENT', 'The request body must be {"data": ...}');
  }
  const token = bearerToken(req);
  const auth = token ? authService.verifyIdToken(token) : null;
  if (token && !auth) throw callableError(401, 'UNAUTHENTICATED', 'The ID token is not valid.');
  return { result: fn(auth, body.data, store) };
}
