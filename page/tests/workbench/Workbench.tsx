// A page that hosts the lesson components on their own, for the browser and
// desktop suites. The entry module loads it only under automation (WebDriver)
// and never in a production build. Tests drive it through window.__workbench.
import { createSignal, For, Match, Switch } from 'solid-js';
import { applyTheme, type Theme } from '../../shell/theme';
import type { Lesson, Step } from '../../modules/courses';
import { dispatchAction } from '../../modules/lesson-state';
import MarkdownView from '../../components/MarkdownView';
import LessonPlanList from '../../components/LessonPlanList';
import StepGuide from '../../components/StepGuide';
import CodeSnippetPanel from '../../components/CodeSnippetPanel';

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
}

declare global {
  interface Window {
    __workbench?: WorkbenchApi;
  }
}

export default function Workbench() {
  const [markdown, setMarkdown] = createSignal<{ text: string; className?: string }>({ text: '' });
  const [lesson, setLesson] = createSignal<LessonScreenState>({});
  const events: Array<[string, unknown]> = [];
  const record = (name: string) => (value?: unknown) => events.push([name, value]);
  window.__workbench = {
    events,
    setTheme: applyTheme,
    setMarkdown: (text, className) => setMarkdown({ text, className }),
    setLesson,
    dispatchAction,
  };
  const page = window.location.pathname.replace(/^\/__workbench\/?/, '');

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
      </Switch>
    </div>
  );
}
