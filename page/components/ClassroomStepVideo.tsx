// A video the instructor pushed for the current step: over everything below
// the header ("full"), or a floating box. The student cannot close it; it goes
// when the instructor moves on or closes it.
import { Match, Show, Switch } from 'solid-js';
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

  return (
    <div
      data-testid="step-video"
      data-placement={full ? 'full' : 'overlay'}
      class="classroom-step-video"
      // Only the floating box keeps off the work's right edge, by the layout's offset.
      style={full ? undefined : { right: `${props.rightOffset}px` }}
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
              class="step-video-picture"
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
              class="step-video-picture step-video-media"
            />
          )}
        </Match>
      </Switch>
      <Show when={title}>
        <div
          data-testid="step-video-title"
          class="step-video-title"
        >
          {title}
        </div>
      </Show>
    </div>
  );
}
