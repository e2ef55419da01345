// A video the instructor pushed for the current step: over everything below
// the header ("full"), or a floating box. The student cannot close it; it goes
// when the instructor moves on or closes it.
import { Match, Show, Switch, type JSX } from 'solid-js';
import type { StepVideoRecord } from '../modules/lesson-state';
import { PLAYER_PERMISSIONS, stepVideoAddress } from '../modules/stream-player';
import { videoSource } from '../modules/video-service';
import VideoUnavailable from './VideoUnavailable';

export interface ClassroomStepVideoProps {
  video: StepVideoRecord;
  /** Distance from the right edge of the floating box, in px. */
  rightOffset: number;
}

export default function ClassroomStepVideo(props: ClassroomStepVideoProps) {
  // Read once: the video is rebuilt (keyed by the caller) when a different one arrives.
  const { url, placement, title } = props.video;
  const source = videoSource(url);
  const full = placement === 'full';

  const frameStyle: JSX.CSSProperties = { width: '100%', height: '100%', border: 'none', display: 'block' };
  const mediaStyle: JSX.CSSProperties = { ...frameStyle, 'object-fit': 'contain', background: '#000' };
  const box = (): JSX.CSSProperties =>
    full
      ? { position: 'absolute', 'z-index': 30, inset: 0, background: '#000', display: 'flex', 'align-items': 'center', 'justify-content': 'center' }
      : {
          position: 'absolute',
          'z-index': 30,
          bottom: '80px',
          right: `${props.rightOffset}px`,
          width: '360px',
          'aspect-ratio': '16 / 9',
          'border-radius': '12px',
          overflow: 'hidden',
          border: '1px solid var(--color-border)',
          'box-shadow': '0 8px 32px rgba(0,0,0,0.5)',
          background: '#000',
          transition: 'right 180ms ease',
        };

  return (
    <div
      data-testid="step-video"
      data-placement={full ? 'full' : 'overlay'}
      style={box()}
    >
      <Switch fallback={<VideoUnavailable />}>
        <Match when={source.kind === 'player' && source.id}>
          {(id) => (
            <iframe
              data-testid="step-video-frame"
              title={title ?? 'Step video'}
              src={stepVideoAddress(id())}
              allow={PLAYER_PERMISSIONS}
              allowfullscreen
              style={frameStyle}
            />
          )}
        </Match>
        <Match when={source.kind === 'media' && source.url}>
          {(mediaUrl) => (
            <video
              data-testid="step-video-media"
              src={mediaUrl()}
              autoplay
              controls
              style={mediaStyle}
            />
          )}
        </Match>
      </Switch>
      <Show when={title}>
        <div
          data-testid="step-video-title"
          style={{
            position: 'absolute',
            top: 0,
            left: 0,
            right: 0,
            padding: '8px 12px 16px',
            'font-size': '12px',
            'font-weight': 600,
            color: '#fff',
            background: 'linear-gradient(to bottom, rgba(0,0,0,0.75), transparent)',
            'pointer-events': 'none',
          }}
        >
          {title}
        </div>
      </Show>
    </div>
  );
}
