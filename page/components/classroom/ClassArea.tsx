// The area below the live class's header: the stream player, the panels of the
// chosen layout (lesson or terminal; the stream layout hides them) with the
// terminal column, and the step video over them.
import { Match, Show, Switch } from 'solid-js';
import type { Lesson } from '../../modules/courses';
import type { SnippetHistory } from '../../modules/snippet-history';
import ClassroomStepVideo from '../ClassroomStepVideo';
import LessonLayout from './LessonLayout';
import StreamLayout from './StreamLayout';
import StreamPlayer from './StreamPlayer';
import TerminalColumn from './TerminalColumn';
import TerminalLayout from './TerminalLayout';
import type { followLiveStream, LiveClass } from './live-class';
import type { ClassPosition } from './viewed-position';

// The floating step video keeps to the work's right edge: the chat has a
// column of its own beside the work, so nothing else floats there.
const FLOATING_RIGHT_STREAM = 20;
const FLOATING_RIGHT_PANELS = 20;

export interface ClassAreaProps {
  liveClass: LiveClass;
  stream: ReturnType<typeof followLiveStream>;
  position: ClassPosition;
  lessons: Lesson[] | null;
  loadFailed: boolean;
  onRetry: () => void;
  /** The layout shown: the store's, except that an ended class shows the lesson for the stream. */
  layout: string;
  snippets: SnippetHistory;
  terminal: {
    ref: (element: HTMLElement) => void;
    started: boolean;
    hidden: boolean;
    onPtyId: (id: unknown) => void;
    releaseFocus: () => void;
  };
}

export default function ClassArea(props: ClassAreaProps) {
  const live = () => props.liveClass.live();
  const streamLayout = () => props.layout === 'vibe_coding';
  const playerSlot = () => live() && props.stream.streamId() !== null;
  const floatingRight = () => (streamLayout() ? FLOATING_RIGHT_STREAM : FLOATING_RIGHT_PANELS);
  return (
    <div data-testid="class-area" data-layout={props.layout} class="class-area">
      <StreamPlayer
        streamId={live() ? props.stream.streamId() : null}
        reloadCount={props.stream.streamReloads()}
        fullSize={streamLayout()}
        raised={!streamLayout() && props.layout !== 'lesson_view' && props.layout !== 'focus_terminal'}
      />
      <Show when={streamLayout()}>
        <StreamLayout snippets={props.snippets} />
      </Show>
      <div data-testid="panels" class="class-panels">
        <Switch>
          <Match when={props.layout === 'lesson_view'}>
            <LessonLayout
              liveClass={props.liveClass}
              position={props.position}
              lessons={props.lessons}
              playerSlot={playerSlot()}
              loadFailed={props.loadFailed}
              onRetry={props.onRetry}
            />
          </Match>
          <Match when={props.layout === 'focus_terminal'}>
            <TerminalLayout position={props.position} loading={props.lessons === null} playerSlot={playerSlot()} />
          </Match>
        </Switch>
        <TerminalColumn
          ref={props.terminal.ref}
          started={props.terminal.started}
          hidden={props.terminal.hidden}
          onPtyId={props.terminal.onPtyId}
          releaseFocus={props.terminal.releaseFocus}
          snippets={props.snippets}
          showSnippets={!streamLayout()}
        />
      </div>
      <Show when={live() && props.stream.shownVideo()} keyed>
        {(video) => <ClassroomStepVideo video={video} rightOffset={floatingRight()} />}
      </Show>
    </div>
  );
}
