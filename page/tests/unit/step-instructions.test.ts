import { describe, expect, it } from 'vitest';
import { instructionsBelowTitle } from '../../components/StepGuide';

describe('instructions below the step title', () => {
  it.each([
    ['a first heading equal to the title goes', '## Your first print\nType it.', 'Your first print', 'Type it.'],
    ['in any case and with closing hashes', '#  your FIRST print ##\r\nType it.', 'Your first print', 'Type it.'],
    ['another heading stays', '## Why\nBecause.', 'Your first print', '## Why\nBecause.'],
    ['a later heading equal to the title stays', 'Intro.\n## Your first print', 'Your first print', 'Intro.\n## Your first print'],
    ['no title keeps everything', '## Title\nText', undefined, '## Title\nText'],
    ['a hash without a space is no heading', '#Your first print', 'Your first print', '#Your first print'],
  ])('%s', (_name, text, title, expected) => {
    expect(instructionsBelowTitle(text, title)).toBe(expected);
  });
});
