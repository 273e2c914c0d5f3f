import { describe, expect, it } from 'vitest';
import type { SubmissionStatus } from '../api/types';
import { gradingFinished, submissionPollInterval } from './polling';

const papers = (...statuses: SubmissionStatus[]) => statuses.map((status) => ({ status }));

describe('submission polling', () => {
  it.each([
    [papers('grading', 'waiting'), 5000],
    [papers('waiting', 'graded'), 30_000],
    [papers('graded', 'draft', 'failed'), false],
    [papers(), false],
    [undefined, false],
  ])('%j → %j', (list, interval) => {
    expect(submissionPollInterval(list)).toBe(interval);
  });

  it.each([
    ['no list yet', undefined],
    ['a list where nothing moves', papers('graded', 'draft')],
    ['a list with a queued paper', papers('waiting')],
  ])('keeps reading every 5 s after a failed read, with %s', (_, list) => {
    expect(submissionPollInterval(list, true)).toBe(5000);
  });

  it('notices when the last grading paper finishes', () => {
    expect(gradingFinished(papers('grading', 'draft'), papers('graded', 'draft'))).toBe(true);
    expect(gradingFinished(papers('grading', 'grading'), papers('graded', 'grading'))).toBe(false);
    expect(gradingFinished(papers('waiting'), papers('graded'))).toBe(false);
    expect(gradingFinished(papers('grading'), undefined)).toBe(false);
  });
});
