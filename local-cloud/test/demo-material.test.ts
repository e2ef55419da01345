// The demo material as the page shows it: a step's starter code appears in its
// own block under the instructions, so the instructions must not carry it too.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { DEMO_COURSES } from '../src/demo-material.ts';

test('no demo step shows its starter code twice', () => {
  const repeated = DEMO_COURSES.flatMap((course) =>
    course.lessons.flatMap((lesson) =>
      (lesson.steps ?? [])
        .filter((step) => step.starter_code && step.instructions.includes(step.starter_code.trim()))
        .map((step) => `${course.id}/${lesson.id}/${step.step_id}`),
    ),
  );
  assert.deepEqual(repeated, []);
});
