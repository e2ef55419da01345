// An instructor who teaches a course at a chosen rate through the local
// cloud's admin API: moves through the steps, switches layouts, pushes
// snippets and step videos (and closes them), pauses, and now and then ends
// the class and goes live again. It remembers what it sent last, so a test can
// compare the student's screen with it.

/** One round of the script; `move` advances the position. Flaps are rare, by design. */
const ROUND = [
  "move", "snippet", "move", "layout", "move", "pause", "move", "step_video",
  "move", "snippet", "move", "close_video", "move", "layout", "move", "snippet",
];

/**
 * `cloud` is what e2e/lib/cloud.mjs started (its `admin` reaches the cloud
 * directly, not through the fault relay). `flapEvery`: end the class and go
 * live again every that many records (0: never). `layouts`: the layout modes
 * to alternate between (the stream layout closes the student's terminal).
 */
export async function scriptedInstructor(cloud, courseId, { flapEvery = 0, layouts = ["lesson_view", "focus_terminal"] } = {}) {
  const course = (await cloud.admin("/admin/courses")).find((c) => c.id === courseId);
  if (!course) throw new Error(`no course ${courseId}`);
  const lessons = course.lessons.filter((l) => l.steps.length > 0);
  const lessonIndex = course.lessons.indexOf(lessons[0]);
  const lesson = lessons[0];
  const sent = { records: 0, moves: 0, snippets: 0, layouts: 0, videos: 0, pauses: 0, flaps: 0, failed: 0 };
  const last = { cursor: null, snippet: null, layout: null, stepVideo: null };
  let step = 0;
  let turn = 0;
  let snippetNumber = 0;

  const push = (record) => cloud.admin("/admin/push", { courseId, lessonId: lesson.id, record });
  const goLive = async () => {
    const session = await cloud.admin("/admin/live", { courseId, lessonIndex, stepIndex: step });
    last.cursor = session.cursor;
    // Going live or moving announces a slide, which closes a step video.
    last.stepVideo = null;
  };

  await goLive();

  /** Sends the next record of the script. */
  async function next() {
    const kind = flapEvery > 0 && sent.records > 0 && sent.records % flapEvery === 0 ? "flap" : ROUND[turn++ % ROUND.length];
    sent.records++;
    try {
      switch (kind) {
        case "move":
          step = (step + 1) % lesson.steps.length;
          await goLive();
          sent.moves++;
          break;
        case "snippet": {
          const code = `print(${++snippetNumber})`;
          await push({ action: "code_snippet", code, language: "python", cursor: last.cursor });
          last.snippet = code;
          sent.snippets++;
          break;
        }
        case "layout": {
          const mode = layouts[sent.layouts % layouts.length];
          await push({ action: "layout", mode, cursor: last.cursor });
          last.layout = mode;
          sent.layouts++;
          break;
        }
        case "step_video":
          await push({ action: "step_video", url: "dQw4w9WgXcQ", placement: "corner", title: "Step video", cursor: last.cursor });
          last.stepVideo = "dQw4w9WgXcQ";
          sent.videos++;
          break;
        case "close_video":
          await push({ action: "step_video", url: "", cursor: last.cursor });
          last.stepVideo = null;
          sent.videos++;
          break;
        case "pause":
          await push({ action: "pause", cursor: last.cursor });
          sent.pauses++;
          break;
        case "flap":
          await cloud.admin("/admin/end", { courseId });
          await goLive();
          sent.flaps++;
          break;
      }
    } catch {
      // The cloud is restarting: the record is not sent, and counts so.
      sent.failed++;
    }
  }

  let timer;
  let stopped = false;
  let running = Promise.resolve();
  return {
    sent,
    last,
    lessonId: lesson.id,
    next,
    /** Sends `perSecond` records a second until `stop`; a slow answer delays the next, never overlaps it. */
    start(perSecond) {
      const interval = 1000 / perSecond;
      let due = Date.now();
      stopped = false;
      const tick = () => {
        due += interval;
        running = next().finally(() => {
          if (!stopped) timer = setTimeout(tick, Math.max(0, due - Date.now()));
        });
      };
      tick();
    },
    async stop() {
      stopped = true;
      clearTimeout(timer);
      await running;
    },
  };
}
