// The live dot's pulse (elements of class `live-pulse`), driven by a timer:
// the dot is dimmed and brightened once each per period. A CSS animation
// would be simpler, but the engine runs one at the display's rate whatever
// its steps, and without accelerated compositing every one of those frames
// wakes the web and window processes for as long as a class is live; this
// way the window repaints only when the dot changes. Reduced motion is the
// style sheet's to honour (it leaves `data-dim` without effect).
//
// A kind's timer runs only while a dot of that kind is on the page: a dot
// starts it as it is made (`pulseLiveDot` as the element's ref), and the
// first tick that finds no dot of the kind left stops it, so a page without
// a live dot (the waiting screen's slow dot included) is never woken by it.

export const PULSE_PERIOD_MS = 1500;
/** Dots that are also `live-pulse-slow` (the waiting screen's). */
export const SLOW_PULSE_PERIOD_MS = 2000;

type Kind = { period: number; slow: boolean; timer?: ReturnType<typeof setInterval>; dim: boolean };
const kindsByDocument = new WeakMap<Document, Kind[]>();

function kindsOf(doc: Document): Kind[] {
  let kinds = kindsByDocument.get(doc);
  if (!kinds) {
    kinds = [
      { period: PULSE_PERIOD_MS, slow: false, dim: false },
      { period: SLOW_PULSE_PERIOD_MS, slow: true, dim: false },
    ];
    kindsByDocument.set(doc, kinds);
  }
  return kinds;
}

function tick(doc: Document, kind: Kind): void {
  // A live collection: the search is the engine's, kept current as dots come and go.
  const dots = Array.from(doc.getElementsByClassName('live-pulse')).filter(
    (dot) => dot.classList.contains('live-pulse-slow') === kind.slow,
  );
  if (dots.length === 0) {
    clearInterval(kind.timer);
    kind.timer = undefined;
    kind.dim = false;
    return;
  }
  kind.dim = !kind.dim;
  for (const dot of dots) dot.toggleAttribute('data-dim', kind.dim);
}

/**
 * Makes `dot` pulse with the other dots of its kind (a `live-pulse-slow` dot
 * at the slow period), starting the kind's timer if it is not running. Meant
 * as the dot element's `ref`: the timer's first tick comes after the element
 * is in the document.
 */
export function pulseLiveDot(dot: Element): void {
  const doc = dot.ownerDocument;
  const kind = kindsOf(doc).find((k) => k.slow === dot.classList.contains('live-pulse-slow'))!;
  if (kind.timer !== undefined) {
    if (kind.dim) dot.setAttribute('data-dim', '');
    return;
  }
  kind.timer = setInterval(() => tick(doc, kind), kind.period / 2);
}
