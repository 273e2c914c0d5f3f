import { describe, expect, it } from 'vitest';
import type { PageRecord } from './session';
import { pupilPage, testTemplate } from './testPrints';
import { takeOut } from './uploads';

describe('pages leaving the stack', () => {
  it('pin the cuts of the pages that stay softly, so later pages can still move them; the teacher’s flags stand', () => {
    const sheets = [
      [0, 1],
      [1, 1],
      [0, 2],
      [1, 2],
      [0, 3],
    ].map(
      ([j, pupil], i): PageRecord => ({
        id: `p${i}`,
        source: `p${i}`,
        url: `p${i}`,
        identity: 'done',
        result: null,
        overrideStudentId: null,
        fingerprint: pupilPage(j!, pupil!),
        ...(i === 4 ? { start: true } : {}),
      }),
    );
    const left = takeOut(sheets, testTemplate(2), new Set(['p0', 'p1']));
    expect(left.map((p) => [p.id, p.start, p.pinned])).toEqual([
      ['p2', true, true],
      ['p3', undefined, undefined],
      ['p4', true, undefined],
    ]);
  });
});
