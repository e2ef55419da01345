// A page that hosts the lesson components on their own, for the browser and
// desktop suites. The entry module loads it only under automation (WebDriver)
// and never in a production build. Tests drive it through window.__workbench.
import { createSignal, For, Match, Show, Switch } from 'solid-js';
import { applyTheme, type Theme } from '../../shell/theme';
import { currentUser } from '../../shell/cells';
import type { Lesson, Step } from '../../modules/courses';
import { dispatchAction } from '../../modules/lesson-state';
import MarkdownView from '../../components/MarkdownView';
import LessonPlanList from '../../components/LessonPlanList';
import StepGuide from '../../components/StepGuide';
import CodeSnippetPanel from '../../components/CodeSnippetPanel';
import { colourise, highlight } from '../../modules/highlight';
import TerminalPanel, { TERMINAL_OPTIONS } from '../../components/TerminalPanel';
import { Terminal } from '@xterm/xterm';
import { FitAddon } from '@xterm/addon-fit';
import TeachingAssistantChat from '../../components/TeachingAssistantChat';
import ChatDock from '../../components/ChatDock';

/** What a test may set on the lesson screen: the two components' props, as plain data. */
export interface LessonScreenState {
  lessons?: Lesson[] | null;
  viewingLessonIndex?: number;
  allUnlocked?: boolean;
  maxSeenLessonIndex?: number;
  instructorLessonIndex?: number;
  completedLessons?: string[];
  steps?: Step[] | null;
  viewingStepIndex?: number;
  allowedStepIndex?: number;
  viewedStep?: Step | null;
  canGoBack?: boolean;
  canGoNext?: boolean;
  completedStepIds?: string[];
  markComplete?: boolean;
  isLiveMode?: boolean;
  isBehindLiveStep?: boolean;
  showReturnToLive?: boolean;
  statusText?: string;
  zoom?: number;
}

export interface WorkbenchApi {
  /** Every callback the components made, in order, as [name, argument]. */
  events: Array<[string, unknown]>;
  setTheme(theme: Theme): void;
  setMarkdown(text: string, className?: string): void;
  setLesson(state: LessonScreenState): void;
  dispatchAction(record: unknown): void;
  /** The terminal page: the session id the panel reported, and closing the panel as a view would. */
  ptyId(): unknown;
  closeTerminal(): void;
  /** The signed-in account's address, once the sign-in gate has passed it. */
  signedInAs(): string | null;
  /**
   * The terminal benchmark's floor: milliseconds for a fresh widget of the
   * panel's size to take `text` (already in memory) in writes of `chunkBytes`
   * and paint the last of it.
   */
  measureWrite(text: string, chunkBytes: number, asBytes?: boolean, webgl?: boolean): Promise<number>;
  /**
   * The highlighter benchmark: milliseconds to highlight `code` as the panel
   * does (`colour` false: uncoloured past the limit) or to colour it whatever
   * its length, and the length of the HTML made.
   */
  measureHighlight(code: string, language: string, colour?: boolean): { ms: number; htmlLength: number };
}

declare global {
  interface Window {
    __workbench?: WorkbenchApi;
  }
}

async function measureWrite(text: string, chunkBytes: number, asBytes = false, webgl = false): Promise<number> {
  const column = document.querySelector<HTMLElement>('[data-testid=terminal-column]');
  const host = document.createElement('div');
  host.style.cssText = `position:fixed;left:0;top:0;z-index:99;width:${column?.clientWidth ?? 800}px;height:${column?.clientHeight ?? 600}px;padding:4px;box-sizing:border-box`;
  document.body.append(host);
  const terminal = new Terminal(TERMINAL_OPTIONS);
  // Fitted as the panel is, so that both draw the same cells.
  const fitAddon = new FitAddon();
  terminal.loadAddon(fitAddon);
  terminal.open(host);
  fitAddon.fit();
  // xterm's WebGL renderer in place of its DOM one, for the renderer benchmark.
  if (webgl) {
    const { WebglAddon } = await import('@xterm/addon-webgl');
    terminal.loadAddon(new WebglAddon());
  }
  // Bytes (as the host pushes them), encoded before the clock starts; or text.
  const chunks: Array<string | Uint8Array> = [];
  const encoder = new TextEncoder();
  for (let offset = 0; offset < text.length; offset += chunkBytes) {
    const chunk = text.slice(offset, offset + chunkBytes);
    chunks.push(asBytes ? encoder.encode(chunk) : chunk);
  }
  try {
    const start = performance.now();
    for (const chunk of chunks) {
      await new Promise<void>((parsed) => terminal.write(chunk, parsed));
    }
    await new Promise((painted) => requestAnimationFrame(painted));
    return performance.now() - start;
  } finally {
    terminal.dispose();
    host.remove();
  }
}

