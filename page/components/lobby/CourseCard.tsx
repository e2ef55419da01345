// One course in the lobby: icon tile, title and summary, and the mode's badge.
import { createUniqueId, Show } from 'solid-js';
import BookOpen from 'lucide-solid/icons/book-open';
import GraduationCap from 'lucide-solid/icons/graduation-cap';
import type { Course } from '../../modules/courses';
import CourseBadge from './CourseBadge';
import { createHover } from './hover';

export interface CourseCardProps {
  course: Course;
  mode: string;
  live: boolean;
  onOpenClassroom: () => void;
  onOpenSelfPaced: () => void;
}

export default function CourseCard(props: CourseCardProps) {
  const [hovered, hover] = createHover();
  const summaryId = createUniqueId();
  const selfPaced = () => props.mode === 'self_paced';
  const open = () => (selfPaced() ? props.onOpenSelfPaced() : props.onOpenClassroom());

  // The whole card opens the course under the pointer. From the keyboard the
  // title is the card's button: the hybrid course's own "Self-paced" button
  // sits beside it, since buttons cannot nest.
  return (
    <div
      class="course-card"
      data-course-id={props.course.id}
      onClick={open}
      {...hover}
      style={{
        width: '100%',
        'box-sizing': 'border-box',
        'text-align': 'left',
        display: 'flex',
        'align-items': 'center',
        gap: '16px',
        padding: '18px 22px',
        background: hovered() ? 'var(--color-elevated)' : 'var(--color-surface)',
        border: `1px solid ${
          hovered() ? (selfPaced() ? 'var(--color-purple)' : 'var(--color-teal)') : 'var(--color-border)'
        }`,
        'border-radius': '14px',
        transition: 'border-color 0.15s, background 0.15s',
        cursor: 'pointer',
      }}
    >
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
          background: selfPaced() ? 'rgba(167,139,250,0.08)' : 'var(--color-teal-dim)',
          border: `1px solid ${selfPaced() ? 'rgba(167,139,250,0.15)' : 'rgba(45,212,191,0.15)'}`,
        }}
      >
        <Show when={selfPaced()} fallback={<BookOpen size={19} color="var(--color-teal)" />}>
          <GraduationCap size={19} color="var(--color-purple)" />
        </Show>
      </div>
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
        <div
          id={summaryId}
          style={{
            'font-size': '12px',
            color: 'var(--color-fg-muted)',
            'white-space': 'nowrap',
            overflow: 'hidden',
            'text-overflow': 'ellipsis',
          }}
        >
          {props.course.description ?? ''}
        </div>
      </div>
      <CourseBadge mode={props.mode} live={props.live} onOpenSelfPaced={props.onOpenSelfPaced} />
    </div>
  );
}
