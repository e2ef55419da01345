// The badge at the end of a course card, chosen by the course's mode.
import { Match, Show, Switch, type JSX } from 'solid-js';
import GraduationCap from 'lucide-solid/icons/graduation-cap';
import Wifi from 'lucide-solid/icons/wifi';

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
  background: 'rgba(167,139,250,0.08)',
  border: '1px solid rgba(167,139,250,0.3)',
};

function LivePill(props: { label: string }) {
  return (
    <span
      data-testid="live-pill"
      style={{
        ...pill,
        color: 'var(--color-teal-text)',
        'font-weight': 600,
        background: 'rgba(45,212,191,0.12)',
        border: '1px solid rgba(45,212,191,0.3)',
      }}
    >
      <span
        class="live-pulse"
        style={{
          width: '6px',
          height: '6px',
          'border-radius': '50%',
          background: 'var(--color-teal)',
          'flex-shrink': 0,
        }}
      />
      <Wifi size={12} color="var(--color-teal)" />
      {props.label}
    </span>
  );
}

export interface CourseBadgeProps {
  mode: string;
  live: boolean;
  /** Opens the self-paced view of a hybrid course. */
  onOpenSelfPaced: () => void;
}

export default function CourseBadge(props: CourseBadgeProps) {
  const openSelfPaced = (event: MouseEvent) => {
    // The card behind the pill opens the classroom; this click is the pill's alone.
    event.stopPropagation();
    props.onOpenSelfPaced();
  };

  return (
    <Switch>
      <Match when={props.mode === 'self_paced'}>
        <span style={{ ...pill, ...selfPacedColours }}>
          <GraduationCap size={12} />
          Start Learning
        </span>
      </Match>
      <Match when={props.mode === 'hybrid'}>
        <div style={{ display: 'flex', 'align-items': 'center', gap: '6px', 'flex-shrink': 0 }}>
          <Show when={props.live}>
            <LivePill label="LIVE" />
          </Show>
          <button
            type="button"
            onClick={openSelfPaced}
            style={{ ...pill, ...selfPacedColours, gap: '4px', cursor: 'pointer', 'font-family': 'inherit' }}
          >
            <GraduationCap size={11} />
            Self-paced
          </button>
        </div>
      </Match>
      <Match when={props.mode === 'live'}>
        <Show
          when={props.live}
          fallback={
            <span
              class="quiet-pill"
              style={{
                ...pill,
                color: 'var(--color-fg-muted)',
                border: '1px solid var(--color-border)',
              }}
            >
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
