// Shown by the lesson views when the course or its lessons cannot be read:
// what happened, a retry, and the way back. Nothing else on the screen stops.
import { A } from '@solidjs/router';
import CircleX from 'lucide-solid/icons/circle-x';

export interface CourseLoadErrorProps {
  onRetry: () => void;
}

export default function CourseLoadError(props: CourseLoadErrorProps) {
  return (
    <div role="alert" data-testid="course-load-error" class="course-load-error">
      <CircleX size={28} style={{ color: 'var(--color-red)' }} aria-hidden="true" />
      <p class="course-load-error-title">This course could not be loaded.</p>
      <p class="course-load-error-hint">Check your connection, then try again.</p>
      <div class="course-load-error-actions">
        <button type="button" class="focus-ring quiet-button course-load-error-retry" onClick={() => props.onRetry()}>
          Try again
        </button>
        <A href="/" class="focus-ring quiet-button course-load-error-back">
          ← Back to courses
        </A>
      </div>
    </div>
  );
}
