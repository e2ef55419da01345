import { ErrorBoundary, Show, Suspense } from 'solid-js';
import { Navigate, Route, Router } from '@solidjs/router';
import { accessRetry, authReady, currentUser } from '../shell/cells';
import ServiceUnreachable from './ServiceUnreachable';
import Splash from './Splash';
import { Classroom, Lobby, SelfPaced } from './views';

// The sign-in view is part of the entry, since a first start shows it as
// soon as auth has restored; every other view is a module of its own.
import Login from '../views/Login';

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
