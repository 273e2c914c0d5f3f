import { describe, expect, it } from 'vitest';
import type { SubmissionStatus } from '../api/types';
import { footerButton, statusPill } from './paperActions';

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

describe('status pill', () => {
  it.each([
    ['applied: the gradebook mark', { status: 'applied' as const, appliedMarks: 20 }, 22, 30, { kind: 'score', text: '22/30' }],
    ['applied without a gradebook mark: the applied marks', { status: 'applied' as const, appliedMarks: 20.5 }, null, 30, { kind: 'score', text: '20.5/30' }],
    ['a paper in another state: its status', { status: 'graded' as const }, 22, 30, { kind: 'status', status: 'graded' }],
    ['neither paper nor mark', null, null, 30, { kind: 'unmarked' }],
    ['a gradebook mark only', null, 41, 50, { kind: 'score', text: '41/50' }],
  ])('%s', (_name, paper, mark, max, pill) => {
    expect(statusPill(paper, mark, max)).toEqual(pill);
  });
});
