import path from 'node:path';
import { DEMO_STREAM_ID } from './demo-material.ts';
import { fromFields } from './firestore/encode.ts';
import type { DocumentStore } from './firestore/store.ts';
import { HttpError } from './http-util.ts';
import { JsonFile } from './json-file.ts';
import type { RealtimeDatabase } from './rtdb/database.ts';
import { isObject, isValidKey } from './rtdb/tree.ts';

export interface LessonInfo {
  id: string;
  title?: string;
  steps: Array<{ step_id?: string; title?: string }>;
}

function invalid(message: string): HttpError {
  return new HttpError(400, { error: { code: 400, message, status: 'INVALID_ARGUMENT' } });
}

function requireKey(name: string, value: unknown): string {
  if (typeof value !== 'string' || !isValidKey(value)) throw invalid(`${name} must be a database key`);
  return value;
}

interface DemoRun {
  timers: NodeJS.Timeout[];
}

/**
 * The instructor's side of a live class: the session node, broadcasts of
 * instructor actions, the questions students escalated, and the demo class
 * that replays a recorded lesson as if an instructor were teaching it.
 */
export class InstructorDesk {
  private readonly demos = new Map<string, DemoRun>();
  /**
   * Courses whose session a demo class drives, kept on disk: a server that
   * stopped without ending them (a crash, a kill) ends them at its next start,
   * so no session stays live with nobody teaching.
   */
  private readonly drivenCourses: JsonFile<string[]>;

  constructor(
    private readonly store: DocumentStore,
    private readonly db: RealtimeDatabase,
    dataDir: string,
  ) {
    this.drivenCourses = new JsonFile(path.join(dataDir, 'demos.json'), () => []);
  }

  /** Ends the sessions that demo classes of an earlier run left live. */
  endLeftoverDemos(): void {
    const leftovers = Array.isArray(this.drivenCourses.data) ? this.drivenCourses.data : [];
    for (const courseId of leftovers) {
      const session = typeof courseId === 'string' && isValidKey(courseId) ? this.db.get(['sessions', courseId]) : null;
      if (isObject(session) && session.live === true) this.end(courseId);
    }
    this.drivenCourses.replace([]);
  }

  /** Stops every demo class and ends its session, as the server stops. */
  endAllDemos(): void {
    for (const courseId of [...this.demos.keys()]) this.end(courseId);
  }

  flush(): void {
    this.drivenCourses.flush();
  }

  /** The course's lessons in teaching order: `lesson_order` first, then the rest by id. */
  lessons(courseId: string): LessonInfo[] {
    const course = this.store.get(`courses/${courseId}`);
    const order: string[] = (course?.fields.lesson_order?.arrayValue?.values ?? []).map((v: any) => v.stringValue);
    const remaining = new Map(
      this.store.collection(`courses/${courseId}/lessons`).map(([docPath, doc]) => {
        const id = docPath.split('/').pop()!;
        const fields = fromFields(doc.fields) as any;
        return [id, { id, title: fields.title, steps: Array.isArray(fields.steps) ? fields.steps : [] }] as const;
      }),
    );
    const ordered: LessonInfo[] = [];
    for (const id of order) {
      const lesson = remaining.get(id);
      if (lesson) {
        ordered.push(lesson);
        remaining.delete(id);
      }
    }
    return [...ordered, ...remaining.values()];
  }

  courses() {
    return this.store.collection('courses').map(([docPath, doc]) => {
      const id = docPath.split('/')[1];
      const fields = fromFields(doc.fields) as any;
      return {
        id,
        title: fields.title,
        mode: fields.mode ?? 'live',
        status: fields.status,
        lessons: this.lessons(id),
        session: this.db.get(['sessions', id]),
        demo: this.demos.has(id),
      };
    });
  }

  private requireCourse(courseId: unknown): string {
    const id = requireKey('courseId', courseId);
    if (!this.store.get(`courses/${id}`)) throw new HttpError(404, { error: { code: 404, message: `No course ${id}`, status: 'NOT_FOUND' } });
    return id;
  }

