// The live class's top bar: the way back, course and lesson titles, text
// size, theme, the live badge and the three layout buttons.
import { createSignal, For, onCleanup, Show, type JSX } from 'solid-js';
import ArrowLeft from 'lucide-solid/icons/arrow-left';
import BookOpen from 'lucide-solid/icons/book-open';
import Code from 'lucide-solid/icons/code';
import Keyboard from 'lucide-solid/icons/keyboard';
import Maximize2 from 'lucide-solid/icons/maximize-2';
import Minus from 'lucide-solid/icons/minus';
import Plus from 'lucide-solid/icons/plus';
import Radio from 'lucide-solid/icons/radio';
import TerminalIcon from 'lucide-solid/icons/terminal';
import Wifi from 'lucide-solid/icons/wifi';
import WifiOff from 'lucide-solid/icons/wifi-off';
import { LESSON_HEADER_BAR, LESSON_TITLE } from '../lesson-header-styles';
import ThemeSwitchButton from '../ThemeSwitchButton';

export const MIN_FONT_SIZE = 10;
export const MAX_FONT_SIZE = 24;

export const LAYOUT_BUTTONS = [
  { mode: 'vibe_coding', title: 'Stream', icon: Maximize2 },
  { mode: 'lesson_view', title: 'Lesson', icon: BookOpen },
  { mode: 'focus_terminal', title: 'Terminal', icon: TerminalIcon },
] as const;

export interface ClassroomHeaderProps {
  /** Null while the course is still being read. */
  courseTitle: string | null;
  lessonTitle: string;
  fontSize: number;
  onFontSize: (size: number) => void;
  live: boolean;
  /** The back end's connection has been lost for a while. */
  reconnecting: boolean;
  layoutMode: string;
  onLayout: (mode: string) => void;
  onLeave: () => void;
  /** Snippets pushed during the visit, how many the student has not looked at, and whether one is open. */
  snippetCount: number;
  unseenSnippets: number;
  snippetShown: boolean;
  onShowSnippets: () => void;
}

/** The keys of the lesson screen, listed under the header's keyboard button. */
export const SHORTCUTS = [
  { keys: ['Alt', '←'], what: 'Previous step' },
  { keys: ['Alt', '→'], what: 'Next step' },
  { keys: ['Esc', 'Tab'], what: 'Leave the terminal (one after the other)' },
  { keys: ['Ctrl', 'Shift', 'F'], what: 'Search the terminal' },
] as const;

function ShortcutsButton(props: { style: JSX.CSSProperties }) {
  const [open, setOpen] = createSignal(false);
  let box: HTMLDivElement | undefined;
  let button: HTMLButtonElement | undefined;
  const onKey = (event: KeyboardEvent) => {
    if (event.key === 'Escape' && open()) {
      setOpen(false);
      button?.focus();
    }
  };
  const onPointer = (event: PointerEvent) => {
    if (open() && box && !box.contains(event.target as Node)) setOpen(false);
  };
  window.addEventListener('keydown', onKey);
  window.addEventListener('pointerdown', onPointer);
  onCleanup(() => {
    window.removeEventListener('keydown', onKey);
    window.removeEventListener('pointerdown', onPointer);
  });
  return (
    <div ref={box} style={{ position: 'relative', 'flex-shrink': 0 }}>
      <button
        ref={button}
        type="button"
        class="quiet-button focus-ring"
        title="Keyboard shortcuts"
        aria-label="Keyboard shortcuts"
        aria-expanded={open()}
        aria-controls="classroom-shortcuts"
        onClick={() => setOpen(!open())}
        style={props.style}
      >
        <Keyboard size={14} />
      </button>
      <Show when={open()}>
        <div id="classroom-shortcuts" data-testid="shortcuts" class="shortcuts-popover">
          <h2 style={{ margin: '0 0 8px', 'font-size': '12px', 'font-weight': 600 }}>Keyboard shortcuts</h2>
          <dl style={{ margin: 0, display: 'grid', 'grid-template-columns': 'auto 1fr', gap: '6px 12px', 'align-items': 'center' }}>
            <For each={SHORTCUTS}>
              {(shortcut) => (
                <>
                  <dt style={{ 'white-space': 'nowrap' }}>
                    <For each={shortcut.keys}>{(key, i) => (<>{i() > 0 ? ' ' : ''}<kbd>{key}</kbd></>)}</For>
                  </dt>
                  <dd style={{ margin: 0 }}>{shortcut.what}</dd>
                </>
              )}
            </For>
          </dl>
        </div>
      </Show>
    </div>
  );
}

// Stacked above the class area's panels and players.
const headerBar: JSX.CSSProperties = { position: 'relative', 'z-index': 20, ...LESSON_HEADER_BAR };

const iconButton: JSX.CSSProperties = {
  display: 'inline-flex',
  'align-items': 'center',
  'justify-content': 'center',
  width: '28px',
  height: '28px',
  padding: 0,
  border: '1px solid var(--color-border)',
  'border-radius': '7px',
  background: 'none',
  color: 'var(--color-fg-secondary)',
  cursor: 'pointer',
};

// Whole objects: the compiler splits a spread style into fixed parts and a
// spread applied after them, which would win.
const coursesButton: JSX.CSSProperties = {
  ...iconButton,
  width: 'auto',
  gap: '6px',
  padding: '0 10px',
  'font-size': '12px',
  'font-family': 'inherit',
};
const snippetsButton: JSX.CSSProperties = { ...coursesButton, gap: '5px', padding: '0 8px', 'flex-shrink': 0 };
const layoutButton = (active: boolean): JSX.CSSProperties => ({
  ...iconButton,
  border: `1px solid ${active ? 'rgba(45,212,191,0.3)' : 'var(--color-border)'}`,
  background: active ? 'var(--color-teal-dim)' : 'none',
  color: active ? 'var(--color-teal-text)' : 'var(--color-fg-muted)',
});

