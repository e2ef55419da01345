// The step guide's small text rules, shared by the classroom's compact step.
import type { Step } from '../../modules/courses';

/** The badge text of a step type: its first underscore becomes a space, in upper case. */
export function stepTypeLabel(type: string): string {
  return type.replace('_', ' ').toUpperCase();
}

/**
 * The instructions without a first heading that only repeats the step's title
 * (authors often open with it), which would read twice under the card's own.
 */
export function instructionsBelowTitle(instructions: string, title: string | undefined): string {
  const match = /^\s*#{1,6}[ \t]+(.*?)[ \t#]*(?:\r?\n|$)/.exec(instructions);
  if (!match || !title || match[1].trim().toLowerCase() !== title.trim().toLowerCase()) return instructions;
  return instructions.slice(match[0].length);
}

/** The look of a step type's badge: the two known types have their own, any other shares one. */
export function stepTypeLook(type: string): 'watch' | 'follow-along' | 'other' {
  if (type === 'watch') return 'watch';
  if (type === 'follow_along') return 'follow-along';
  return 'other';
}

export const isCompleted = (step: Step, completed?: ReadonlySet<string>) =>
  completed !== undefined && typeof step.step_id === 'string' && completed.has(step.step_id);
