// The control bar of a running replay, along the bottom of the self-paced
// view: play/pause, the time, the scrubber with a tick per recorded action,
// the speeds, and the way out. Space and the arrow keys work while it has focus.
import { createEffect, createMemo, For, on, Show } from 'solid-js';
import Pause from 'lucide-solid/icons/pause';
import Play from 'lucide-solid/icons/play';
import type { TimelineReplay } from '../modules/timeline-replay';

export interface ReplayControlsProps {
  replay: TimelineReplay;
  onExit: () => void;
}

export const REPLAY_SPEEDS = [1, 1.5, 2] as const;
const SEEK_STEP_SECONDS = 5;
const THUMB_PX = 12;
/** 32 px buttons, 10 px padding above and below, the top border. */
export const REPLAY_BAR_HEIGHT_PX = 53;
/** The self-paced view's lesson-plan column, which the bar leaves clear; narrower in narrow windows. */
export const PLAN_COLUMN_WIDTH = 'min(260px, 20vw)';

/** Whole minutes, ":", and the remaining whole seconds with two digits: 75.9 s reads 1:15. */
export function formatReplayTime(seconds: number): string {
  const whole = Math.max(0, Math.floor(Number.isFinite(seconds) ? seconds : 0));
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}`;
}

/** What a recorded action was, in the student's words, for the scrubber's marks. */
const ACTION_WORDS: Record<string, string> = {
  slide: 'Next step',
  navigate_lesson: 'New lesson',
  code_snippet: 'Code shown',
  step_video: 'Video shown',
  layout: 'Screen layout changed',
  resource: 'Link shared',
  browser: 'Web page shown',
  terminal: 'Terminal shown',
  pause: 'Pause',
};

export function describeAction(action: unknown): string {
  return (typeof action === 'string' && ACTION_WORDS[action]) || 'Instructor action';
}

/** One mark's tooltip: its moment, then what happened there, each kind once. */
export function markLabel(actions: readonly unknown[], offset: number): string {
  const words = [...new Set(actions.map(describeAction))];
  return `${formatReplayTime(offset)}: ${words.join(', ')}`;
}

export default function ReplayControls(props: ReplayControlsProps) {
  const scrubberMax = () => Math.floor(props.replay.duration());

  // One tick per recorded moment; actions at the same second share it.
  const ticks = createMemo(() => {
    const byOffset = new Map<number, unknown[]>();
    for (const entry of props.replay.entries) {
      const offset = entry.offset_seconds!;
      const actions = byOffset.get(offset) ?? [];
      actions.push(entry.action);
      byOffset.set(offset, actions);
    }
    const max = scrubberMax();
    return [...byOffset].map(([offset, actions]) => ({
      offset,
      label: markLabel(actions, offset),
      fraction: max > 0 ? Math.min(Math.max(offset / max, 0), 1) : 0,
    }));
  });

  // Asking to watch a recording is asking it to play: each replay starts playing as it appears.
  createEffect(on(() => props.replay, (replay) => replay.play()));

  const togglePlaying = () => (props.replay.playing() ? props.replay.pause() : props.replay.play());

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === ' ') {
      event.preventDefault();
      togglePlaying();
    } else if (event.key === 'ArrowLeft' || event.key === 'ArrowRight') {
      event.preventDefault();
      const direction = event.key === 'ArrowLeft' ? -1 : 1;
      props.replay.seek(props.replay.currentTime() + direction * SEEK_STEP_SECONDS);
    }
  };

  return (
    <div
      class="replay-controls"
      data-testid="replay-controls"
      role="toolbar"
      aria-label="Replay"
      onKeyDown={onKeyDown}
      style={{
        position: 'absolute',
        left: PLAN_COLUMN_WIDTH,
        right: 0,
        bottom: 0,
        'z-index': 30,
        display: 'flex',
        'align-items': 'center',
        gap: '12px',
        height: `${REPLAY_BAR_HEIGHT_PX}px`,
        // The chat's round button sits over the bar's right end (48 px, 20 px
        // from the edge); the bar's last control stays clear of it.
        padding: '10px 88px 10px 20px',
        background: 'linear-gradient(to top, rgba(15,15,20,0.95), rgba(15,15,20,0.7))',
        'border-top': '1px solid var(--color-border)',
        'box-sizing': 'border-box',
      }}
    >
      <button
        type="button"
        class="focus-ring"
        title={props.replay.playing() ? 'Pause' : 'Play'}
        aria-label={props.replay.playing() ? 'Pause' : 'Play'}
        onClick={togglePlaying}
        style={{
          width: '32px',
          height: '32px',
          'flex-shrink': 0,
          display: 'flex',
          'align-items': 'center',
          'justify-content': 'center',
          'border-radius': '50%',
          border: 'none',
          background: 'var(--color-teal)',
          color: '#0a0a0f',
          cursor: 'pointer',
        }}
      >
        <Show when={props.replay.playing()} fallback={<Play size={14} />}>
          <Pause size={14} />
        </Show>
      </button>
      <span
        data-testid="replay-time"
        style={{
          'font-family': 'var(--font-mono)',
          'font-size': '11px',
          color: 'var(--color-fg-muted)',
          'min-width': '80px',
          'flex-shrink': 0,
        }}
      >
        {formatReplayTime(props.replay.currentTime())} / {formatReplayTime(props.replay.duration())}
      </span>
      <div style={{ position: 'relative', flex: 1, height: '22px', display: 'flex', 'align-items': 'center' }}>
        <input
          type="range"
          class="replay-scrubber focus-ring"
          aria-label="Replay position"
          min={0}
          max={scrubberMax()}
          step={1}
          value={Math.floor(props.replay.currentTime())}
          onInput={(event) => props.replay.seek(Number(event.currentTarget.value))}
          style={{ width: '100%', height: '4px', margin: 0, 'accent-color': 'var(--color-purple)', cursor: 'pointer' }}
        />
        <For each={ticks()}>
          {(tick) => (
            <span
              data-testid="replay-tick"
              title={tick.label}
              style={{
                position: 'absolute',
                bottom: '-4px',
                // The thumb's centre travels from half its width to the far end less half its width.
                left: `calc(${THUMB_PX / 2}px + (100% - ${THUMB_PX}px) * ${tick.fraction} - 4px)`,
                width: '8px',
                height: '8px',
                display: 'flex',
                'justify-content': 'center',
                cursor: 'default',
              }}
            >
              <span style={{ width: '2px', height: '6px', 'border-radius': '1px', background: 'var(--color-purple)', opacity: 0.7 }} />
            </span>
          )}
        </For>
      </div>
      <div style={{ display: 'flex', gap: '6px', 'flex-shrink': 0 }}>
        <For each={REPLAY_SPEEDS}>
          {(rate) => (
            <button
              type="button"
              class="replay-speed focus-ring"
              aria-pressed={props.replay.speed() === rate}
              onClick={() => props.replay.setSpeed(rate)}
            >
              {rate}x
            </button>
          )}
        </For>
      </div>
      <button
        type="button"
        class="focus-ring"
        onClick={() => props.onExit()}
        style={{
          'flex-shrink': 0,
          padding: '5px 12px',
          'border-radius': '8px',
          border: '1px solid rgba(255,255,255,0.15)',
          background: 'rgba(255,255,255,0.06)',
          color: '#e8e8f0',
          'font-size': '12px',
          'font-weight': 600,
          'font-family': 'inherit',
          cursor: 'pointer',
        }}
      >
        Exit replay
      </button>
    </div>
  );
}
