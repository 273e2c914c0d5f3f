/** A marked paper for the tests of the review screens. */
import type { Submission } from './records';

/** A marked scan `sub_1` of copy `asm_1` with `pages` page images; the test adds its questions. */
export function testPaper(pages: number, over: Partial<Submission> = {}): Submission {
  return {
    id: 'sub_1',
    assessmentId: 'asm_1',
    status: 'graded',
    source: 'images',
    updatedAt: '2026-01-01T00:00:00Z',
    images: Array.from({ length: pages }, (_, i) => ({ id: `img_${i + 1}`, url: `p${i + 1}.jpg`, order: i + 1 })),
    ...over,
  };
}
