import { ErrorBoundary, Show, Suspense, lazy } from 'solid-js';
import { Navigate, Route, Router } from '@solidjs/router';
import { accessRetry, authReady, currentUser } from './cells';
import ServiceUnreachable from './ServiceUnreachable';
import Splash from './Splash';

// The sign-in view is part of the entry, since a first start shows it as
// soon as auth has restored; every other view is a module of its own,
// fetched the first time it is shown.
import Login from '../views/Login';

const Lobby = lazy(() => import('../views/Lobby'));
const Classroom = lazy(() => import('../views/Classroom'));
const SelfPaced = lazy(() => import('../views/SelfPaced'));

/**
 * Fetches and evaluates the course list's module while auth restores its
 * state, so the view renders as soon as the state is known rather than
 * after a further round of module loads.
 */
export function preloadSignedInView(): void {
  Lobby.preload().catch(() => {}); // a module that failed to load fails the view when it renders
  // The live marks' module, which the list loads beside its cards.
  import('../modules/broadcast').catch(() => {}); // a failure is reported when the marks need it
}

function ViewLoadFailed() {
  return (
    <div class="splash" style={{ 'flex-direction': 'column', gap: '12px' }}>
      <span>This screen could not be loaded.</span>
      <button
        type="button"
        onClick={() => window.location.reload()}
        style={{
          background: 'none',
          border: '1px solid var(--color-border)',
          'border-radius': '8px',
          padding: '5px 10px',
          color: 'var(--color-fg-secondary)',
          cursor: 'pointer',
        }}
      >
        Reload
      </button>
    </div>
  );
}

export default function Root() {
  return (
    <Show
      when={authReady()}
      fallback={
        <Show when={accessRetry()} fallback={<Splash />}>
          <ServiceUnreachable />
        </Show>
      }
    >
      <ErrorBoundary
        fallback={(error) => {
          console.error('View failed to load:', error);
          return <ViewLoadFailed />;
        }}
      >
        <Suspense fallback={<Splash />}>
          <Show when={currentUser()} fallback={<Login />}>
            <Router>
              <Route path="/" component={Lobby} />
              <Route path="/courses/:courseId/live" component={Classroom} />
              <Route path="/courses/:courseId/learn" component={SelfPaced} />
              {/* Unknown addresses lead back to the course list. */}
              <Route path="*" component={() => <Navigate href="/" />} />
            </Router>
          </Show>
        </Suspense>
      </ErrorBoundary>
    </Show>
  );
}
