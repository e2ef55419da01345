// The live class's top bar: the way back, course and lesson titles, text
// size, theme, the live badge and the three layout buttons.
import { For, Show, type JSX } from 'solid-js';
import ArrowLeft from 'lucide-solid/icons/arrow-left';
import BookOpen from 'lucide-solid/icons/book-open';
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
  courseTitle: string;
  lessonTitle: string;
  fontSize: number;
  onFontSize: (size: number) => void;
  live: boolean;
  /** The back end's connection has been lost for a while. */
  reconnecting: boolean;
  layoutMode: string;
  onLayout: (mode: string) => void;
  onLeave: () => void;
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
        <span data-testid="course-title" style={{ 'font-size': '13px', 'font-weight': 600 }}>
          {props.courseTitle}
        </span>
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
      <ThemeSwitchButton style={iconButton} />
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
