// The live stream's player: its address, and the commands its mute button and
// volume slider post to it. Pure, so the message sequences can be checked.
import { embedAddress } from './video-service';

export const PLAYER_PERMISSIONS = 'accelerometer; autoplay; clipboard-write; encrypted-media; gyroscope; picture-in-picture';

/** The player page of the live stream; raising `reloadCount` changes the address and restarts it. */
export function streamAddress(streamId: string, reloadCount: number): string {
  return embedAddress(
    streamId,
    `autoplay=1&controls=0&rel=0&modestbranding=1&disablekb=1&iv_load_policy=3&enablejsapi=1&_r=${reloadCount}`,
  );
}

/** The player page of a step video. */
export function stepVideoAddress(videoId: string): string {
  return embedAddress(videoId, 'autoplay=1&controls=1&rel=0&modestbranding=1');
}

/** One command message for the player frame. */
export function playerCommand(func: 'mute' | 'unMute' | 'setVolume', args: '' | [number]): string {
  return JSON.stringify({ event: 'command', func, args });
}

export interface SoundState {
  muted: boolean;
  /** 0 to 100. */
  volume: number;
}

export interface SoundChange {
  state: SoundState;
  /** Messages to post to the player, in order. */
  commands: string[];
}

export const INITIAL_SOUND: SoundState = { muted: false, volume: 80 };

export function toggleMute(state: SoundState): SoundChange {
  const muted = !state.muted;
  return { state: { ...state, muted }, commands: [playerCommand(muted ? 'mute' : 'unMute', '')] };
}

/** The slider moved to `volume`: 0 counts as muted (without a "mute"); any other value unmutes. */
export function moveVolume(state: SoundState, volume: number): SoundChange {
  const commands = [playerCommand('setVolume', [volume])];
  if (volume === 0) return { state: { muted: true, volume }, commands };
  if (state.muted) commands.push(playerCommand('unMute', ''));
  return { state: { muted: false, volume }, commands };
}

/** What a freshly loaded player is told so that it plays as the controls show: the volume, and muted when muted. */
export function soundOnLoad(state: SoundState): SoundChange {
  const commands = [playerCommand('setVolume', [state.volume])];
  if (state.muted) commands.push(playerCommand('mute', ''));
  return { state, commands };
}
