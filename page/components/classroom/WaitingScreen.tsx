// Shown until the instructor goes live; the class opens by itself then. The
// theme switch and sign-out are here too, since a wait can be long.
import { Show } from 'solid-js';
import LogOut from 'lucide-solid/icons/log-out';
import Radio from 'lucide-solid/icons/radio';
import { signOutInBackground } from '../../shell';
import HeaderButton from '../HeaderButton';
import ThemeSwitchButton from '../ThemeSwitchButton';
import { LiveDot } from '../LiveDot';

export interface WaitingScreenProps {
  courseTitle: string | undefined;
  /** The course is still being read: a placeholder stands where its title goes. */
  loading?: boolean;
  onLeave: () => void;
}

/** Before the first word from the class: a quiet placeholder, neither waiting nor live. */
export function JoiningScreen() {
  return (
    <main
      data-testid="joining-screen"
      aria-busy="true"
      class="classroom-cover"
      style={{ display: 'flex', 'align-items': 'center', 'justify-content': 'center' }}
    >
      <div role="status" style={{ display: 'flex', 'flex-direction': 'column', 'align-items': 'center', gap: '14px' }}>
        <div class="skeleton" style={{ width: '64px', height: '64px', 'border-radius': '50%' }} />
        <div class="skeleton" style={{ width: '220px', height: '22px' }} />
        <span class="sr-only">Joining the class…</span>
      </div>
    </main>
  );
}

export default function WaitingScreen(props: WaitingScreenProps) {
  return (
    <main
      data-testid="waiting-screen"
      class="classroom-cover"
      style={{
        display: 'flex',
        'flex-direction': 'column',
        'align-items': 'center',
        'justify-content': 'center',
        gap: '14px',
        padding: '40px',
        'text-align': 'center',
      }}
    >
      <div style={{ position: 'absolute', top: '12px', right: '16px', display: 'flex', gap: '8px' }}>
        <ThemeSwitchButton class="corner-button" />
        <HeaderButton class="corner-button" onClick={signOutInBackground}>
          <LogOut size={13} aria-hidden="true" />
          Sign out
        </HeaderButton>
      </div>
      <div
        style={{
          width: '64px',
          height: '64px',
          'border-radius': '50%',
          display: 'flex',
          'align-items': 'center',
          'justify-content': 'center',
          background: 'var(--color-teal-dim)',
          border: '1px solid rgba(45,212,191,0.2)',
        }}
      >
        <Radio size={28} color="var(--color-teal)" style={{ opacity: 0.6 }} />
      </div>
      <Show
        when={!props.loading}
        fallback={<div class="skeleton" data-testid="course-title-loading" style={{ width: '220px', height: '26px' }} />}
      >
        <h1 style={{ margin: 0, 'font-size': '20px', 'font-weight': 700 }}>{props.courseTitle || 'Class'}</h1>
      </Show>
      <p role="status" style={{ margin: 0, 'font-size': '13px', color: 'var(--color-fg-secondary)' }}>
        Waiting for the instructor to start the session…
      </p>
      <div
        style={{
          display: 'inline-flex',
          'align-items': 'center',
          gap: '8px',
          padding: '6px 14px',
          'border-radius': '999px',
          border: '1px solid var(--color-border)',
          background: 'var(--color-surface)',
          color: 'var(--color-fg-muted)',
          'font-size': '12px',
        }}
      >
        <LiveDot
          class="live-pulse live-pulse-slow"
          aria-hidden="true"
          style={{
            width: '7px',
            height: '7px',
            'border-radius': '50%',
            background: 'var(--color-fg-muted)',
          }}
        />
        You'll be admitted automatically when class begins
      </div>
      <button
        type="button"
        class="quiet-button focus-ring"
        onClick={() => props.onLeave()}
        style={{
          'margin-top': '8px',
          padding: '7px 14px',
          'border-radius': '8px',
          border: '1px solid var(--color-border)',
          background: 'none',
          color: 'var(--color-fg-secondary)',
          'font-size': '12px',
          'font-family': 'inherit',
          cursor: 'pointer',
        }}
      >
        ← Back to courses
      </button>
    </main>
  );
}
