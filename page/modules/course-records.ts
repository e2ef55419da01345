// Course material as read from Firestore, and the checks that turn a stored
// document into a record the views can trust. Back-end documents are written
// by other tools and can be malformed; a field of the wrong kind is treated as
// absent rather than passed on.
import { isPlainObject } from './plain-object';

/** How a course is taken; a stored `mode` of any other text is kept as is. */
export type CourseMode = 'live' | 'self_paced' | 'hybrid';

export interface Course {
  id: string;
  title?: string;
  description?: string;
  /** Absent means "live". */
  mode?: CourseMode | string;
  status?: string;
  lesson_order?: string[];
  [field: string]: unknown;
}

export interface StepVideo {
  url: string;
  poster_url?: string;
  /** Absent means "overlay". */
  placement?: 'full' | 'overlay' | string;
}

export interface Step {
  step_id?: string;
  type?: 'watch' | 'follow_along' | string;
  title?: string;
  instructions?: string;
  starter_code?: string;
  video?: StepVideo;
  [field: string]: unknown;
}

export interface Lesson {
  id: string;
  title?: string;
  description?: string;
  steps?: Step[];
  [field: string]: unknown;
}

/** A recorded instructor action with the second of the recording it happened at. */
export interface TimelineEntry {
  offset_seconds?: number;
  action?: string;
  [field: string]: unknown;
}

type Fields = Record<string, unknown>;

/** Removes each named field whose value is not a string. */
function keepTextFields(record: Fields, names: readonly string[]): void {
  for (const name of names) {
    if (name in record && typeof record[name] !== 'string') delete record[name];
  }
}

export function toCourse(id: string, data: Fields): Course {
  const course: Fields = { ...data, id };
  keepTextFields(course, ['title', 'description', 'mode', 'status']);
  if ('lesson_order' in course) {
    const order = course.lesson_order;
    if (Array.isArray(order)) course.lesson_order = order.filter((entry) => typeof entry === 'string');
    else delete course.lesson_order;
  }
  return course as Course;
}

function toStepVideo(value: unknown): StepVideo | undefined {
  if (!isPlainObject(value) || typeof value.url !== 'string') return undefined;
  const video: Fields = { ...value };
  keepTextFields(video, ['poster_url', 'placement']);
  return video as unknown as StepVideo;
}

function toStep(value: Fields): Step {
  const step: Fields = { ...value };
  keepTextFields(step, ['step_id', 'type', 'title', 'instructions', 'starter_code']);
  if ('video' in step) {
    const video = toStepVideo(step.video);
    if (video) step.video = video;
    else delete step.video;
  }
  return step as Step;
}

export function toLesson(id: string, data: Fields): Lesson {
  const lesson: Fields = { ...data, id };
  keepTextFields(lesson, ['title', 'description']);
  if ('steps' in lesson) {
    const steps = lesson.steps;
    // A list element that is not an object cannot be shown as a step.
    if (Array.isArray(steps)) lesson.steps = steps.filter(isPlainObject).map(toStep);
    else delete lesson.steps;
  }
  return lesson as Lesson;
}

/** A course's mode, with the stored default applied. */
export function courseMode(course: Pick<Course, 'mode'>): string {
  return typeof course.mode === 'string' ? course.mode : 'live';
}
