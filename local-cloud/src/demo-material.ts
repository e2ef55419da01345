/**
 * The demo course material the local cloud is seeded with. It covers what the
 * client has to cope with: live, self-paced and hybrid courses, a course
 * without a mode, a draft, a lesson order naming a lesson that does not exist
 * and missing a lesson that does, a lesson without steps, every kind of step,
 * step videos in both placements, and recorded timelines of instructor actions.
 */

export interface DemoStep {
  step_id: string;
  type: string;
  title: string;
  instructions: string;
  starter_code?: string;
  video?: { url: string; poster_url?: string; placement?: 'full' | 'overlay' };
}

export interface DemoLesson {
  id: string;
  title: string;
  description: string;
  steps?: DemoStep[];
  /** Recorded instructor actions, each with `offset_seconds`. */
  timeline?: Array<Record<string, unknown>>;
}

export interface DemoCourse {
  id: string;
  title: string;
  description: string;
  mode?: 'live' | 'self_paced' | 'hybrid';
  status: string;
  lesson_order: string[];
  lessons: DemoLesson[];
}

/**
 * Where the demo's media files are served: the local cloud on the port the
 * local page build is made for (its policy allows media from there alone).
 */
const LOCAL_MEDIA_ORIGIN = 'http://127.0.0.1:9500';

/** The media-file step video's poster, inline so that it shows offline under the page's policy. */
const DEMO_POSTER = `data:image/svg+xml,${encodeURIComponent(
  '<svg xmlns="http://www.w3.org/2000/svg" width="320" height="180"><rect width="320" height="180" fill="#0f172a"/>' +
    '<circle cx="160" cy="90" r="30" fill="#2dd4bf"/><path d="M150 74v32l26-16z" fill="#0f172a"/></svg>',
)}`;

/** The live video id used for sessions the instructor tools start, unless told otherwise. */
export const DEMO_STREAM_ID = 'M7lc1UVf-VE';

export const DEMO_ENROLLMENTS: Record<string, { enrolled: boolean; fullAccess: boolean; courseIds?: string[] }> = {
  'student@tavrel.test': { enrolled: true, fullAccess: true },
  'learner@tavrel.test': { enrolled: true, fullAccess: false, courseIds: ['python-live', 'web-basics'] },
};

