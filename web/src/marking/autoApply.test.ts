import { describe, expect, it } from 'vitest';
import type { SubmissionStatus } from '../api/types';
import { autoApplyTracker } from './autoApply';

describe('applying a freshly graded paper on opening', () => {
  it.each<[string, [string, SubmissionStatus][], boolean[]]>([
    [
      'applies a graded paper once, however often it is read again',
      [
        ['p', 'graded'],
        ['p', 'graded'],
        ['p', 'graded'],
      ],
      [true, false, false],
    ],
    [
      'leaves an applied paper alone',
      [
        ['p', 'applied'],
        ['p', 'applied'],
      ],
      [false, false],
    ],
    [
      'applies again after a re-mark brings it back to graded',
      [
        ['p', 'graded'],
        ['p', 'applied'],
        ['p', 'grading'],
        ['p', 'graded'],
      ],
      [true, false, false, true],
    ],
    [
      'a late read still saying graded after the apply does not apply again',
      [
        ['p', 'graded'],
        ['p', 'graded'],
        ['p', 'applied'],
      ],
      [true, false, false],
    ],
    [
      'applies each paper the pupil had, once',
      [
        ['p', 'graded'],
        ['q', 'graded'],
        ['p', 'graded'],
      ],
      [true, true, false],
    ],
    [
      'nothing to apply for a paper still marking or a pupil without one',
      [
        ['p', 'grading'],
        ['p', 'waiting'],
        ['p', 'draft'],
      ],
      [false, false, false],
    ],
  ])('%s', (_case, seen, expected) => {
    const shouldApply = autoApplyTracker();
    expect(seen.map(([id, status]) => shouldApply({ id, status }))).toEqual(expected);
    expect(shouldApply(null)).toBe(false);
  });
});
