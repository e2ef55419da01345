import fs from 'node:fs';
import path from 'node:path';
import { ADMIN_TOKEN_FILE, settingsFromEnv } from './config.ts';


/**
 * The instructor console as a command. It drives the running local cloud
 * through its admin API on loopback, with the admin token from the data folder.
 */
const USAGE = `usage: npm --prefix local-cloud run instructor -- <command>
  live <courseId> [lessonIndex stepIndex] [--stream <videoId>]   go live, or move the live position
  end <courseId>                                                 end the live session (and its demo class)
  push <courseId> <lessonId> '<instructor action record JSON>'   broadcast an instructor action
  questions <courseId>                                           list the questions students escalated
  demo <courseId> [--speed <factor>]                             start the looping demo class
  courses                                                        list courses, lessons and sessions
  console                                                        print the instructor web page's address`;

class UsageError extends Error {}

function takeOption(args: string[], name: string): string | undefined {
  const i = args.indexOf(name);
  if (i < 0) return undefined;
  const value = args[i + 1];
  if (value === undefined) throw new UsageError(`${name} needs a value`);
  args.splice(i, 2);
  return value;
}

function wholeNumber(text: string | undefined, what: string): number | undefined {
  if (text === undefined) return undefined;
  if (!/^\d+$/.test(text)) throw new UsageError(`${what} must be a whole number, got "${text}"`);
  return Number(text);
}

async function main(argv: string[]): Promise<void> {
  const args = [...argv];
  const command = args.shift();
  if (!command || command === 'help' || command === '--help') {
    console.log(USAGE);
    return;
  }
  const settings = settingsFromEnv();
  const base = `http://127.0.0.1:${settings.port}`;
  let token: string;
  try {
    token = fs.readFileSync(path.join(settings.dataDir, ADMIN_TOKEN_FILE), 'utf8').trim();
  } catch {
    throw new Error(`No admin token in ${settings.dataDir}: start the local cloud first (npm --prefix local-cloud start)`);
  }
  const call = async (route: string, body?: unknown) => {
    let response: Response;
    try {
      response = await fetch(`${base}${route}`, {
        method: body === undefined ? 'GET' : 'POST',
        headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
        body: body === undefined ? undefined : JSON.stringify(body),
      });
    } catch {
      throw new Error(`The local cloud is not running on ${base} (start it with npm --prefix local-cloud start)`);
    }
    const json: any = await response.json();
    if (!response.ok) throw new Error(json?.error?.message ?? `HTTP ${response.status}`);
    return json;
  };

  switch (command) {
    case 'live': {
      const stream = takeOption(args, '--stream');
      const [courseId, lesson, step] = args;
      if (!courseId || (lesson !== undefined) !== (step !== undefined) || args.length > 3) {
        throw new UsageError('live <courseId> [lessonIndex stepIndex]');
      }
      const session = await call('/admin/live', {
        courseId,
        lessonIndex: wholeNumber(lesson, 'lessonIndex') ?? 0,
        stepIndex: wholeNumber(step, 'stepIndex') ?? 0,
        streamId: stream,
      });
      console.log(`${courseId} is live at ${session.cursor} (lesson ${session.activeLessonId}, step ${session.activeStepId ?? '-'})`);
      return;
    }
    case 'end': {
      if (args.length !== 1) throw new UsageError('end <courseId>');
      await call('/admin/end', { courseId: args[0] });
      console.log(`${args[0]} is no longer live`);
      return;
    }
    case 'push': {
      if (args.length !== 3) throw new UsageError(`push <courseId> <lessonId> '<record JSON>'`);
      let record: unknown;
      try {
        record = JSON.parse(args[2]);
      } catch {
        throw new UsageError('The record must be JSON, for example \'{"action":"layout","mode":"focus_terminal"}\'');
      }
      await call('/admin/push', { courseId: args[0], lessonId: args[1], record });
      console.log(`pushed to broadcasts/${args[0]}/${args[1]}/current`);
      return;
    }
    case 'questions': {
      if (args.length !== 1) throw new UsageError('questions <courseId>');
      const questions: any[] = await call(`/admin/questions?courseId=${encodeURIComponent(args[0])}`);
      if (questions.length === 0) console.log(`No questions for ${args[0]}.`);
      for (const q of questions) {
        const when = typeof q.timestamp === 'number' ? new Date(q.timestamp).toISOString() : '?';
        console.log(`[${when}] ${q.lessonId} · ${q.displayName ?? q.uid}: ${q.text}`);
      }
      return;
    }
    case 'demo': {
      const speedText = takeOption(args, '--speed');
      if (args.length !== 1) throw new UsageError('demo <courseId> [--speed <factor>]');
      const speed = speedText === undefined ? 1 : Number(speedText);
      if (!(speed > 0)) throw new UsageError('--speed must be a number above 0');
      const demo = await call('/admin/demo', { courseId: args[0], speed });
      console.log(
        `Demo class of ${demo.courseId} running: lesson ${demo.lessonId}, ${demo.entries} actions, looping every ${Math.round(demo.loopSeconds)} s.`,
      );
      console.log(`Stop it with: npm --prefix local-cloud run instructor -- end ${demo.courseId}`);
      return;
    }
    case 'courses': {
      for (const c of await call('/admin/courses')) {
        const live = c.session?.live ? `LIVE at ${c.session.cursor}` : 'not live';
        console.log(`${c.id} (${c.mode}, ${c.status}) ${c.title}: ${live}${c.demo ? ', demo class' : ''}`);
        c.lessons.forEach((l: any, i: number) => console.log(`  ${i} ${l.id}: ${l.title} (${l.steps.length} steps)`));
      }
      return;
    }
    case 'console':
      // The key travels in the fragment, which the browser never sends to the server.
      console.log(`${base}/instructor#key=${token}`);
      return;
  }
  throw new UsageError(`unknown command "${command}"`);
}

main(process.argv.slice(2)).catch((error) => {
  if (error instanceof UsageError) console.error(`${error.message}\n\n${USAGE}`);
  else console.error(`instructor: ${error.message}`);
  process.exit(error instanceof UsageError ? 2 : 1);
});
