import { describe, expect, it } from 'vitest';
import type { SubmissionStatus } from '../api/types';
import { footerButton, remarkLosses } from './paperActions';

describe('compact footer', () => {
  it.each<[SubmissionStatus | undefined, boolean, string, string | null]>([
    [undefined, false, 'Add pages to mark', null],
    [undefined, true, 'Uploading…', null],
    ['draft', false, 'Start Marking', 'start'],
    ['draft', true, 'Uploading…', null],
    ['grading', false, ' Stop marking', 'stop'],
    ['waiting', true, ' Stop marking', 'stop'],
    ['graded', false, ' Re-mark', 'remark'],
    ['applied', true, ' Re-mark', 'remark'],
    ['failed', false, ' Re-mark', 'remark'],
    ['cancelled', false, ' Re-mark', 'remark'],
  ])('%s, uploading %s: %j', (status, uploading, label, action) => {
    expect(footerButton(status, uploading)).toEqual({ label, action });
  });
});

describe('what a re-mark would lose', () => {
  it.each([
    [{ points: 0, marks: 0, feedback: 0 }, []],
    [
      { points: 1, marks: 1, feedback: 1 },
      [
        'Points you changed on 1 question',
        '1 mark you moved or took off the page',
        'Feedback you edited on 1 question',
      ],
    ],
    [
      { points: 3, marks: 2, feedback: 0 },
      ['Points you changed on 3 questions', '2 marks you moved or took off the pages'],
    ],
  ])('%j', (changes, lines) => {
    expect(remarkLosses(changes)).toEqual(lines);
  });
});
