/** Unassigned papers for the tests of the list, its rules and its operations. */
import type { UnassignedPaper } from '../api/types';

export const kept = (id: string, fields: Partial<UnassignedPaper> = {}): UnassignedPaper => ({
  id,
  assessmentId: 'copy_a',
  images: [{ id: `${id}-1`, url: `https://files.test/${id}-1.jpg`, order: 1 }],
  readName: null,
  readCode: null,
  suggestedStudentId: null,
  createdAt: '2026-03-02T10:00:00Z',
  ...fields,
});
