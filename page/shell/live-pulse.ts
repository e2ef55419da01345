// The live dot's pulse (elements of class `live-pulse`), driven by a timer:
// the dot is dimmed and brightened once each per period. A CSS animation
// would be simpler, but the engine runs one at the display's rate whatever
// its steps, and without accelerated compositing every one of those frames
// wakes the web and window processes for as long as a class is live; this
// way the window repaints only when the dot changes. Reduced motion is the
// style sheet's to honour (it leaves `data-dim` without effect).

export const PULSE_PERIOD_MS = 1500;
/** Dots that are also `live-pulse-slow` (the waiting screen's). */
export const SLOW_PULSE_PERIOD_MS = 2000;

/** Starts the pulse of every live dot in `doc`, now and later; returns the operation that stops it. */
export function startLivePulse(doc: Document = document): () => void {
  // Live collections: a tick without a dot costs a length check, not a search.
  const dots = doc.getElementsByClassName('live-pulse');
  const flip = (ofSlow: boolean) => {
    let dim: boolean | undefined;
    return () => {
      if (dots.length === 0) return;
      dim = !dim;
      for (const dot of Array.from(dots)) {
        if (dot.classList.contains('live-pulse-slow') === ofSlow) dot.toggleAttribute('data-dim', dim);
      }
    };
  };
  const timers = [setInterval(flip(false), PULSE_PERIOD_MS / 2), setInterval(flip(true), SLOW_PULSE_PERIOD_MS / 2)];
  return () => timers.forEach(clearInterval);
}
