// The live class's top bar: the way back, course and lesson titles, text
// size, theme, the live badge and the three layout buttons.
import { For, Show } from 'solid-js';
import ArrowLeft from 'lucide-solid/icons/arrow-left';
import BookOpen from 'lucide-solid/icons/book-open';
import Code from 'lucide-solid/icons/code';
import Maximize2 from 'lucide-solid/icons/maximize-2';
import Minus from 'lucide-solid/icons/minus';
import Plus from 'lucide-solid/icons/plus';
import Radio from 'lucide-solid/icons/radio';
import TerminalIcon from 'lucide-solid/icons/terminal';
import Wifi from 'lucide-solid/icons/wifi';
import WifiOff from 'lucide-solid/icons/wifi-off';
import HeaderButton from '../HeaderButton';
import ThemeSwitchButton from '../ThemeSwitchButton';
import ShortcutsButton from './ShortcutsButton';
import { LiveDot } from '../LiveDot';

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

export default function ClassroomHeader(props: ClassroomHeaderProps) {
  return (
    <header data-testid="classroom-header" class="lesson-header classroom-header">
      <HeaderButton onClick={() => props.onLeave()}>
        <ArrowLeft size={14} />
        Courses
      </HeaderButton>
      <span aria-hidden="true" class="header-separator" />
      <div class="classroom-course">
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
      <span aria-hidden="true" class="header-separator" />
      <span data-testid="lesson-title" class="lesson-header-title">
        {props.lessonTitle}
      </span>
      <Show when={props.reconnecting}>
        <span role="status" data-testid="reconnecting" class="reconnecting-pill">
          <WifiOff size={11} />
          Reconnecting…
        </span>
      </Show>
      <div role="group" aria-label="Text size" class="text-size-group">
        <HeaderButton
          shape="small"
          quiet={false}
          title="Decrease font size"
          aria-label="Decrease font size"
          disabled={props.fontSize <= MIN_FONT_SIZE}
          onClick={() => props.onFontSize(Math.max(MIN_FONT_SIZE, props.fontSize - 2))}
        >
          <Minus size={12} />
        </HeaderButton>
        <span data-testid="font-size" style={{ 'font-size': '11px', 'font-family': 'var(--font-mono)', 'min-width': '34px', 'text-align': 'center' }}>
          {props.fontSize}px
        </span>
        <HeaderButton
          shape="small"
          quiet={false}
          title="Increase font size"
          aria-label="Increase font size"
          disabled={props.fontSize >= MAX_FONT_SIZE}
          onClick={() => props.onFontSize(Math.min(MAX_FONT_SIZE, props.fontSize + 2))}
        >
          <Plus size={12} />
        </HeaderButton>
      </div>
      <Show when={props.snippetCount > 0}>
        <HeaderButton
          class="show-snippets"
          data-testid="show-snippets"
          aria-pressed={props.snippetShown}
          title="Code from instructor"
          onClick={() => props.onShowSnippets()}
        >
          <Code size={13} aria-hidden="true" />
          <span>Code</span>
          <span class="sr-only">from instructor:</span>
          <span style={{ 'font-family': 'var(--font-mono)' }}>{props.snippetCount}</span>
          <Show when={props.unseenSnippets > 0}>
            <span class="snippet-new">{props.unseenSnippets} new</span>
          </Show>
        </HeaderButton>
      </Show>
      <ThemeSwitchButton />
      <ShortcutsButton />
      <Show when={props.live}>
        <span data-testid="live-badge" class="live-badge">
          <LiveDot class="live-pulse live-badge-dot" aria-hidden="true" />
          <Wifi size={13} />
          <span style={{ 'font-size': '11px', 'font-weight': 700, 'letter-spacing': '0.05em' }}>LIVE</span>
        </span>
      </Show>
      <div role="group" aria-label="Layout" class="layout-group">
        <For each={LAYOUT_BUTTONS}>
          {(button) => {
            const Icon = button.icon;
            return (
              <HeaderButton
                shape="icon"
                quiet={false}
                class="layout-button"
                title={button.title}
                aria-label={button.title}
                aria-pressed={props.layoutMode === button.mode}
                data-layout={button.mode}
                onClick={() => props.onLayout(button.mode)}
              >
                <Icon size={14} />
              </HeaderButton>
            );
          }}
        </For>
      </div>
    </header>
  );
}