const separator = () => (
  <span aria-hidden="true" style={{ width: '1px', height: '20px', background: 'var(--color-border)', 'flex-shrink': 0 }} />
);

export default function ClassroomHeader(props: ClassroomHeaderProps) {
  const sizeButton = (enabled: boolean): JSX.CSSProperties => ({
    ...iconButton,
    width: '24px',
    height: '24px',
    opacity: enabled ? 1 : 0.35,
    cursor: enabled ? 'pointer' : 'default',
  });

  return (
    <header data-testid="classroom-header" style={headerBar}>
      <button
        type="button"
        class="quiet-button focus-ring"
        onClick={() => props.onLeave()}
        style={coursesButton}
      >
        <ArrowLeft size={14} />
        Courses
      </button>
      {separator()}
      <div style={{ display: 'flex', 'align-items': 'center', gap: '8px', 'flex-shrink': 0 }}>
        <Radio size={15} color="var(--color-teal)" />
        <Show
          when={props.courseTitle !== null}
          fallback={<span class="skeleton" data-testid="course-title-loading" style={{ display: 'inline-block', width: '120px', height: '14px' }} />}
        >
          <span data-testid="course-title" style={{ 'font-size': '13px', 'font-weight': 600 }}>
            {props.courseTitle}
          </span>
        </Show>
      </div>
      {separator()}
      <span data-testid="lesson-title" style={LESSON_TITLE}>
        {props.lessonTitle}
      </span>
      <Show when={props.reconnecting}>
        <span
          role="status"
          data-testid="reconnecting"
          style={{
            display: 'inline-flex',
            'align-items': 'center',
            gap: '5px',
            padding: '2px 8px',
            'border-radius': '999px',
            border: '1px solid rgba(251,191,36,0.28)',
            background: 'rgba(251,191,36,0.08)',
            color: 'var(--color-gold)',
            'font-size': '11px',
            'flex-shrink': 0,
          }}
        >
          <WifiOff size={11} />
          Reconnecting…
        </span>
      </Show>
      <div role="group" aria-label="Text size" style={{ display: 'flex', 'align-items': 'center', gap: '6px', 'flex-shrink': 0 }}>
        <button
          type="button"
          class="focus-ring"
          title="Decrease font size"
          aria-label="Decrease font size"
          disabled={props.fontSize <= MIN_FONT_SIZE}
          onClick={() => props.onFontSize(Math.max(MIN_FONT_SIZE, props.fontSize - 2))}
          style={sizeButton(props.fontSize > MIN_FONT_SIZE)}
        >
          <Minus size={12} />
        </button>
        <span data-testid="font-size" style={{ 'font-size': '11px', 'font-family': 'var(--font-mono)', 'min-width': '34px', 'text-align': 'center' }}>
          {props.fontSize}px
        </span>
        <button
          type="button"
          class="focus-ring"
          title="Increase font size"
          aria-label="Increase font size"
          disabled={props.fontSize >= MAX_FONT_SIZE}
          onClick={() => props.onFontSize(Math.min(MAX_FONT_SIZE, props.fontSize + 2))}
          style={sizeButton(props.fontSize < MAX_FONT_SIZE)}
        >
          <Plus size={12} />
        </button>
      </div>
      <Show when={props.snippetCount > 0}>
        <button
          type="button"
          class="quiet-button focus-ring"
          data-testid="show-snippets"
          aria-pressed={props.snippetShown}
          title="Code from instructor"
          onClick={() => props.onShowSnippets()}
          style={snippetsButton}
        >
          <Code size={13} aria-hidden="true" />
          <span>Code</span>
          <span class="sr-only">from instructor:</span>
          <span style={{ 'font-family': 'var(--font-mono)' }}>{props.snippetCount}</span>
          <Show when={props.unseenSnippets > 0}>
            <span class="snippet-new">{props.unseenSnippets} new</span>
          </Show>
        </button>
      </Show>
      <ThemeSwitchButton style={iconButton} />
      <ShortcutsButton style={iconButton} />
      <Show when={props.live}>
        <span
          data-testid="live-badge"
          style={{ display: 'inline-flex', 'align-items': 'center', gap: '5px', color: 'var(--color-teal-text)', 'flex-shrink': 0 }}
        >
          <span
            class="live-pulse"
            aria-hidden="true"
            style={{
              width: '7px',
              height: '7px',
              'border-radius': '50%',
              background: 'var(--color-teal)',
            }}
          />
          <Wifi size={13} />
          <span style={{ 'font-size': '11px', 'font-weight': 700, 'letter-spacing': '0.05em' }}>LIVE</span>
        </span>
      </Show>
      <div role="group" aria-label="Layout" style={{ display: 'flex', gap: '4px', 'flex-shrink': 0 }}>
        <For each={LAYOUT_BUTTONS}>
          {(button) => {
            const active = () => props.layoutMode === button.mode;
            const Icon = button.icon;
            return (
              <button
                type="button"
                class="focus-ring"
                title={button.title}
                aria-label={button.title}
                aria-pressed={active()}
                data-layout={button.mode}
                onClick={() => props.onLayout(button.mode)}
                style={layoutButton(active())}
              >
                <Icon size={14} />
              </button>
            );
          }}
        </For>
      </div>
    </header>
  );
}
