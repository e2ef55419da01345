// The badge at the end of a course card, chosen by the course's mode. Badges
// only label: none is a button, so none has a button's border.
import { Match, Show, Switch, type JSX } from 'solid-js';
import GraduationCap from 'lucide-solid/icons/graduation-cap';
import Wifi from 'lucide-solid/icons/wifi';
import { progressLabel, type ProgressSummary } from '../../modules/progress-summary';
import { LiveDot } from '../LiveDot';

const pill: JSX.CSSProperties = {
  display: 'inline-flex',
  'align-items': 'center',
  gap: '6px',
  'border-radius': '20px',
  padding: '5px 10px',
  'font-size': '11px',
  'letter-spacing': '0.05em',
  'white-space': 'nowrap',
  'line-height': 1.5,
  'box-sizing': 'border-box',
};

const selfPacedColours: JSX.CSSProperties = {
  color: 'var(--color-purple)',
  'font-weight': 600,
  background: 'rgba(167,139,250,0.1)',
};

export function LivePill(props: { label: string }) {
  return (
    <span
      data-testid="live-pill"
      style={{
        ...pill,
        color: 'var(--color-teal-text)',
        'font-weight': 600,
        background: 'rgba(45,212,191,0.12)',
      }}
    >
      <LiveDot
        class="live-pulse"
        style={{
          width: '6px',
          height: '6px',
          'border-radius': '50%',
          background: 'var(--color-teal)',
          'flex-shrink': 0,
        }}
      />
      <Wifi size={12} color="var(--color-teal)" aria-hidden="true" />
      {props.label}
    </span>
  );
}

export interface CourseBadgeProps {
  mode: string;
  live: boolean;
  /** A self-paced course's progress; undefined while it is read. */
  progress: ProgressSummary | undefined;
}

export default function CourseBadge(props: CourseBadgeProps) {
  return (
    <Switch>
      <Match when={props.mode === 'self_paced'}>
        {/* Nothing until the progress is known, rather than "Start Learning" that turns into "Continue". */}
        <Show when={props.progress}>
          {(progress) => (
            <span data-testid="course-progress" style={{ ...pill, ...selfPacedColours }}>
              <GraduationCap size={12} aria-hidden="true" />
              {progressLabel(progress()) ?? 'Start Learning'}
            </span>
          )}
        </Show>
      </Match>
      <Match when={props.mode === 'live'}>
        <Show
          when={props.live}
          fallback={
            <span class="quiet-pill" style={{ ...pill, color: 'var(--color-fg-muted)' }}>
              Not started
            </span>
          }
        >
          <LivePill label="LIVE — Join" />
        </Show>
      </Match>
    </Switch>
  );
}
