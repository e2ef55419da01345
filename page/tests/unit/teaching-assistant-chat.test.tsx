// The chat panel in jsdom with a fake host bridge; escalation goes through the
// real postQuestion to a local cloud.
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor } from '@solidjs/testing-library';
import { startFixtureCloud, type FixtureCloud } from '../support/fixture-cloud';
import { pageClientsFor } from '../support/page-clients';
import type { TeachingAssistantChatProps } from '../../components/TeachingAssistantChat';

type Call = { command: string; args: Record<string, any> };
let calls: Call[];
let answers: Record<string, (args: Record<string, any>) => Promise<unknown>>;

let cloud: FixtureCloud;
let Chat: typeof import('../../components/TeachingAssistantChat').default;

beforeAll(async () => {
  cloud = await startFixtureCloud({ documents: { 'courses/tc': { title: 'Python', status: 'published' } } });
  const backend = await pageClientsFor(cloud);
  (await import('../../shell/cells')).setCurrentUser(backend.auth.currentUser);
  Chat = (await import('../../components/TeachingAssistantChat')).default;
  // The host's script bridge, faked: every call is recorded and answered from `answers`.
  window.__TVR_BRIDGE__ = {
    invoke: (command: string, args: Record<string, any>) => {
      calls.push({ command, args });
      return answers[command]?.(args) ?? Promise.reject(`Unknown command: ${command}`);
    },
    listen: () => () => {},
  } as any;
});

afterAll(async () => {
  cleanup();
  delete window.__TVR_BRIDGE__;
  await cloud?.stop();
});

beforeEach(() => {
  cleanup();
  calls = [];
  let n = 0;
  answers = {
    get_pty_cwd: () => Promise.resolve('/home/student/project'),
    ask_ta: (args) => Promise.resolve(`Answer ${++n} to ${args.question}`),
  };
  Element.prototype.scrollTo = () => {};
});

const lesson = { id: 'l1', title: 'Loops', description: 'for and while' };

function openChat(props: Partial<TeachingAssistantChatProps> = {}) {
  render(() => <Chat courseId="tc" courseTitle="Python" activeLesson={lesson} escalationLessonId="l1" {...props} />);
  fireEvent.click(screen.getByLabelText('Ask the teaching assistant'));
  return screen.getByLabelText('Ask a question') as HTMLTextAreaElement;
}

async function ask(input: HTMLTextAreaElement, text: string) {
  const before = calls.filter((c) => c.command === 'ask_ta').length;
  fireEvent.input(input, { target: { value: text } });
  fireEvent.keyDown(input, { key: 'Enter' });
  await waitFor(() => expect(screen.queryByTestId('ta-thinking')).toBeNull());
  return calls.filter((c) => c.command === 'ask_ta')[before];
}

