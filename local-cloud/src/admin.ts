import { timingSafeEqual } from 'node:crypto';
import type { IncomingMessage } from 'node:http';
import type { AuthService } from './auth.ts';
import { bearerToken, HttpError, readJsonBody } from './http-util.ts';
import type { InstructorDesk } from './instructor.ts';

/**
 * The server-side admin API under /admin/, used by the instructor command and
 * the instructor web page. It needs the admin token that the server keeps in
 * its data folder (owner-only file); it sends no CORS headers, so other web
 * pages cannot call it, and the student page's SDK has no route to it.
 */
export class AdminApi {
  constructor(
    private readonly adminToken: string,
    private readonly desk: InstructorDesk,
    private readonly auth: AuthService,
    private readonly ownOrigins: () => string[],
    private readonly pageRequests: () => unknown[] = () => [],
  ) {}

  private authorise(req: IncomingMessage): void {
    const origin = req.headers.origin;
    if (origin !== undefined && !this.ownOrigins().includes(origin)) {
      throw new HttpError(403, { error: { code: 403, message: 'The admin API is not open to other web pages', status: 'PERMISSION_DENIED' } });
    }
    const given = Buffer.from(bearerToken(req) ?? '');
    const expected = Buffer.from(this.adminToken);
    if (given.length !== expected.length || !timingSafeEqual(given, expected)) {
      throw new HttpError(401, { error: { code: 401, message: 'The admin token is missing or wrong', status: 'UNAUTHENTICATED' } });
    }
  }

  async handle(req: IncomingMessage, pathname: string, query: URLSearchParams): Promise<unknown> {
    this.authorise(req);
    const route = `${req.method} ${pathname}`;
    if (route === 'GET /admin/courses') return this.desk.courses();
    if (route === 'GET /admin/questions') return this.desk.questions(query.get('courseId'));
    if (route === 'GET /admin/listeners') return this.desk.listeners();
    if (route === 'GET /admin/requests') return this.pageRequests();
    if (req.method !== 'POST') throw notFound(route);
    const body = await readJsonBody(req);
    switch (pathname) {
      case '/admin/live':
        return this.desk.live(body.courseId, body.lessonIndex ?? 0, body.stepIndex ?? 0, body.streamId);
      case '/admin/end':
        return this.desk.end(body.courseId);
      case '/admin/push':
        return this.desk.push(body.courseId, body.lessonId, body.record);
      case '/admin/demo':
        return this.desk.startDemo(body.courseId, body.speed ?? 1);
      case '/admin/custom-token': {
        // For tools and tests: a sign-in token for an address's account (created on first use) or a bare uid.
        if (typeof body.email === 'string') return { token: this.auth.mintCustomToken(this.auth.userForEmail(body.email).localId) };
        if (typeof body.uid === 'string' && body.uid !== '') return { token: this.auth.mintCustomToken(body.uid, body.claims) };
        throw new HttpError(400, { error: { code: 400, message: 'Give "email" or "uid"', status: 'INVALID_ARGUMENT' } });
      }
    }
    throw notFound(route);
  }
}

function notFound(route: string): HttpError {
  return new HttpError(404, { error: { code: 404, message: `No admin route ${route}`, status: 'NOT_FOUND' } });
}
