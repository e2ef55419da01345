// The page's entry module, the only script the entry document names.
import { lazy } from 'solid-js';
import { render } from 'solid-js/web';
import { onAuthStateChanged } from 'firebase/auth';
import { auth } from './backend';
import { theme, applyTheme } from './theme';
import { initAuth, preloadAccessCheck } from './signin';
import { rememberSignedIn, wasSignedIn } from './signed-in-hint';
import Root, { preloadSignedInView } from './Root';

applyTheme(theme());
initAuth();
const loadCourses = () => import('../modules/courses');
// An account signed in last time is most likely still signed in: the course
// list's modules load while auth restores.
if (wasSignedIn()) {
  preloadAccessCheck();
  preloadSignedInView();
  loadCourses().catch(() => {}); // a failure is reported when the read below needs the module
}
// With an account signed in, the course list's module and its read start
// while the enrollment gate asks the service, not after it answers.
onAuthStateChanged(auth, (user) => {
  rememberSignedIn(user !== null);
  if (!user) return;
  preloadSignedInView();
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
