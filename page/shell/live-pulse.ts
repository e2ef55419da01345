// The live dot's pulse (elements of class `live-pulse`), driven by a timer:
// the dot is dimmed and brightened once each per period. A CSS animation
// would be simpler, but the engine runs one at the display's rate whatever
// its steps, and without accelerated compositing every one of those frames
// wakes the web and window processes for as long as a class is live; this
// way the window repaints only when the dot changes. A kind's timer runs only
// while a dot of that kind is shown (each dot holds it, `holdLivePulse`), so
// a page without one wakes for none. Reduced motion is the style sheet's to
// honour (it leaves `data-dim` without effect).
//
// Dots change on a grid of the wall clock (`Date.now()` at whole multiples of
// half a period), not at periods counted from when a dot appeared: every kind
// of dot, in every document, and anything else that moves on the same grid
// (`nextPulseChange`) changes at the same moments, so the window repaints for
// them together or close together rather than at unrelated moments.

export const PULSE_PERIOD_MS = 1500;
/** Dots that are also `live-pulse-slow` (the waiting screen's). */
export const SLOW_PULSE_PERIOD_MS = 2000;

/**
 * The first change of a pulse of `periodMs` after `now` (ms of the wall
 * clock): its time, and whether the dot is dim from then on.
 */
export function nextPulseChange(periodMs: number, now: number): { at: number; dim: boolean } {
  const half = periodMs / 2;
  const step = Math.floor(now / half) + 1;
  return { at: step * half, dim: step % 2 === 1 };
}

type Pulse = { holders: number; timer?: ReturnType<typeof setTimeout> };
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
    // A live collection: the dots shown at each change, without a search.
    const dots = doc.getElementsByClassName('live-pulse');
    const half = (slow ? SLOW_PULSE_PERIOD_MS : PULSE_PERIOD_MS) / 2;
    const schedule = (change: { at: number; dim: boolean }) => {
      pulse.timer = setTimeout(() => {
        for (const dot of Array.from(dots)) {
          if (dot.classList.contains('live-pulse-slow') === slow) dot.toggleAttribute('data-dim', change.dim);
        }
        // The change after this one, counted from this one's time so that a
        // timer a little early or late stays on the grid; after a long stall
        // (a suspended machine), the next one from now, without catching up.
        const now = Date.now();
        const next = change.at + half > now ? { at: change.at + half, dim: !change.dim } : nextPulseChange(half * 2, now);
        schedule(next);
      }, Math.max(change.at - Date.now(), 0));
    };
    schedule(nextPulseChange(half * 2, Date.now()));
  }
  let held = true;
  return () => {
    if (!held) return;
    held = false;
    if (--pulse.holders === 0) clearTimeout(pulse.timer);
  };
}