const pythonLive: DemoCourse = {
  id: 'python-live',
  title: 'Python from Zero',
  description: 'A live beginner class: first programs, variables and loops.',
  mode: 'live',
  status: 'published',
  // "retired-lesson" no longer exists; "wrap-up" was never added to the order.
  lesson_order: ['hello-python', 'variables', 'retired-lesson', 'loops'],
  lessons: [
    {
      id: 'hello-python',
      title: 'Hello, Python',
      description: 'Run Python in the terminal and print your first message.',
      steps: [
        {
          step_id: 'hp-watch',
          type: 'watch',
          title: 'What is Python?',
          instructions: '## What is Python?\n\nWatch the short intro. Python is a language you can **type straight into a terminal**.',
          video: { url: 'https://youtu.be/M7lc1UVf-VE', placement: 'overlay' },
        },
        {
          step_id: 'hp-print',
          type: 'follow_along',
          title: 'Your first print',
          instructions:
            '## Your first print\n\n1. Open the terminal.\n2. Start Python with `python3`.\n3. Type the line below and press **Enter**.',
          starter_code: 'print("Hello, Tavrel!")',
        },
        {
          step_id: 'hp-input',
          type: 'exercise',
          title: 'Say hello to someone',
          instructions:
            '## Say hello to someone\n\nWrite a program that asks for a name and greets that person.\n\n- use `input()`\n- use an *f-string*',
          starter_code: 'name = input("Name? ")\nprint(f"Hi {name}!")',
          video: { url: 'https://www.youtube.com/watch?v=aqz-KE-bpKQ', placement: 'full' },
        },
      ],
      timeline: [
        { offset_seconds: 0, action: 'layout', mode: 'lesson_view', cursor: 'python-live.0.0.0' },
        { offset_seconds: 4, action: 'slide', step_id: 'hp-watch', cursor: 'python-live.0.0.1' },
        {
          offset_seconds: 8,
          action: 'step_video',
          url: 'https://youtu.be/M7lc1UVf-VE',
          placement: 'overlay',
          title: 'What is Python?',
          cursor: 'python-live.0.0.2',
        },
        { offset_seconds: 16, action: 'slide', step_id: 'hp-print', cursor: 'python-live.0.1.0' },
        { offset_seconds: 16, action: 'code_snippet', code: 'print("Hello, Tavrel!")', language: 'python', cursor: 'python-live.0.1.1' },
        { offset_seconds: 24, action: 'layout', mode: 'focus_terminal', cursor: 'python-live.0.1.2' },
        { offset_seconds: 34, action: 'layout', mode: 'lesson_view' },
        { offset_seconds: 36, action: 'slide', step_id: 'hp-input', cursor: 'python-live.0.2.0' },
        {
          offset_seconds: 40,
          action: 'code_snippet',
          code: 'name = input("Name? ")\nprint(f"Hi {name}!")',
          language: 'python',
          cursor: 'python-live.0.2.1',
        },
        { offset_seconds: 48, action: 'step_video', url: 'aqz-KE-bpKQ', placement: 'full', cursor: 'python-live.0.2.2' },
        { offset_seconds: 54, action: 'step_video', url: '' },
        { offset_seconds: 56, action: 'layout', mode: 'vibe_coding' },
        { offset_seconds: 60, action: 'pause' },
      ],
    },
    {
      id: 'variables',
      title: 'Variables',
      description: 'Store values under names and change them.',
      steps: [
        {
          step_id: 'var-read',
          type: 'reading',
          title: 'Names for values',
          instructions: '## Names for values\n\nA variable is a name for a value:\n\n```python\nscore = 10\nscore = score + 5\n```',
        },
        {
          step_id: 'var-try',
          type: 'follow_along',
          title: 'Swap two values',
          instructions: 'Swap `a` and `b` **without** a third variable.',
          starter_code: 'a, b = 1, 2\n# your code here\nprint(a, b)',
        },
      ],
    },
    {
      id: 'loops',
      title: 'Loops',
      description: 'Repeat work with for and while.',
      steps: [
        {
          step_id: 'loop-for',
          type: 'follow_along',
          title: 'Counting with for',
          instructions: 'Print the numbers 1 to 5 with a `for` loop and `range`.',
          starter_code: 'for i in range(1, 6):\n    print(i)',
        },
        {
          step_id: 'loop-quiz',
          type: 'quiz',
          title: 'How many times?',
          instructions: 'How many lines does `for i in range(3): print(i)` print? Try it, then check.',
        },
      ],
    },
    {
      id: 'wrap-up',
      title: 'Wrap-up and questions',
      description: 'Open questions at the end of the course; no guided steps.',
    },
  ],
};

const webBasics: DemoCourse = {
  id: 'web-basics',
  title: 'Web Pages by Hand',
  description: 'Self-paced: build a page with HTML and style it with CSS.',
  mode: 'self_paced',
  status: 'published',
  lesson_order: ['html-intro', 'css-intro'],
  lessons: [
    {
      id: 'html-intro',
      title: 'HTML building blocks',
      description: 'Elements, tags and your first page served from the terminal.',
      steps: [
        {
          step_id: 'html-watch',
          type: 'watch',
          title: 'How a page is built',
          instructions: 'Watch how a browser turns tags into a page.',
          video: { url: 'https://www.youtube.com/embed/M7lc1UVf-VE', placement: 'full' },
        },
        {
          step_id: 'html-file',
          type: 'follow_along',
          title: 'Write index.html',
          instructions: 'Create `index.html` and serve it with `python3 -m http.server 8000`.',
          starter_code: '<!doctype html>\n<title>Hi</title>\n<h1>Hello, web</h1>',
          video: { url: `${LOCAL_MEDIA_ORIGIN}/media/demo-step.webm`, poster_url: DEMO_POSTER },
        },
        {
          step_id: 'html-check',
          type: 'checkpoint',
          title: 'Check your page',
          instructions: 'Open <http://127.0.0.1:8000> and make sure the heading shows.',
        },
      ],
      timeline: [
        { offset_seconds: 0, action: 'slide', step_id: 'html-watch', cursor: 'web-basics.0.0.0' },
        { offset_seconds: 6, action: 'slide', step_id: 'html-file', cursor: 'web-basics.0.1.0' },
        { offset_seconds: 6, action: 'code_snippet', code: '<h1>Hello, web</h1>', language: 'html' },
        { offset_seconds: 12, action: 'terminal', command: 'python3 -m http.server 8000' },
        { offset_seconds: 18, action: 'slide', step_id: 'html-check', cursor: 'web-basics.0.2.0' },
        { offset_seconds: 20, action: 'resource', url: 'http://127.0.0.1:8000', title: 'Your page' },
      ],
    },
    {
      id: 'css-intro',
      title: 'A little CSS',
      description: 'Colours, fonts and spacing.',
      steps: [
        {
          step_id: 'css-color',
          type: 'follow_along',
          title: 'Colour the heading',
          instructions: 'Add a `<style>` block that makes the heading teal.',
          starter_code: '<style>\n  h1 { color: teal; }\n</style>',
          video: { url: 'aqz-KE-bpKQ', placement: 'overlay' },
        },
      ],
    },
  ],
};