  /** Goes live, or moves the live position when the session is live already. */
  live(courseIdIn: unknown, lessonIndex = 0, stepIndex = 0, streamId?: string) {
    const courseId = this.requireCourse(courseIdIn);
    if (!Number.isInteger(lessonIndex) || lessonIndex < 0 || !Number.isInteger(stepIndex) || stepIndex < 0) {
      throw invalid('lesson and step indices must be whole numbers from 0');
    }
    const lessons = this.lessons(courseId);
    const lesson = lessons[lessonIndex];
    if (!lesson) throw invalid(`The course has ${lessons.length} lessons; there is no lesson ${lessonIndex}`);
    if (lesson.steps.length > 0 && stepIndex >= lesson.steps.length) {
      throw invalid(`The lesson has ${lesson.steps.length} steps; there is no step ${stepIndex}`);
    }
    return this.moveTo(courseId, lessonIndex, stepIndex, 0, { streamId, announce: true });
  }

  /**
   * Sets the session's live position. With `announce`, a move to another
   * lesson or step (or going live) also writes a "slide" record with the new
   * cursor to that lesson's broadcast node, as an instructor's client does:
   * students re-read the node at every session change, and the record that was
   * current before the move (a step video, say) must not come back. The
   * session is written first, so a student who re-reads the node finds the slide.
   */
  private moveTo(
    courseId: string,
    lessonIndex: number,
    stepIndex: number,
    actionIndex: number,
    options: { streamId?: string; announce?: boolean } = {},
  ) {
    const { streamId, announce = false } = options;
    const lesson = this.lessons(courseId)[lessonIndex];
    const current = this.db.get(['sessions', courseId]);
    const wasLive = isObject(current) && current.live === true;
    const before = wasLive && typeof current.cursor === 'string' ? current.cursor.split('.') : null;
    const moved = before === null || Number(before[1]) !== lessonIndex || Number(before[2]) !== stepIndex;
    const session: Record<string, unknown> = {
      live: true,
      started_at: wasLive && typeof current.started_at === 'number' ? current.started_at : Date.now(),
      cursor: `${courseId}.${lessonIndex}.${stepIndex}.${actionIndex}`,
      activeLessonId: lesson?.id ?? null,
      activeStepId: lesson?.steps[stepIndex]?.step_id ?? null,
      stream_id: streamId ?? (wasLive && typeof current.stream_id === 'string' ? current.stream_id : DEMO_STREAM_ID),
    };
    this.db.set(['sessions', courseId], session, 'server');
    if (announce && moved && lesson) {
      const slide: Record<string, unknown> = { action: 'slide', cursor: session.cursor };
      const stepId = lesson.steps[stepIndex]?.step_id;
      if (typeof stepId === 'string') slide.step_id = stepId;
      this.db.set(['broadcasts', courseId, lesson.id, 'current'], slide, 'server');
    }
    return session;
  }

  end(courseIdIn: unknown) {
    const courseId = requireKey('courseId', courseIdIn);
    this.stopDemo(courseId);
    const current = this.db.get(['sessions', courseId]);
    const session = {
      live: false,
      ...(isObject(current) && typeof current.started_at === 'number' ? { started_at: current.started_at } : {}),
      ended_at: Date.now(),
    };
    this.db.set(['sessions', courseId], session, 'server');
    return session;
  }

  /** Sets `broadcasts/<course>/<lesson>/current` to an instructor action record. */
  push(courseIdIn: unknown, lessonIdIn: unknown, record: unknown) {
    const courseId = requireKey('courseId', courseIdIn);
    const lessonId = requireKey('lessonId', lessonIdIn);
    if (!isObject(record as any) || typeof (record as any).action !== 'string' || (record as any).action === '') {
      throw invalid('An instructor action record is a JSON object with a text "action"');
    }
    try {
      this.db.set(['broadcasts', courseId, lessonId, 'current'], record, 'server');
    } catch (error) {
      throw invalid((error as Error).message);
    }
    return record;
  }

