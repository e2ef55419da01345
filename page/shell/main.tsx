// The page's entry module, the only script the entry document names.
import { lazy } from 'solid-js';
import { render } from 'solid-js/web';
import './backend';
import { theme, applyTheme } from './theme';
import { initAuth } from './signin';
import Root from './Root';

applyTheme(theme());
initAuth();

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
