import { describe, expect, it } from 'vitest';
import { INITIAL_SOUND, moveVolume, streamAddress, toggleMute, type SoundChange, type SoundState } from '../../modules/stream-player';

type Step = ['mute'] | ['slide', number];

/** Plays the student's moves from the start and returns the messages posted and the state at the end. */
function play(steps: Step[]): { sent: unknown[]; state: SoundState } {
  let state = INITIAL_SOUND;
  const sent: unknown[] = [];
  for (const step of steps) {
    const change: SoundChange = step[0] === 'mute' ? toggleMute(state) : moveVolume(state, step[1]);
    state = change.state;
    sent.push(...change.commands.map((text) => JSON.parse(text)));
  }
  return { sent, state };
}

const command = (func: string, args: unknown) => ({ event: 'command', func, args });

describe('mute and volume', () => {
  it.each<[string, Step[], unknown[], SoundState]>([
    ['nothing is sent at the start', [], [], { muted: false, volume: 80 }],
    ['mute, then unmute', [['mute'], ['mute']], [command('mute', ''), command('unMute', '')], { muted: false, volume: 80 }],
    ['slider to 0 mutes without a "mute"', [['slide', 0]], [command('setVolume', [0])], { muted: true, volume: 0 }],
    [
      'from 0 to 30 sends "unMute" after "setVolume"',
      [['slide', 0], ['slide', 30]],
      [command('setVolume', [0]), command('setVolume', [30]), command('unMute', '')],
      { muted: false, volume: 30 },
    ],
    [
      'moving the slider while muted unmutes',
      [['mute'], ['slide', 55]],
      [command('mute', ''), command('setVolume', [55]), command('unMute', '')],
      { muted: false, volume: 55 },
    ],
    ['moving it while not muted only sets the volume', [['slide', 40]], [command('setVolume', [40])], { muted: false, volume: 40 }],
    ['the mute button after the slider reached 0 unmutes', [['slide', 0], ['mute']], [command('setVolume', [0]), command('unMute', '')], { muted: false, volume: 0 }],
  ])('%s', (_name, steps, sent, state) => {
    expect(play(steps)).toEqual({ sent, state });
  });

  it('addresses the stream with its reload count', () => {
    expect(streamAddress('M7lc1UVf-VE', 2)).toBe(
      'http://127.0.0.1:9500/embed/M7lc1UVf-VE?autoplay=1&controls=0&rel=0&modestbranding=1&disablekb=1&iv_load_policy=3&enablejsapi=1&_r=2',
    );
  });
});