describe('TeachingAssistantChat', () => {
  it.each([
    [
      'a lesson and a shell',
      { ptyId: 4 },
      'Course: Python\nLesson: Loops\nDescription: for and while\nStudent\'s current working directory: /home/student/project',
    ],
    ['no shell: no directory line', { ptyId: undefined }, 'Course: Python\nLesson: Loops\nDescription: for and while'],
    ['no lesson', { ptyId: undefined, activeLesson: null }, 'Course: Python'],
    ['a lesson without title or description', { ptyId: undefined, activeLesson: { id: 'x' } }, 'Course: Python\nLesson: \nDescription: '],
  ])('context: %s', async (_, props, context) => {
    const input = openChat(props);
    const call = await ask(input, '  What is a loop?  ');
    expect(call.args).toEqual({ context, history: [], question: 'What is a loop?' });
    expect(calls.some((c) => c.command === 'get_pty_cwd')).toBe(props.ptyId !== undefined);
  });

  it('a failed directory read leaves the line out', async () => {
    answers.get_pty_cwd = () => Promise.reject('Failed to get cwd: no such session');
    const call = await ask(openChat({ ptyId: 4 }), 'Hi');
    expect(call.args.context).toBe('Course: Python\nLesson: Loops\nDescription: for and while');
  });

  it('a failed answer shows as a failure with "Try again" and the question back in the box, and stays out of histories', async () => {
    const input = openChat();
    await ask(input, 'First?');
    answers.ask_ta = () => Promise.reject('API error: overloaded');
    await ask(input, 'Second?');
    expect(screen.getByTestId('ta-failed').textContent).toContain('Sorry, I had trouble answering that.');
    expect(document.querySelectorAll('.ta-answer')).toHaveLength(1);
    expect(input.value).toBe('Second?');
    expect(screen.getByTestId('ta-announcement').textContent).toContain('Sorry, I had trouble answering that.');

    // Asked again: the same question with the same history, once in the conversation, out of the box.
    answers.ask_ta = (args) => Promise.resolve(`Retried ${args.question}`);
    fireEvent.click(screen.getByText('Try again'));
    await waitFor(() => expect(screen.queryByText('Retried Second?')).not.toBeNull());
    const retried = calls.filter((c) => c.command === 'ask_ta').at(-1)!;
    expect(retried.args).toMatchObject({ question: 'Second?', history: [{ role: 'user', content: 'First?' }, { role: 'assistant', content: 'Answer 1 to First?' }] });
    expect(input.value).toBe('');
    expect(screen.queryByTestId('ta-failed')).toBeNull();
    expect(screen.getByTestId('ta-announcement').textContent).toBe('The teaching assistant answered: Retried Second?');

    // An empty answer is no answer either; the unanswered question can still go to the instructor.
    answers.ask_ta = () => Promise.resolve('  ');
    await ask(input, 'Third?');
    screen.getByTestId('ta-failed');
    fireEvent.click(screen.getByText('Escalate to instructor'));
    await waitFor(() => expect(document.querySelectorAll('[data-role=escalated]')).toHaveLength(1));

    answers.ask_ta = () => Promise.resolve('Fourth answer');
    const call = await ask(input, 'Fourth?');
    expect(call.args.history).toEqual([
      { role: 'user', content: 'First?' },
      { role: 'assistant', content: 'Answer 1 to First?' },
      { role: 'user', content: 'Second?' },
      { role: 'assistant', content: 'Retried Second?' },
    ]);
    expect([...document.querySelectorAll('[data-role=user]')].map((e) => e.textContent)).toEqual(['First?', 'Second?', 'Third?', 'Fourth?']);
    const listed: any[] = await cloud.admin('/admin/questions?courseId=tc');
    expect(listed.map((q) => [q.lessonId, q.text, q.displayName])).toEqual([['l1', 'Third?', 'student@tavrel.test']]);
  });

  describe('escalation', () => {
    const escalateButton = () => screen.getByTestId('ta-escalate') as HTMLButtonElement;
    const isOffered = () => escalateButton().getAttribute('aria-disabled') !== 'true';
    const questionsOf = async (lessonId: string) =>
      ((await cloud.admin('/admin/questions?courseId=tc')) as any[]).filter((q) => q.lessonId === lessonId).map((q) => q.text);

    it('sends a question once: "Sending…" while out, then marked sent; a new question can go', async () => {
      const input = openChat({ escalationLessonId: 'once' });
      await ask(input, 'Why?');
      fireEvent.click(escalateButton());
      expect(escalateButton().textContent).toBe('Sending…');
      expect(isOffered()).toBe(false);
      fireEvent.click(escalateButton());
      await waitFor(() => expect(escalateButton().textContent).toBe('Sent to instructor'));
      expect(isOffered()).toBe(false);
      fireEvent.click(escalateButton());
      await new Promise((settle) => setTimeout(settle, 300));
      expect(await questionsOf('once')).toEqual(['Why?']);
      expect(document.querySelectorAll('[data-role=escalated]')).toHaveLength(1);

      await ask(input, 'And how?');
      expect(escalateButton().textContent).toBe('Escalate to instructor');
      fireEvent.click(escalateButton());
      await waitFor(() => expect(escalateButton().textContent).toBe('Sent to instructor'));
      expect(await questionsOf('once')).toEqual(['Why?', 'And how?']);
    });

    it('a refused post says so and gives the button back', async () => {
      const cells = await import('../../shell/cells');
      const account = cells.currentUser()!;
      // The back end takes questions only under the asker's own account.
      cells.setCurrentUser({ ...account, uid: 'someone-else' } as typeof account);
      try {
        const input = openChat({ escalationLessonId: 'refused' });
        await ask(input, 'Why?');
        fireEvent.click(escalateButton());
        await screen.findByText("Couldn't reach your instructor. Try again.");
        expect(isOffered()).toBe(true);
        expect(escalateButton().textContent).toBe('Escalate to instructor');
        expect(document.querySelectorAll('[data-role=escalated]')).toHaveLength(0);

        cells.setCurrentUser(account);
        fireEvent.click(escalateButton());
        await waitFor(() => expect(escalateButton().textContent).toBe('Sent to instructor'));
        expect(screen.queryByText("Couldn't reach your instructor. Try again.")).toBeNull();
        expect(await questionsOf('refused')).toEqual(['Why?']);
      } finally {
        cells.setCurrentUser(account);
      }
    });

    it('offline: stays "Sending…" with the reason, and is confirmed once delivered', async () => {
      const input = openChat({ escalationLessonId: 'offline' });
      await ask(input, 'Still there?');
      await cloud.stopServing();
      try {
        await screen.findByText('Escalate to instructor');
        fireEvent.click(escalateButton());
        await screen.findByText("You're offline: it goes to your instructor when the connection is back.", undefined, { timeout: 15000 });
        expect(escalateButton().textContent).toBe('Sending…');
      } finally {
        await cloud.serveAgain();
      }
      await waitFor(() => expect(escalateButton().textContent).toBe('Sent to instructor'), { timeout: 40000 });
      expect(screen.queryByText("You're offline: it goes to your instructor when the connection is back.")).toBeNull();
      expect(await questionsOf('offline')).toEqual(['Still there?']);
    }, 60000);
  });

  it('only spaces: send stays disabled and Enter sends nothing; Shift+Enter never sends', async () => {
    const input = openChat();
    const send = screen.getByLabelText('Send') as HTMLButtonElement;
    expect(send.disabled).toBe(true);
    fireEvent.input(input, { target: { value: '   \n ' } });
    expect(send.disabled).toBe(true);
    fireEvent.keyDown(input, { key: 'Enter' });
    fireEvent.input(input, { target: { value: 'line one' } });
    fireEvent.keyDown(input, { key: 'Enter', shiftKey: true });
    await Promise.resolve();
    expect(calls).toEqual([]);
    expect(send.disabled).toBe(false);
    expect(screen.getByText("Hi! I'm your TA.")).toBeTruthy();
  });

  it('waits for one answer at a time, and shows answers as Markdown but questions as plain text', async () => {
    let release!: (answer: string) => void;
    answers.ask_ta = () => new Promise((resolve) => (release = resolve));
    const input = openChat({ hideEscalate: true });
    fireEvent.input(input, { target: { value: '**not bold**' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    await waitFor(() => expect(screen.getByTestId('ta-thinking').textContent).toBe('Thinking…'));
    fireEvent.input(input, { target: { value: 'again' } });
    expect((screen.getByLabelText('Send') as HTMLButtonElement).disabled).toBe(true);
    fireEvent.keyDown(input, { key: 'Enter' });
    release('Use:\n\n```python\nfor i in range(3):\n    print(i)\n```\n<img src=x onerror="window.__ran=1">');
    await waitFor(() => expect(screen.queryByTestId('ta-thinking')).toBeNull());

    expect(calls.filter((c) => c.command === 'ask_ta')).toHaveLength(1);
    expect(document.querySelector('[data-role=user]')!.textContent).toBe('**not bold**');
    const answer = document.querySelector('.ta-answer')!;
    expect(answer.querySelector('pre code')!.textContent).toBe('for i in range(3):\n    print(i)\n');
    expect(answer.querySelector('[onerror]')).toBeNull();
    // The self-paced view never offers escalation.
    expect(screen.queryByText('Escalate to instructor')).toBeNull();
  });
  it('after 20 s offers to stop waiting: the question goes back to the input and its late answer is dropped', async () => {
    let answerLate!: (answer: string) => void;
    answers.ask_ta = () => new Promise((resolve) => (answerLate = resolve));
    const input = openChat({ hideEscalate: true });
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      fireEvent.input(input, { target: { value: 'Why is it slow?' } });
      fireEvent.keyDown(input, { key: 'Enter' });
      expect(screen.getByTestId('ta-thinking').textContent).toBe('Thinking…');
      vi.advanceTimersByTime(20_000);
      expect(screen.getByTestId('ta-thinking').textContent).toBe('Still thinking…Stop waiting');
      fireEvent.click(screen.getByText('Stop waiting'));
    } finally {
      vi.useRealTimers();
    }
    expect(screen.queryByTestId('ta-thinking')).toBeNull();
    expect(input.value).toBe('Why is it slow?');
    expect(document.querySelector('[data-role=user]')).toBeNull();

    answers.ask_ta = (args) => Promise.resolve(`Fresh answer to ${args.question}`);
    const again = await ask(input, input.value);
    expect(again.args.history).toEqual([]);
    answerLate('Late answer');
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect([...document.querySelectorAll('[data-role=user], .ta-answer')].map((e) => e.textContent?.trim())).toEqual([
      'Why is it slow?',
      'Fresh answer to Why is it slow?',
    ]);
  });
});
