// The viewed step's own video in the self-paced view: the video service's
// player for an address it names, otherwise a plain media element.
import { Match, Switch } from 'solid-js';
import type { StepVideo as StepVideoRecord } from '../modules/courses';
import { embedAddress, videoSource } from '../modules/video-service';
import VideoUnavailable from './VideoUnavailable';

export type StepVideoPlacement = 'full' | 'overlay';

export interface StepVideoProps {
  video: StepVideoRecord;
  placement: StepVideoPlacement;
}

const PLAYER_QUERY = 'autoplay=1&controls=1&rel=0&modestbranding=1';
const PLAYER_PERMISSIONS = 'accelerometer; autoplay; clipboard-write; encrypted-media; gyroscope; picture-in-picture';

/** The placement a step's video is shown at; absent means "overlay", any other text is not shown. */
export function stepVideoPlacement(video: StepVideoRecord | null | undefined): StepVideoPlacement | null {
  if (!video || typeof video.url !== 'string' || video.url.trim() === '') return null;
  const placement = video.placement ?? 'overlay';
  return placement === 'full' || placement === 'overlay' ? placement : null;
}

export default function StepVideo(props: StepVideoProps) {
  const source = () => videoSource(props.video.url);
  const playerId = () => {
    const shown = source();
    return shown.kind === 'player' ? shown.id : null;
  };
  const mediaUrl = () => {
    const shown = source();
    return shown.kind === 'media' ? shown.url : null;
  };
  return (
    <div
      data-testid="step-video"
      data-placement={props.placement}
      class="step-video"
    >
      <Switch fallback={<VideoUnavailable />}>
        <Match when={playerId()}>
          {(id) => (
            <iframe
              src={embedAddress(id(), PLAYER_QUERY)}
              title="Step video"
              allow={PLAYER_PERMISSIONS}
              allowfullscreen
              class="step-video-picture"
            />
          )}
        </Match>
        <Match when={mediaUrl()}>
          {(url) => (
            <video
              src={url()}
              poster={props.video.poster_url || undefined}
              controls
              autoplay
              class="step-video-picture step-video-media"
            />
          )}
        </Match>
      </Switch>
    </div>
  );
}