export default function Workbench() {
  const [markdown, setMarkdown] = createSignal<{ text: string; className?: string }>({ text: '' });
  const [lesson, setLesson] = createSignal<LessonScreenState>({});
  const [ptyId, setPtyId] = createSignal<unknown>(undefined);
  const [terminalOpen, setTerminalOpen] = createSignal(true);
  const events: Array<[string, unknown]> = [];
  const record = (name: string) => (value?: unknown) => events.push([name, value]);
  window.__workbench = {
    events,
    setTheme: applyTheme,
    setMarkdown: (text, className) => setMarkdown({ text, className }),
    setLesson,
    dispatchAction,
    ptyId,
    closeTerminal: () => setTerminalOpen(false),
    measureWrite,
    measureHighlight: (code, language, colour) => {
      const start = performance.now();
      const html = (colour ? colourise : highlight)(code, language);
      return { ms: performance.now() - start, htmlLength: html.length };
    },
    signedInAs: () => currentUser()?.email ?? null,
  };
  const page = window.location.pathname.replace(/^\/__workbench\/?/, '');
  const query = new URLSearchParams(window.location.search);

  return (
    <div data-testid="workbench" style={{ height: '100vh', overflow: 'auto', padding: '24px', 'box-sizing': 'border-box' }}>
      <Switch fallback={<p>Unknown workbench page "{page}".</p>}>
        <Match when={page === 'markdown'}>
          <MarkdownView text={markdown().text} class={markdown().className} />
        </Match>
        <Match when={page === 'lesson'}>
          <div style={{ display: 'flex', gap: '16px', 'align-items': 'flex-start' }}>
            <div style={{ width: '240px', 'flex-shrink': 0 }}>
              <LessonPlanList
                lessons={lesson().lessons}
                viewingLessonIndex={lesson().viewingLessonIndex ?? 0}
                onSelect={record('select')}
                allUnlocked={lesson().allUnlocked}
                maxSeenLessonIndex={lesson().maxSeenLessonIndex}
                instructorLessonIndex={lesson().instructorLessonIndex}
                completedLessons={lesson().completedLessons}
                zoom={lesson().zoom}
              />
            </div>
            <div style={{ flex: 1, 'min-width': 0, 'max-width': '720px' }}>
              <StepGuide
                steps={lesson().steps}
                viewingStepIndex={lesson().viewingStepIndex ?? 0}
                allowedStepIndex={lesson().allowedStepIndex ?? 0}
                viewedStep={lesson().viewedStep}
                onGoToStep={record('goToStep')}
                onGoBack={record('goBack')}
                onGoNext={record('goNext')}
                canGoBack={lesson().canGoBack ?? false}
                canGoNext={lesson().canGoNext ?? false}
                completedStepIds={lesson().completedStepIds ? new Set(lesson().completedStepIds) : undefined}
                onMarkComplete={lesson().markComplete ? record('markComplete') : undefined}
                isLiveMode={lesson().isLiveMode}
                isBehindLiveStep={lesson().isBehindLiveStep}
                showReturnToLive={lesson().showReturnToLive}
                onReturnToLive={record('returnToLive')}
                statusText={lesson().statusText}
                zoom={lesson().zoom}
              />
            </div>
          </div>
        </Match>
        <Match when={page === 'snippet'}>
          {/* Stands in for the classroom's terminal column. */}
          <div
            data-testid="snippet-host"
            style={{
              position: 'relative',
              width: '720px',
              height: '560px',
              overflow: 'hidden',
              background: '#0a0a0f',
              border: '1px solid var(--color-border)',
            }}
          >
            <For each={['$ python3 hello.py', 'Hello, world']}>
              {(line) => <div style={{ color: '#e8e8f0', 'font-family': 'var(--font-mono)', padding: '2px 8px' }}>{line}</div>}
            </For>
            <CodeSnippetPanel />
          </div>
        </Match>
        <Match when={page === 'terminal'}>
          {/* The lesson screen's terminal column and the chat, as a lesson view hosts them. */}
          <div style={{ position: 'fixed', inset: 0, display: 'flex', background: 'var(--color-bg)' }}>
            <ChatDock
              chat={(dock) => (
                <TeachingAssistantChat
                  courseId={query.get('course') ?? 'python-live'}
                  courseTitle="Python from Zero"
                  activeLesson={{ id: 'hello-python', title: 'Hello, Python', description: 'Printing and running a first script.' }}
                  ptyId={ptyId()}
                  escalationLessonId={query.get('lesson') ?? 'hello-python'}
                  open={dock.open()}
                  onOpenChange={dock.setOpen}
                />
              )}
            >
              <div style={{ flex: 1, display: 'flex', 'min-height': 0 }}>
                <div style={{ width: '30%', padding: '16px', color: 'var(--color-fg-muted)' }}>Lesson column</div>
                <div data-testid="terminal-column" style={{ flex: 1, position: 'relative', 'min-width': 0 }}>
                  <Show when={terminalOpen()}>
                    <TerminalPanel onPtyId={setPtyId} wakeOnInput={query.get('wake') !== 'off'} overlapReads={query.get('overlap') !== 'off'} push={query.get('push') !== 'off'} />
                  </Show>
                </div>
              </div>
            </ChatDock>
          </div>
        </Match>
      </Switch>
    </div>
  );
}
