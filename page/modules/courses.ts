// The page's only reader of course material. Every operation is a one-time
// read; failures of the back end reach the caller unchanged. The Firestore
// SDK loads with the first read that needs it: the course list's cards come
// from the launch's early read alone.
import { loadFirestore } from '../shell/backend';
import { toCourse, toLesson, type Course, type Lesson, type TimelineEntry } from './course-records';
import { orderLessons, sortTimeline } from './lesson-order';
import { isRecordId } from './record-id';
import { decodeDocuments } from './rest-values';
import { earlyCourseReadTaken, earlyStartAccount, takeEarlyCourseDocuments } from '../shell/early-start';

export type { Course, CourseMode, Lesson, Step, StepVideo, TimelineEntry } from './course-records';
export { courseMode } from './course-records';

/** Every course whose `status` is "published", in the back end's order. */
export async function getPublishedCourses(): Promise<Course[]> {
  const { collection, firestore, getDocs, query, where } = await loadFirestore();
  const snapshot = await getDocs(query(collection(firestore, 'courses'), where('status', '==', 'published')));
  return snapshot.docs.map((document) => toCourse(document.id, document.data()));
}

// A read of the course list started as soon as the signed-in account is
// known, while the enrollment gate still runs (or the launch's early read,
// taken as it answers), and handed to the course list when it first shows;
// one older than EARLY_READ_LIMIT_MS (a gate that waited for the service) is
// not used. Its courses are undefined when the launch's read failed: the
// taker reads again.
const EARLY_READ_LIMIT_MS = 10000;
let earlyRead: { uid: string; startedAt: number; courses: Promise<Course[] | undefined> } | null = null;

/**
 * The courses of the launch's early read (sent with the stored account's
 * token before auth restored it) when it went out for `uid` and answered
 * well; undefined otherwise.
 */
async function earlyStartCourses(uid: string): Promise<Course[] | undefined> {
  const documents = await takeEarlyCourseDocuments(uid);
  if (!documents) return undefined;
  const decoded = await decodeDocuments(documents);
  return decoded?.map(({ id, data }) => toCourse(id, data));
}

const orReadAgain = (courses: Promise<Course[] | undefined>): Promise<Course[]> =>
  courses.then(
    (early) => early ?? getPublishedCourses(),
    () => getPublishedCourses(),
  );

/**
 * At launch, while auth restores the stored account: takes the launch's early
 * course read for that account and decodes it as soon as it answers, so the
 * decoding is done before the list is needed (or, should auth have restored
 * the account and its read have started first, that read). The list still
 * goes only to that same account (takePublishedCourses). Resolves with the
 * courses, or undefined when there is no such read or it failed, so that what
 * waits for the list (the live marks' listens) can leave when it arrives.
 */
export function takeLaunchCourses(): Promise<Course[] | undefined> {
  const uid = earlyStartAccount();
  if (uid === null) return Promise.resolve(undefined);
  if (earlyRead !== null) return earlyRead.uid === uid ? earlyRead.courses.catch(() => undefined) : Promise.resolve(undefined);
  const courses = earlyStartCourses(uid).catch(() => undefined);
  earlyRead = { uid, startedAt: Date.now(), courses };
  return courses;
}

/**
 * Starts the course list read for `uid` ahead of the course list view (or
 * takes the launch's early read for that account); settles (never rejects)
 * when the read does.
 */
export function readPublishedCoursesEarly(uid: string): Promise<unknown> {
  const taken = earlyRead;
  if (taken && taken.uid === uid) {
    // The launch's read for this account, taken already: read again now should it have failed.
    const courses = orReadAgain(taken.courses);
    taken.courses = courses;
    return courses.catch(() => null);
  }
  // The course list asked first (the gate let the account in at once) and took the launch's read.
  if (earlyCourseReadTaken(uid)) return Promise.resolve();
  const courses = orReadAgain(earlyStartCourses(uid));
  earlyRead = { uid, startedAt: Date.now(), courses };
  return courses.catch(() => null); // a failed read is read again by its taker
}

/**
 * The course list for the account `uid`: the early read when one for that
 * account is waiting and fresh (each is taken once; a failed one is read
 * again), else the launch's read for that account when it waits, else a new
 * read.
 */
export function takePublishedCourses(uid: string | undefined): Promise<Course[]> {
  const early = earlyRead;
  earlyRead = null;
  if (early && early.uid === uid && Date.now() - early.startedAt <= EARLY_READ_LIMIT_MS) return orReadAgain(early.courses);
  if (uid !== undefined) return orReadAgain(earlyStartCourses(uid));
  return getPublishedCourses();
}

/** The course, or null when no such document exists. */
export async function getCourse(courseId: string): Promise<Course | null> {
  if (!isRecordId(courseId)) return null;
  const { doc, firestore, getDoc } = await loadFirestore();
  const snapshot = await getDoc(doc(firestore, 'courses', courseId));
  return snapshot.exists() ? toCourse(snapshot.id, snapshot.data()) : null;
}

/** The course's lessons in course order: `lesson_order` first, then the rest as read. */
export async function getLessons(courseId: string): Promise<Lesson[]> {
  if (!isRecordId(courseId)) return [];
  const { collection, doc, firestore, getDoc, getDocs } = await loadFirestore();
  const [courseSnapshot, lessonsSnapshot] = await Promise.all([
    getDoc(doc(firestore, 'courses', courseId)),
    getDocs(collection(firestore, 'courses', courseId, 'lessons')),
  ]);
  const course = courseSnapshot.exists() ? toCourse(courseSnapshot.id, courseSnapshot.data()) : null;
  const lessons = lessonsSnapshot.docs.map((document) => toLesson(document.id, document.data()));
  return orderLessons(lessons, course?.lesson_order ?? []);
}

/** The lesson's recorded actions, fields only, ascending by `offset_seconds`. */
export async function getTimeline(courseId: string, lessonId: string): Promise<TimelineEntry[]> {
  if (!isRecordId(courseId) || !isRecordId(lessonId)) return [];
  const { collection, firestore, getDocs } = await loadFirestore();
  const snapshot = await getDocs(collection(firestore, 'courses', courseId, 'lessons', lessonId, 'timeline'));
  return sortTimeline(snapshot.docs.map((document) => document.data() as TimelineEntry));
}
