// The instructor's live stream: the player frame and the layer over it that
// takes every pointer event, so the student only has mute and volume.
import { createSignal, Show } from 'solid-js';
import Volume2 from 'lucide-solid/icons/volume-2';
import VolumeX from 'lucide-solid/icons/volume-x';
import WifiOff from 'lucide-solid/icons/wifi-off';
import {
  INITIAL_SOUND,
  moveVolume,
  PLAYER_PERMISSIONS,
  soundOnLoad,
  streamAddress,
  toggleMute,
  type SoundChange,
} from '../../modules/stream-player';
import { playerOrigin } from '../../modules/video-service';


export interface StreamPlayerProps {
  streamId: string | null;
  reloadCount: number;
  /** The stream fills the area below the header; otherwise it is the small corner player. */
  fullSize: boolean;
  /** Lifts the small player above the panels (the terminal-only layout). */
  raised: boolean;
}

export default function StreamPlayer(props: StreamPlayerProps) {
  const [sound, setSound] = createSignal(INITIAL_SOUND);
  let frame: HTMLIFrameElement | undefined;

  // Posted without waiting for an answer; a player that ignores them changes
  // nothing. Addressed to the player's origin, so that a frame that has gone
  // elsewhere never receives them.
  const apply = (change: SoundChange) => {
    setSound(change.state);
    for (const command of change.commands) frame?.contentWindow?.postMessage(command, playerOrigin());
  };

  // The frame and the layer over it share one box: the whole area, or the
  // small player's corner (the style sheet's `stream-box`).
  const size = () => (props.fullSize ? 'full' : 'small');
  const muteTitle = () => (sound().muted ? 'Unmute' : 'Mute');

  return (
    <>
      <Show when={props.streamId}>
        {(streamId) => (
          <>
            <iframe
              ref={frame}
              data-testid="stream-player"
              title="Live stream"
              src={streamAddress(streamId(), props.reloadCount)}
              allow={PLAYER_PERMISSIONS}
              allowfullscreen
              // A player starts at its own volume; every load (also a restart) gets the slider's.
              onLoad={() => apply(soundOnLoad(sound()))}
              class="stream-box stream-frame"
              data-size={size()}
              data-raised={props.raised ? '' : undefined}
            />
            <div data-testid="stream-controls" class="stream-box stream-controls" data-size={size()}>
              <Show
                when={props.fullSize}
                fallback={
                  <button
                    type="button"
                    class="focus-ring"
                    title={muteTitle()}
                    aria-label={muteTitle()}
                    onClick={() => apply(toggleMute(sound()))}
                    style={{
                      position: 'absolute',
                      right: '6px',
                      bottom: '6px',
                      'z-index': 11,
                      width: '24px',
                      height: '24px',
                      display: 'flex',
                      'align-items': 'center',
                      'justify-content': 'center',
                      padding: 0,
                      border: 'none',
                      'border-radius': '6px',
                      background: 'rgba(0,0,0,0.6)',
                      color: '#fff',
                      cursor: 'pointer',
                    }}
                  >
                    <Show when={sound().muted} fallback={<Volume2 size={12} />}>
                      <VolumeX size={12} />
                    </Show>
                  </button>
                }
              >
                <div
                  class="stream-volume-bar"
                  data-testid="volume-bar"
                  style={{
                    position: 'absolute',
                    left: 0,
                    right: 0,
                    bottom: 0,
                    display: 'flex',
                    'align-items': 'center',
                    gap: '10px',
                    padding: '24px 16px 12px',
                    background: 'linear-gradient(to top, rgba(0,0,0,0.75), transparent)',
                  }}
                >
                  <button
                    type="button"
                    class="focus-ring"
                    title={muteTitle()}
                    aria-label={muteTitle()}
                    onClick={() => apply(toggleMute(sound()))}
                    style={{ display: 'flex', padding: '2px', border: 'none', background: 'none', color: '#fff', cursor: 'pointer' }}
                  >
                    <Show when={sound().muted} fallback={<Volume2 size={16} />}>
                      <VolumeX size={16} />
                    </Show>
                  </button>
                  <input
                    type="range"
                    class="volume-slider focus-ring"
                    aria-label="Volume"
                    min="0"
                    max="100"
                    value={sound().volume}
                    onInput={(event) => apply(moveVolume(sound(), Number(event.currentTarget.value)))}
                    style={{ width: '120px', height: '4px' }}
                  />
                </div>
              </Show>
            </div>
          </>
        )}
      </Show>
      <Show when={!props.streamId && props.fullSize}>
        <div
          data-testid="stream-placeholder"
          style={{
            position: 'absolute',
            inset: 0,
            'z-index': 6,
            display: 'flex',
            'flex-direction': 'column',
            'align-items': 'center',
            'justify-content': 'center',
            gap: '12px',
            background: '#000',
          }}
        >
          <WifiOff size={36} color="#333" />
          <span style={{ color: '#444', 'font-size': '13px' }}>Waiting for instructor to go live…</span>
        </div>
      </Show>
    </>
  );
}
