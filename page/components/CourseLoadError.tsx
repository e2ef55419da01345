// Shown by the lesson views when the course or its lessons cannot be read:
// what happened, a retry, and the way back. Nothing else on the screen stops.
import { A } from '@solidjs/router';
import CircleX from 'lucide-solid/icons/circle-x';

export interface CourseLoadErrorProps {
  onRetry: () => void;
}

export default function CourseLoadError(props: CourseLoadErrorProps) {
  return (
    <div
      role="alert"
      data-testid="course-load-error"
      style={{
        display: 'flex',
        'flex-direction': 'column',
        'align-items': 'center',
        'justify-content': 'center',
        gap: '12px',
        height: '100%',
        padding: '40px',
        'text-align': 'center',
      }}
    >
      <CircleX size={28} style={{ color: 'var(--color-red)' }} aria-hidden="true" />
      <p style={{ margin: 0, 'font-size': '14px', 'font-weight': 600 }}>This course could not be loaded.</p>
      <p style={{ margin: 0, 'font-size': '12px', color: 'var(--color-fg-secondary)' }}>
        Check your connection, then try again.
      </p>
      <div style={{ display: 'flex', gap: '10px', 'margin-top': '4px' }}>
        <button
          type="button"
          class="focus-ring quiet-button"
          onClick={() => props.onRetry()}
          style={{
            padding: '7px 14px',
            'border-radius': '8px',
            border: '1px solid var(--color-border)',
            background: 'var(--color-elevated)',
            color: 'var(--color-fg)',
            'font-size': '12px',
            'font-weight': 600,
            cursor: 'pointer',
          }}
        >
          Try again
        </button>
        <A
          href="/"
          class="focus-ring quiet-button"
          style={{
            padding: '7px 14px',
            'border-radius': '8px',
            border: '1px solid var(--color-border)',
            color: 'var(--color-fg-secondary)',
            'font-size': '12px',
            'text-decoration': 'none',
          }}
        >
          ← Back to courses
        </A>
      </div>
    </div>
  );
}
