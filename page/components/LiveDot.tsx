import { onCleanup, type JSX } from 'solid-js';
import { holdLivePulse } from '../shell/live-pulse';

/** A pulsing live dot (`live-pulse`, slow with `live-pulse-slow`); its pulse runs while it is shown. */
export function LiveDot(props: { class: string; style?: JSX.CSSProperties; 'aria-hidden'?: 'true' }) {
  onCleanup(holdLivePulse(props.class.split(/\s+/).includes('live-pulse-slow')));
  return <span class={props.class} style={props.style} aria-hidden={props['aria-hidden']} />;
}
