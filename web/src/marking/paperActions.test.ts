import { describe, expect, it } from 'vitest';
import type { SubmissionStatus } from '../api/types';
import { footerButton } from './paperActions';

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
