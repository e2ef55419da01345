// The page's entry module, the only script the entry document names.
import { render } from 'solid-js/web';
import './backend';
import { theme, applyTheme } from './theme';
import { initAuth } from './signin';
import Root from './Root';

applyTheme(theme());
initAuth();

const root = document.getElementById('root');
if (root) render(() => <Root />, root);
