// The page's entry module, the only script the entry document names.
import { lazy } from 'solid-js';
import { render } from 'solid-js/web';
import { onAuthStateChanged } from 'firebase/auth';
import { auth } from '../shell/backend';
import { theme, applyTheme } from '../shell/theme';
import { initAuth, preloadAccessCheck } from '../shell/signin';
import { beginEarlyStart, earlyStartAccount } from '../shell/early-start';
import { rememberSignedIn, wasSignedIn } from '../shell/signed-in-hint';
import Root from './Root';
import { preloadSignedInView } from './views';

// User Timing marks of a start (read by bench/startup/desktop-trace.mjs): the entry script running, auth restored.
performance.mark('tvr-script-run');
applyTheme(theme());
beginEarlyStart(); // the access check and course read with the stored account, beside auth's restore
initAuth();
const loadCourses = () => import('../modules/courses');
const openDatabase = () =>
  import('../shell/database-client').then(
    ({ openDatabaseConnection }) => openDatabaseConnection(),
    (error) => console.error('Database module failed to load:', error),
  );
// The launch's sessions held for the live marks (below), and the account they were asked for.
let launchSessions: { uid: string; release: () => void } | null = null;
const LAUNCH_SESSIONS_HOLD_MS = 10000;
// The account auth restored (null for none); undefined until it has.
let restoredUid: string | null | undefined;

/**
 * The launch's course list, decoded as it arrives, and the live marks'
 * listens sent then for its courses that can be live: they are answered
 * while the gate and the lobby's own work run, so the lobby's listeners find
 * the answers there. The marks still show only on the cards, for the
 * account the gate let in.
 */
function followLaunchCourses(uid: string | null): void {
  if (uid === null) return;
  loadCourses()
    .then(async ({ takeLaunchCourses, courseMode }) => {
      const courses = await takeLaunchCourses();
      if (!courses || launchSessions !== null) return;
      const { holdSessions } = await import('../modules/broadcast');
      const live = courses.filter((course) => courseMode(course) !== 'self_paced').map((course) => course.id);
      launchSessions = { uid, release: holdSessions(live, LAUNCH_SESSIONS_HOLD_MS) };
      if (restoredUid !== undefined && restoredUid !== uid) launchSessions.release();
    })
    .catch(() => {}); // the course list and the marks read for themselves
}

// An account signed in last time is most likely still signed in: the course
// list's modules load and the database connection starts while auth restores.
if (wasSignedIn()) {
  // The functions SDK only when the access check has to go through it: the
  // early start's check, out already, usually answers for it.
  if (earlyStartAccount() === null) preloadAccessCheck();
  preloadSignedInView();
  followLaunchCourses(earlyStartAccount());
  void openDatabase();
}
// With an account signed in, the course list's read starts beside the
// enrollment gate's access check, not after it answers (the list still shows
// only once the gate has let the account in).
onAuthStateChanged(auth, (user) => {
  if (performance.getEntriesByName('tvr-auth-restored').length === 0) performance.mark('tvr-auth-restored');
  rememberSignedIn(user !== null);
  // The launch's listens were for the stored account: not for another, nor for none.
  restoredUid = user?.uid ?? null;
  if (launchSessions && launchSessions.uid !== restoredUid) launchSessions.release();
  if (!user) return;
  preloadSignedInView();
  void openDatabase();
  loadCourses().then(
    ({ readPublishedCoursesEarly }) => readPublishedCoursesEarly(user.uid),
    (error) => console.error('Course list module failed to load:', error),
  );
});

const root = document.getElementById('root');
if (root) {
  // The lesson components on their own, for the test suites: only under
  // automation, and a production build holds none of it.
  if (import.meta.env.MODE !== 'production' && navigator.webdriver && window.location.pathname.startsWith('/__workbench/')) {
    const Workbench = lazy(() => import('../tests/workbench/Workbench'));
    render(() => <Workbench />, root);
  } else {
    render(() => <Root />, root);
  }
}
