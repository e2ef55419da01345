// What the live class tells assistive technology politely: the class starting
// or ending, new code from the instructor. The text is cleared first, so that
// the same words twice are told twice.
import { createEffect, createSignal, on, onCleanup } from 'solid-js';

export function announceClassEvents(live: () => boolean, newestSnippetId: () => number | undefined) {
  const [announcement, setAnnouncement] = createSignal('');
  let announceTimer: ReturnType<typeof setTimeout> | undefined;
  const announce = (text: string) => {
    setAnnouncement('');
    clearTimeout(announceTimer);
    announceTimer = setTimeout(() => setAnnouncement(text), 100);
  };
  onCleanup(() => clearTimeout(announceTimer));
  createEffect(
    on(
      live,
      (now, before) => {
        if (now && !before) announce('Class started');
        else if (!now && before) announce('Class ended');
      },
      { defer: true },
    ),
  );
  createEffect(
    on(
      newestSnippetId,
      (id, before) => {
        if (id !== undefined && id !== before) announce('New code from the instructor');
      },
      { defer: true },
    ),
  );
  return announcement;
}
