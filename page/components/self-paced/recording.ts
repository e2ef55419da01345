// A lesson recorded live, replayed in the self-paced view: whether the lesson
// on screen has a recording, and the replay while one runs.
import { createResource, createSignal, onCleanup } from 'solid-js';
import { getTimeline } from '../../modules/courses';
import { setCodeSnippet } from '../../modules/lesson-state';
import { createTimelineReplay, isPlayableEntry, type TimelineReplay } from '../../modules/timeline-replay';
import type { LessonPosition } from './lesson-position';

export function createRecording(courseId: string, position: LessonPosition) {
  // Read for each lesson shown; only the answer for the lesson still on screen counts.
  const [timeline] = createResource(position.viewedLesson, (lesson) =>
    getTimeline(courseId, lesson.id).then(
      (entries) => ({ lesson, playable: entries.some(isPlayableEntry) }),
      (error) => {
        console.error('Timeline read failed:', error);
        throw error;
      },
    ),
  );
  const hasRecording = () => timeline.state === 'ready' && timeline.latest?.lesson === position.viewedLesson() && timeline.latest.playable;

  const [replay, setReplay] = createSignal<TimelineReplay | null>(null);
  let replayStarting = false;
  // A recording that arrives after the view closed starts nothing.
  let closed = false;

  const stopReplay = () => {
    replay()?.destroy();
    setReplay(null);
  };

  const watchRecording = async () => {
    const lesson = position.viewedLesson();
    if (!lesson || replay() || replayStarting) return;
    replayStarting = true;
    let entries;
    try {
      entries = await getTimeline(courseId, lesson.id);
    } catch (error) {
      console.error('Timeline read failed:', error);
      return;
    } finally {
      replayStarting = false;
    }
    if (closed || position.viewedLesson() !== lesson || replay() || entries.length === 0) return;
    const engine = createTimelineReplay(entries, {
      onCursorChange: (_lessonId, stepId) => {
        if (stepId !== null) position.showStep(stepId);
      },
    });
    if (engine.entries.length === 0) {
      engine.destroy();
      return;
    }
    // The replay shows only the snippets it applies itself; what was there
    // before comes back when it ends.
    setCodeSnippet(null);
    setReplay(engine);
  };

  onCleanup(() => {
    closed = true;
    stopReplay();
  });

  return { hasRecording, replay, watchRecording, stopReplay };
}
