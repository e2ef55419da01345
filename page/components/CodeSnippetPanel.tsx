// The instructor's pushed code snippet, sliding up over the lower part of its
// positioned container (the classroom's terminal column), with copy and dismiss.
import { createEffect, createMemo, createSignal, For, on, onCleanup, Show } from 'solid-js';
import Check from 'lucide-solid/icons/check';
import Code from 'lucide-solid/icons/code';
import Copy from 'lucide-solid/icons/copy';
import X from 'lucide-solid/icons/x';
import { codeSnippet, setCodeSnippet, type CodeSnippet } from '../modules/lesson-state';
import { highlight } from '../modules/highlight';
import type { SnippetEntry, SnippetHistory } from '../modules/snippet-history';

const DISMISS_MS = 200;
const COPIED_MS = 2000;

export interface CodeSnippetPanelProps {
  /** The visit's earlier snippets, listed newest first so that a push never loses the one before. */
  history?: SnippetHistory;
}

/** The time of day a snippet arrived, in the student's own clock format. */
export function arrivalTime(receivedAt: number): string {
  return new Date(receivedAt).toLocaleTimeString([], { hour: '2-digit', minute: '2-digit', second: '2-digit' });
}

export default function CodeSnippetPanel(props: CodeSnippetPanelProps) {
  const [shown, setShown] = createSignal(false);
  const [copied, setCopied] = createSignal(false);
  // The history entry the student picked; null shows the snippet just pushed.
  const [pickedId, setPickedId] = createSignal<number | null>(null);
  const entries = () => props.history?.entries() ?? [];
  const picked = (): SnippetEntry | undefined => {
    const id = pickedId();
    return id === null ? undefined : entries().find((entry) => entry.id === id);
  };
  const shownEntry = (): SnippetEntry | undefined => picked() ?? entries()[0];
  const shownSnippet = (): CodeSnippet | null => {
    const entry = picked();
    return entry ? { code: entry.code, ...(entry.language !== undefined ? { language: entry.language } : {}) } : codeSnippet();
  };
  const pick = (entry: SnippetEntry) => {
    setPickedId(entry === entries()[0] ? null : entry.id);
    props.history?.markSeen(entry.id);
  };
  let panel: HTMLDivElement | undefined;
  let frame: number | undefined;
  let dismissTimer: ReturnType<typeof setTimeout> | undefined;
  let copiedTimer: ReturnType<typeof setTimeout> | undefined;

  createEffect(
    on(codeSnippet, (snippet, previous) => {
      if (frame !== undefined) cancelAnimationFrame(frame);
      frame = undefined;
      // A new push shows itself; the same record applied again (as every
      // session value does) leaves the student's pick alone.
      if (!snippet || !previous || snippet.code !== previous.code || snippet.language !== previous.language) setPickedId(null);
      if (!snippet) {
        setShown(false);
        return;
      }
      // First drawn off-screen, then moved on the next frame, so it slides in.
      frame = requestAnimationFrame(() => {
        frame = undefined;
        panel?.getBoundingClientRect(); // the off-screen position must have been computed
        setShown(true);
      });
    }),
  );

  const dismiss = () => {
    const dismissed = codeSnippet();
    const looked = shownEntry();
    if (looked) props.history?.markSeen(looked.id);
    setShown(false);
    clearTimeout(dismissTimer);
    dismissTimer = setTimeout(() => {
      // A snippet pushed while this one slid away stays.
      if (codeSnippet() === dismissed) setCodeSnippet(null);
    }, DISMISS_MS);
  };

  const copy = (snippet: CodeSnippet) => {
    const looked = shownEntry();
    navigator.clipboard.writeText(snippet.code).then(
      () => {
        if (looked) props.history?.markSeen(looked.id);
        setCopied(true);
        clearTimeout(copiedTimer);
        copiedTimer = setTimeout(() => setCopied(false), COPIED_MS);
      },
      () => {},
    );
  };

  onCleanup(() => {
    if (frame !== undefined) cancelAnimationFrame(frame);
    clearTimeout(dismissTimer);
    clearTimeout(copiedTimer);
  });

  const html = createMemo(() => {
    const snippet = shownSnippet();
    return snippet ? highlight(snippet.code, snippet.language) : '';
  });

  return (
    <Show when={codeSnippet() && shownSnippet()}>
      {(snippet) => (
        <div
          ref={panel}
          data-testid="code-snippet-panel"
          data-shown={shown() ? 'true' : 'false'}
          role="region"
          aria-label="Code from instructor"
          class="lesson-text snippet-panel"
        >
          <div
            style={{
              display: 'flex',
              'align-items': 'center',
              gap: '8px',
              padding: '8px 12px',
              background: 'var(--color-elevated)',
              'border-bottom': '1px solid var(--color-border)',
            }}
          >
            <Code size={13} color="var(--color-purple)" />
            <span style={{ 'font-size': '12px', 'font-weight': 600 }}>Code from instructor</span>
            <Show when={snippet().language}>
              <span
                data-testid="snippet-language"
                style={{
                  'font-size': '10px',
                  'letter-spacing': '0.05em',
                  'text-transform': 'uppercase',
                  padding: '1px 6px',
                  'border-radius': '4px',
                  border: '1px solid var(--color-border)',
                  color: 'var(--color-fg-muted)',
                }}
              >
                {snippet().language}
              </span>
            </Show>
            <span style={{ flex: 1 }} />
            <button
              type="button"
              class="snippet-copy quiet-button focus-ring"
              onClick={() => copy(snippet())}
              data-copied={copied() ? '' : undefined}
            >
              <Show when={copied()} fallback={<Copy size={11} />}>
                <Check size={11} />
              </Show>
              {copied() ? 'Copied' : 'Copy'}
            </button>
            <button
              type="button"
              class="quiet-button focus-ring"
              title="Dismiss"
              aria-label="Dismiss"
              onClick={dismiss}
              style={{
                width: '28px',
                height: '28px',
                display: 'inline-flex',
                'align-items': 'center',
                'justify-content': 'center',
                border: '1px solid transparent',
                'border-radius': '6px',
                background: 'rgba(255,255,255,0.06)',
                color: 'var(--color-fg-muted)',
                cursor: 'pointer',
              }}
            >
              <X size={14} />
            </button>
          </div>
          <Show when={entries().length > 0}>
            <div
              role="group"
              aria-label="Snippets from this class, newest first"
              data-testid="snippet-history"
              class="snippet-history"
              style={{
                display: 'flex',
                gap: '6px',
                padding: '6px 12px',
                'overflow-x': 'auto',
                'flex-shrink': 0,
                'border-bottom': '1px solid var(--color-border)',
              }}
            >
              <For each={entries()}>
                {(entry) => {
                  const current = () => shownEntry()?.id === entry.id;
                  return (
                    <button
                      type="button"
                      class="snippet-entry focus-ring"
                      data-testid="snippet-entry"
                      aria-pressed={current()}
                      onClick={() => pick(entry)}
                      data-current={current() ? '' : undefined}
                    >
                      <time datetime={new Date(entry.receivedAt).toISOString()}>{arrivalTime(entry.receivedAt)}</time>
                      <Show when={entry.language}>
                        {(language) => <span style={{ 'text-transform': 'uppercase', 'letter-spacing': '0.05em' }}>{language()}</span>}
                      </Show>
                      <Show when={!entry.seen}>
                        <span class="snippet-new" data-testid="snippet-new">
                          new
                        </span>
                      </Show>
                    </button>
                  );
                }}
              </For>
            </div>
          </Show>
          <div style={{ flex: 1, 'overflow-y': 'auto', padding: '16px', 'min-height': 0 }}>
            <pre
              data-testid="snippet-code"
              class="code-block"
              style={{
                margin: 0,
                padding: '16px',
                'border-radius': '8px',
                border: '1px solid var(--color-border)',
                'font-family': 'var(--font-mono)',
                'font-size': '12px',
                'line-height': 1.65,
                'overflow-x': 'auto',
              }}
              innerHTML={html()}
            />
          </div>
        </div>
      )}
    </Show>
  );
}
