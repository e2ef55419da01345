// Shown until the instructor goes live; the class opens by itself then.
import Radio from 'lucide-solid/icons/radio';

export interface WaitingScreenProps {
  courseTitle: string | undefined;
  onLeave: () => void;
}

export default function WaitingScreen(props: WaitingScreenProps) {
  return (
    <div
      data-testid="waiting-screen"
      style={{
        position: 'absolute',
        inset: 0,
        'z-index': 60,
        display: 'flex',
        'flex-direction': 'column',
        'align-items': 'center',
        'justify-content': 'center',
        gap: '14px',
        padding: '40px',
        'text-align': 'center',
        background: 'var(--color-bg)',
      }}
    >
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
      <h1 style={{ margin: 0, 'font-size': '20px', 'font-weight': 700 }}>{props.courseTitle || 'Class'}</h1>
      <p style={{ margin: 0, 'font-size': '13px', color: 'var(--color-fg-secondary)' }}>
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
        <span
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
    </div>
  );
}
