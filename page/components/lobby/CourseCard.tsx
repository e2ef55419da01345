// One course in the lobby: icon tile, title and summary, and the mode's badge,
// or for a hybrid course its two actions.
import { createUniqueId, Show } from 'solid-js';
import BookOpen from 'lucide-solid/icons/book-open';
import GraduationCap from 'lucide-solid/icons/graduation-cap';
import Radio from 'lucide-solid/icons/radio';
import type { Course } from '../../modules/courses';
import { isFinished, lessonCountText, type ProgressSummary } from '../../modules/progress-summary';
import CourseBadge, { LivePill } from './CourseBadge';

export interface CourseCardProps {
  course: Course;
  mode: string;
  live: boolean;
  /** The student's progress in a course with a self-paced side; undefined while it is read. */
  progress: ProgressSummary | undefined;
  onOpenClassroom: () => void;
  onOpenSelfPaced: () => void;
}

const frame = {
  width: '100%',
  'box-sizing': 'border-box',
  'text-align': 'left',
  display: 'flex',
  'align-items': 'center',
  gap: '16px',
  padding: '18px 22px',
  'border-radius': '14px',
} as const;

function IconTile(props: { selfPaced: boolean }) {
  return (
    <div
      style={{
        width: '44px',
        height: '44px',
        'flex-shrink': 0,
        'box-sizing': 'border-box',
        display: 'flex',
        'align-items': 'center',
        'justify-content': 'center',
        'border-radius': '12px',
        background: props.selfPaced ? 'rgba(167,139,250,0.08)' : 'var(--color-teal-dim)',
        border: `1px solid ${props.selfPaced ? 'rgba(167,139,250,0.15)' : 'rgba(45,212,191,0.15)'}`,
      }}
    >
      <Show when={props.selfPaced} fallback={<BookOpen size={19} color="var(--color-teal)" aria-hidden="true" />}>
        <GraduationCap size={19} color="var(--color-purple)" aria-hidden="true" />
      </Show>
    </div>
  );
}

function Summary(props: { id: string; text: string | undefined }) {
  return (
    <div
      id={props.id}
      style={{
        'font-size': '12px',
        color: 'var(--color-fg-muted)',
        'white-space': 'nowrap',
        overflow: 'hidden',
        'text-overflow': 'ellipsis',
      }}
    >
      {props.text ?? ''}
    </div>
  );
}

export default function CourseCard(props: CourseCardProps) {
  return (
    <Show when={props.mode === 'hybrid'} fallback={<OneActionCard {...props} />}>
      <HybridCard {...props} />
    </Show>
  );
}

/**
 * A course with one way in: the whole card opens it under the pointer. From
 * the keyboard the title is the card's button.
 */
function OneActionCard(props: CourseCardProps) {
  const summaryId = createUniqueId();
  const selfPaced = () => props.mode === 'self_paced';
  const open = () => (selfPaced() ? props.onOpenSelfPaced() : props.onOpenClassroom());

  return (
    <div
      class="course-card course-card-single"
      data-course-id={props.course.id}
      data-mode={props.mode}
      onClick={open}
      style={frame}
    >
      <IconTile selfPaced={selfPaced()} />
      <div style={{ flex: 1, 'min-width': 0 }}>
        {/* Its click reaches the card, which opens the course. */}
        <button
          type="button"
          class="course-open"
          aria-label={props.course.title ? undefined : 'Open course'}
          aria-describedby={summaryId}
          style={{
            display: 'block',
            width: '100%',
            padding: 0,
            border: 'none',
            background: 'none',
            color: 'inherit',
            'text-align': 'left',
            'font-family': 'inherit',
            'font-size': '14px',
            'font-weight': 600,
            'line-height': 'inherit',
            'margin-bottom': '3px',
            cursor: 'pointer',
          }}
        >
          {props.course.title ?? ''}
        </button>
        <Summary id={summaryId} text={props.course.description} />
      </div>
      <CourseBadge mode={props.mode} live={props.live} progress={props.progress} />
    </div>
  );
}

/**
 * A course taught live and also open at one's own pace: the card itself opens
 * nothing; its two buttons say where each goes.
 */
function HybridCard(props: CourseCardProps) {
  const titleId = createUniqueId();
  const summaryId = createUniqueId();
  const pacedLabel = () => {
    const progress = props.progress;
    if (!progress?.started) return 'Learn at your own pace';
    const action = isFinished(progress) ? 'Review at your own pace' : 'Continue at your own pace';
    const count = lessonCountText(progress);
    return count ? `${action} · ${count}` : action;
  };
  return (
    <div
      class="course-card"
      data-course-id={props.course.id}
      style={{
        ...frame,
        'align-items': 'flex-start',
        background: 'var(--color-surface)',
        border: '1px solid var(--color-border)',
      }}
    >
      <IconTile selfPaced={false} />
      <div style={{ flex: 1, 'min-width': 0 }}>
        <div id={titleId} style={{ 'font-size': '14px', 'font-weight': 600, 'margin-bottom': '3px' }}>
          {props.course.title ?? ''}
        </div>
        <Summary id={summaryId} text={props.course.description} />
        {/* Under the summary, so the summary keeps the card's width. */}
        <div style={{ display: 'flex', 'flex-wrap': 'wrap', gap: '8px', 'margin-top': '12px' }}>
          <button
            type="button"
            class="course-action course-action-live"
            data-live={props.live ? 'true' : 'false'}
            aria-describedby={`${titleId} ${summaryId}`}
            onClick={() => props.onOpenClassroom()}
          >
            <Radio size={12} aria-hidden="true" />
            Join live class
          </button>
          <button
            type="button"
            class="course-action course-action-paced"
            aria-describedby={`${titleId} ${summaryId}`}
            onClick={() => props.onOpenSelfPaced()}
          >
            <GraduationCap size={12} aria-hidden="true" />
            {pacedLabel()}
          </button>
        </div>
      </div>
      <Show when={props.live}>
        <LivePill label="LIVE" />
      </Show>
    </div>
  );
}
