// The left column of the panel layouts: the small player's slot above its body.
import { Show, type JSX } from 'solid-js';
import { SMALL_PLAYER } from './StreamPlayer';

export default function SideColumn(props: { testId: string; playerSlot: boolean; children: JSX.Element }) {
  return (
    <div data-testid={props.testId} class="side-column">
      {/* The small player shows through this slot; without a stream the column starts at the top. */}
      <Show when={props.playerSlot}>
        <div style={{ height: `${SMALL_PLAYER.height}px`, 'flex-shrink': 0 }} />
      </Show>
      {props.children}
    </div>
  );
}
