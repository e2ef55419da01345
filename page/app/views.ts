// The signed-in views, each a module of its own fetched the first time it is
// shown, and the preload that starts the course list's while auth restores.
import { lazy } from 'solid-js';

export const Lobby = lazy(() => import('../views/Lobby'));
export const Classroom = lazy(() => import('../views/Classroom'));
export const SelfPaced = lazy(() => import('../views/SelfPaced'));

/**
 * Fetches and evaluates the course list's module while auth restores its
 * state, so the view renders as soon as the state is known rather than
 * after a further round of module loads.
 */
export function preloadSignedInView(): void {
  Lobby.preload().then(
    // The list's modules are in (bench/startup/desktop-trace.mjs): at no delay, what the cards wait for last.
    () => performance.getEntriesByName('tvr-list-modules').length === 0 && performance.mark('tvr-list-modules'),
    () => {}, // a module that failed to load fails the view when it renders
  );
  // The live marks' module, which the list loads beside its cards.
  import('../modules/broadcast').catch(() => {}); // a failure is reported when the marks need it
}
