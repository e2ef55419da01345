// The page-wide lesson state: what the instructor has most recently pushed to
// the class. One store per page, created when this module first loads and
// never reset, so a snippet or layout outlives the view that received it.
import { createSignal } from 'solid-js';
import { isPlainObject } from './plain-object';

export interface CodeSnippet {
  code: string;
  /** Absent when the record named none; the highlighter then reads the code as JavaScript. */
  language?: string;
}

export interface StepVideoRecord {
  url: string;
  placement: string;
  title: string | null;
}

export interface LessonCursor {
  courseId: string;
  lesson: number;
  step: number;
  action: number;
}

// Solid compares a new value with `===`: texts notify on a changed value,
// records on a new identity. Every dispatch builds new records, so pushing the
// same snippet again shows it again after a dismiss.
const [cursor, setCursorCell] = createSignal<string | null>(null);
const [layoutMode, setLayoutModeCell] = createSignal<string>('lesson_view');
const [codeSnippet, setCodeSnippetCell] = createSignal<CodeSnippet | null>(null);
const [stepVideo, setStepVideoCell] = createSignal<StepVideoRecord | null>(null);

export { cursor, layoutMode, codeSnippet, stepVideo };

export function setLayoutMode(mode: string): void {
  setLayoutModeCell(mode);
}

export function setCodeSnippet(snippet: CodeSnippet | null): void {
  setCodeSnippetCell(() => snippet);
}

export function setStepVideo(video: StepVideoRecord | null): void {
  setStepVideoCell(() => video);
}

const text = (value: unknown): string | undefined => (typeof value === 'string' ? value : undefined);

/**
 * Applies one instructor action record (a broadcast or a recorded timeline
 * entry). Records come from the back end and may be malformed: a field of the
 * wrong kind counts as absent, and a record that is not an object does nothing.
 */
export function dispatchAction(record: unknown): void {
  if (!isPlainObject(record)) return;
  const nextCursor = text(record.cursor);
  if (nextCursor) setCursorCell(nextCursor);

  switch (record.action) {
    case 'layout': {
      // A layout record without a mode text names no layout; keep the current one.
      const mode = text(record.mode);
      if (mode !== undefined) setLayoutModeCell(mode);
      return;
    }
    case 'code_snippet': {
      // A snippet without code shows an empty block rather than failing.
      const language = text(record.language);
      setCodeSnippet({ code: text(record.code) ?? '', ...(language !== undefined ? { language } : {}) });
      return;
    }
    case 'step_video': {
      const url = text(record.url);
      setStepVideo(url ? { url, placement: text(record.placement) ?? 'full', title: text(record.title) ?? null } : null);
      return;
    }
    default:
      // "slide", "pause", "resource", "browser", "terminal", "navigate_lesson"
      // and unknown kinds only move the cursor.
      return;
  }
}

/** Splits a cursor "<courseId>.<lesson>.<step>.<action>"; a missing or non-numeric part reads as 0. */
export function parseCursor(value: string): LessonCursor {
  const [courseId = '', lesson, step, action] = value.split('.');
  return { courseId, lesson: cursorNumber(lesson), step: cursorNumber(step), action: cursorNumber(action) };
}

export function formatCursor(courseId: string, lesson: number, step: number, action: number): string {
  return [courseId, lesson, step, action].join('.');
}

/**
 * Orders two cursors by lesson, then step, then action, ignoring the course
 * id; negative when `a` is earlier. Numeric, so c.1.10.0 comes after c.1.9.5.
 */
export function compareCursors(a: string, b: string): number {
  const left = a.split('.').slice(1);
  const right = b.split('.').slice(1);
  for (let i = 0; i < 3; i++) {
    const difference = cursorNumber(left[i]) - cursorNumber(right[i]);
    if (difference !== 0) return difference;
  }
  return 0;
}

function cursorNumber(part: string | undefined): number {
  if (part === undefined || part.trim() === '') return 0;
  const value = Number(part);
  return Number.isFinite(value) ? value : 0;
}

/** The four cells at one moment, to be put back later. */
export interface LessonStateSnapshot {
  cursor: string | null;
  layoutMode: string;
  codeSnippet: CodeSnippet | null;
  stepVideo: StepVideoRecord | null;
}

export function takeLessonStateSnapshot(): LessonStateSnapshot {
  return { cursor: cursor(), layoutMode: layoutMode(), codeSnippet: codeSnippet(), stepVideo: stepVideo() };
}

/**
 * Puts the cells back as they were. A replay writes the store while it runs;
 * without this its last cursor, snippet, video and layout would reach the next
 * live classroom, which follows the store's cursor when it opens.
 */
export function restoreLessonState(snapshot: LessonStateSnapshot): void {
  setCursorCell(snapshot.cursor);
  setLayoutModeCell(snapshot.layoutMode);
  setCodeSnippetCell(() => snapshot.codeSnippet);
  setStepVideoCell(() => snapshot.stepVideo);
}
