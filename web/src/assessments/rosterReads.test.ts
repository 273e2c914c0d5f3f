import { describe, expect, it } from 'vitest';
import { BrightfoldApiError } from '../api/errors';
import type { AssessmentScores, WorkGroup } from '../api/types';
import type { RosterPaper } from '../domain/roster';
import { type CopyReads, type Read, rosterOf } from './rosterReads';
import { rowName } from '../domain/roster';

const loaded = <T>(data: T): Read<T> => ({ data, isError: false, error: null });
const pending: Read<never> = { data: undefined, isError: false, error: null };
const failed = (error: unknown): Read<never> => ({ data: undefined, isError: true, error });
/** A later read failed, the earlier answer is still there. */
const stale = <T>(data: T, error: unknown): Read<T> => ({ data, isError: true, error });

const scores = (...names: string[]): AssessmentScores => ({
  assessment: { id: 'a', name: 'Quiz', maxScore: 10 },
  entries: names.map((n) => ({ studentId: n, firstName: n, lastName: '', marks: null, comment: null })),
});
const graded = (studentId: string): RosterPaper => ({
  id: `p_${studentId}`,
  assessmentId: 'a',
  studentId,
  status: 'graded',
  updatedAt: '',
});
const pair: WorkGroup = {
  id: 'g1',
  name: 'Pair',
  members: ['Ann', 'Ben'].map((studentId) => ({
    studentId,
    firstName: '',
    lastName: '',
    adjustment: null,
    adjustmentReason: null,
  })),
};
const copy = (id: string, reads: Partial<CopyReads>): CopyReads => ({
  assessmentId: id,
  className: id,
  scores: loaded(scores('Ann', 'Ben')),
  submissions: loaded([graded('Ann')]),
  workGroups: pending,
  ...reads,
});
const down = new BrightfoldApiError({ status: 503, type: 'api_error', code: 'down', message: 'Down for upkeep.' });

describe('the pupil list from its reads', () => {
  it.each([
    ['all loaded', [copy('A', {})], 'individual', 'ready', ['Ann', 'Ben']],
    ['papers still loading', [copy('A', { submissions: pending })], 'individual', 'loading', []],
    [
      'papers failed, with the server’s message',
      [copy('A', { submissions: failed(down) })],
      'individual',
      'Down for upkeep.',
      [],
    ],
    [
      'scores failed, with the fallback',
      [copy('A', { scores: failed(new Error('x')) })],
      'individual',
      "Couldn't load students.",
      [],
    ],
    [
      'groups not needed for individual work',
      [copy('A', { workGroups: failed(down) })],
      'individual',
      'ready',
      ['Ann', 'Ben'],
    ],
    ['groups still loading', [copy('A', {})], 'group', 'loading', []],
    ['groups failed', [copy('A', { workGroups: failed(down) })], 'group', 'Down for upkeep.', []],
    ['groups loaded', [copy('A', { workGroups: loaded([pair]) })], 'group', 'ready', ['Pair']],
    [
      'a failed re-read keeps the rows of the earlier answer',
      [copy('A', { submissions: stale([graded('Ann')], down) })],
      'individual',
      'Down for upkeep.',
      ['Ann', 'Ben'],
    ],
    [
      'one copy of two failed',
      [copy('A', {}), copy('B', { submissions: failed(down) })],
      'individual',
      'Down for upkeep.',
      ['Ann', 'Ben'],
    ],
  ] as const)('%s', (_, copies, workMode, state, names) => {
    const { rows, state: listState } = rosterOf(copies, workMode, false);
    expect(listState.kind === 'error' ? listState.message : listState.kind).toBe(state);
    expect(rows.map(rowName)).toEqual(names);
  });

  it('is loading while the assessment is being created', () => {
    expect(rosterOf([copy('A', {})], 'individual', true).state).toEqual({ kind: 'loading' });
  });
});
