// The left column of the panel layouts: the small player's slot above its body.
import { Show, type JSX } from 'solid-js';

export default function SideColumn(props: { testId: string; playerSlot: boolean; children: JSX.Element }) {
  return (
    <div data-testid={props.testId} class="side-column">
      {/* The small player shows through this slot; without a stream the column starts at the top. */}
      <Show when={props.playerSlot}>
        <div class="side-column-player-slot" />
      </Show>
      {props.children}
    </div>
  );
}