  /** The database's active listens: their total and the count per path. */
  listeners() {
    const byPath = this.db.listenCounts();
    return { total: Object.values(byPath).reduce((sum, n) => sum + n, 0), byPath };
  }

  questions(courseIdIn: unknown) {
    const courseId = requireKey('courseId', courseIdIn);
    const byLesson = this.db.get(['questions', courseId]);
    const list: Array<Record<string, unknown>> = [];
    if (isObject(byLesson)) {
      for (const [lessonId, questions] of Object.entries(byLesson)) {
        if (!isObject(questions)) continue;
        for (const [key, q] of Object.entries(questions)) if (isObject(q)) list.push({ lessonId, key, ...q });
      }
    }
    return list.sort((a, b) => Number(a.timestamp ?? 0) - Number(b.timestamp ?? 0) || String(a.key).localeCompare(String(b.key)));
  }

  /**
   * Starts the looping demo class: live on the first lesson with a recorded
   * timeline, each entry broadcast at its offset (divided by `speed`), the
   * session's position following the entries' cursors; then again from the start.
   */
  startDemo(courseIdIn: unknown, speed = 1) {
    const courseId = this.requireCourse(courseIdIn);
    if (!(speed > 0 && speed <= 1000)) throw invalid('speed must be above 0');
    const lessons = this.lessons(courseId);
    const lessonIndex = lessons.findIndex((l) => this.timeline(courseId, l.id).length > 0);
    if (lessonIndex < 0) throw invalid(`Course ${courseId} has no lesson with a recorded timeline`);
    const lesson = lessons[lessonIndex];
    const entries = this.timeline(courseId, lesson.id);
    this.stopDemo(courseId);
    const run: DemoRun = { timers: [] };
    this.demos.set(courseId, run);
    this.drivenCourses.replace([...this.demos.keys()]);
    const duration = Math.max(...entries.map((e) => Number(e.offset_seconds) || 0)) + 4;
    const playOnce = () => {
      run.timers = [];
      this.moveTo(courseId, lessonIndex, 0, 0, { announce: true });
      for (const entry of entries) {
        const at = ((Number(entry.offset_seconds) || 0) * 1000) / speed;
        run.timers.push(setTimeout(() => this.playEntry(courseId, lessonIndex, lesson, entry), at));
      }
      run.timers.push(setTimeout(playOnce, (duration * 1000) / speed));
    };
    playOnce();
    return { courseId, lessonId: lesson.id, entries: entries.length, loopSeconds: duration / speed };
  }

  // The session moves first and the entry follows, so that a student who
  // re-reads the node at the session change finds this entry, not the one before.
  private playEntry(courseId: string, lessonIndex: number, lesson: LessonInfo, entry: Record<string, unknown>) {
    const { offset_seconds: _offset, ...record } = entry;
    const cursor = typeof record.cursor === 'string' ? record.cursor.split('.') : null;
    if (cursor && cursor.length >= 3) {
      const step = Number(cursor[2]);
      const action = Number(cursor[3] ?? 0);
      if (Number.isInteger(step) && Number.isInteger(action)) this.moveTo(courseId, lessonIndex, step, action);
    }
    this.db.set(['broadcasts', courseId, lesson.id, 'current'], record, 'server');
  }

  private timeline(courseId: string, lessonId: string): Array<Record<string, unknown>> {
    return this.store
      .collection(`courses/${courseId}/lessons/${lessonId}/timeline`)
      .map(([, doc]) => fromFields(doc.fields))
      .sort((a, b) => (Number(a.offset_seconds) || 0) - (Number(b.offset_seconds) || 0));
  }

  stopDemo(courseId: string): void {
    const run = this.demos.get(courseId);
    if (!run) return;
    run.timers.forEach(clearTimeout);
    this.demos.delete(courseId);
    this.drivenCourses.replace([...this.demos.keys()]);
  }
}