const gitHybrid: DemoCourse = {
  id: 'git-hybrid',
  title: 'Git Together',
  description: 'Hybrid: live sessions with recordings to catch up on.',
  mode: 'hybrid',
  status: 'published',
  lesson_order: ['git-init', 'branches'],
  lessons: [
    {
      id: 'git-init',
      title: 'Your first repository',
      description: 'git init, add and commit.',
      steps: [
        {
          step_id: 'git-what',
          type: 'watch',
          title: 'Why version control',
          instructions: 'Why keep history? Watch, then move on.',
          video: { url: 'https://www.youtube.com/watch?v=M7lc1UVf-VE', placement: 'overlay' },
        },
        {
          step_id: 'git-init',
          type: 'follow_along',
          title: 'Create a repository',
          instructions: 'Run the lines below in the terminal.',
          starter_code: 'mkdir notes && cd notes\ngit init',
        },
        {
          step_id: 'git-commit',
          type: 'follow_along',
          title: 'First commit',
          instructions: 'Add a file and commit it with a message.',
          starter_code: 'echo "# Notes" > README.md\ngit add README.md\ngit commit -m "Start notes"',
        },
      ],
      timeline: [
        { offset_seconds: 0, action: 'layout', mode: 'lesson_view', cursor: 'git-hybrid.0.0.0' },
        { offset_seconds: 5, action: 'slide', step_id: 'git-init', cursor: 'git-hybrid.0.1.0' },
        { offset_seconds: 8, action: 'code_snippet', code: 'git init', language: 'bash', cursor: 'git-hybrid.0.1.1' },
        { offset_seconds: 14, action: 'layout', mode: 'focus_terminal' },
        { offset_seconds: 22, action: 'slide', step_id: 'git-commit', cursor: 'git-hybrid.0.2.0' },
        { offset_seconds: 24, action: 'layout', mode: 'lesson_view' },
      ],
    },
    {
      id: 'branches',
      title: 'Branches',
      description: 'Work on two ideas at once.',
      steps: [
        {
          step_id: 'br-create',
          type: 'follow_along',
          title: 'Make a branch',
          instructions: 'Create and switch to a branch called `idea`.',
          starter_code: 'git switch -c idea',
        },
      ],
    },
  ],
};

const shellClassic: DemoCourse = {
  id: 'shell-classic',
  title: 'The Shell, Briefly',
  description: 'An older course without a mode (so it counts as live).',
  status: 'published',
  lesson_order: ['navigate'],
  lessons: [
    {
      id: 'navigate',
      title: 'Moving around',
      description: 'pwd, ls and cd.',
      steps: [
        { step_id: 'nav-1', type: 'follow_along', title: 'Where am I?', instructions: 'Run `pwd`, then `ls`.', starter_code: 'pwd\nls' },
      ],
    },
  ],
};

const rustDraft: DemoCourse = {
  id: 'rust-draft',
  title: 'Rust (coming soon)',
  description: 'A draft that is not published and must not be listed.',
  mode: 'self_paced',
  status: 'draft',
  lesson_order: ['ownership'],
  lessons: [{ id: 'ownership', title: 'Ownership', description: 'Not ready yet.', steps: [] }],
};

export const DEMO_COURSES: DemoCourse[] = [pythonLive, webBasics, gitHybrid, shellClassic, rustDraft];
