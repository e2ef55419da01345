// Course material for the classroom's browser tests: a live course with a
// long first lesson (room to move ahead and go back), a short second one and
// one without steps.
import type { FixtureData } from '../support/fixture-cloud';

const steps = (prefix: string, count: number) =>
  Array.from({ length: count }, (_, i) => ({
    step_id: `${prefix}-${i}`,
    type: ['watch', 'follow_along', 'exercise'][i % 3],
    title: `${prefix.toUpperCase()} step ${i + 1}`,
    instructions: `Instructions for **step ${i + 1}**.`,
    ...(i === 1 ? { starter_code: 'print("hello")' } : {}),
  }));

export function classroomFixture(): FixtureData {
  return {
    documents: {
      'enrollments/student@tavrel.test': { enrolled: true, fullAccess: true },
      'enrollments/learner@tavrel.test': { enrolled: true, fullAccess: false, courseIds: ['other'] },
      'courses/live-class': {
        title: 'Python from Zero',
        description: 'A live class.',
        mode: 'live',
        status: 'published',
        lesson_order: ['first', 'second', 'third'],
      },
      'courses/live-class/lessons/first': { title: 'Hello, Python', description: 'Print things.', steps: steps('a', 6) },
      'courses/live-class/lessons/second': { title: 'Variables', description: 'Names for values.', steps: steps('b', 2) },
      'courses/live-class/lessons/third': { title: 'Wrap-up', description: 'Questions.' },
      // Recordings for the self-paced view of the same course: one that plays,
      // and one whose only entry has no moment to play at.
      'courses/live-class/lessons/first/timeline/e1': { offset_seconds: 2, action: 'slide', step_id: 'a-1' },
      'courses/live-class/lessons/second/timeline/e1': { action: 'slide', step_id: 'b-1' },
      'courses/other': { title: 'Other', mode: 'live', status: 'published' },
    },
  };
}
