// The live dot's pulse (elements of class `live-pulse`), driven by a timer:
// the dot is dimmed and brightened once each per period. A CSS animation
// would be simpler, but the engine runs one at the display's rate whatever
// its steps, and without accelerated compositing every one of those frames
// wakes the web and window processes for as long as a class is live; this
// way the window repaints only when the dot changes. A kind's timer runs only
// while a dot of that kind is shown (each dot holds it, `holdLivePulse`), so
// a page without one wakes for none. Reduced motion is the style sheet's to
// honour (it leaves `data-dim` without effect).

export const PULSE_PERIOD_MS = 1500;
/** Dots that are also `live-pulse-slow` (the waiting screen's). */
export const SLOW_PULSE_PERIOD_MS = 2000;

type Pulse = { holders: number; timer?: ReturnType<typeof setInterval> };
const pulses = new Map<Document, { live: Pulse; slow: Pulse }>();

/**
 * Keeps the pulse of `doc`'s dots of one kind going while a dot of that kind
 * is shown: call it when the dot is shown, and the operation it returns when
 * the dot goes. All dots of a kind dim and brighten together.
 */
export function holdLivePulse(slow = false, doc: Document = document): () => void {
  let kinds = pulses.get(doc);
  if (!kinds) pulses.set(doc, (kinds = { live: { holders: 0 }, slow: { holders: 0 } }));
  const pulse = slow ? kinds.slow : kinds.live;
  if (pulse.holders++ === 0) {
    // A live collection: the dots shown at each tick, without a search.
    const dots = doc.getElementsByClassName('live-pulse');
    let dim = false;
    pulse.timer = setInterval(() => {
      dim = !dim;
      for (const dot of Array.from(dots)) {
        if (dot.classList.contains('live-pulse-slow') === slow) dot.toggleAttribute('data-dim', dim);
      }
    }, (slow ? SLOW_PULSE_PERIOD_MS : PULSE_PERIOD_MS) / 2);
  }
  let held = true;
  return () => {
    if (!held) return;
    held = false;
    if (--pulse.holders === 0) clearInterval(pulse.timer);
  };
}
