/**
 * Assessments the client is creating: their previews, shown before the server
 * answers, and their creation state, which keeps every read of them waiting
 * until the create has answered.
 */
import { ulid } from 'ulid';
import { create } from 'zustand';
import type { Assessment, AssessmentFieldsIn } from '../api/types';
import type { ListFilters } from '../domain/queryKeys';

export type CreationState = 'saving' | 'failed';

interface CreationStore {
  states: Record<string, CreationState>;
  set: (ids: readonly string[], state: CreationState | null) => void;
}

export const useCreation = create<CreationStore>()((setState) => ({
  states: {},
  set: (ids, state) =>
    setState((s) => {
      const states = { ...s.states };
      for (const id of ids) {
        if (state) states[id] = state;
        else delete states[id];
      }
      return { states };
    }),
}));

export const newIds = (classCount: number) => ({
  ids: Array.from({ length: classCount }, () => `asm_${ulid()}`),
  groupId: classCount > 1 ? `asg_${ulid()}` : null,
});

export interface PreviewInput {
  body: AssessmentFieldsIn;
  ids: string[];
  groupId: string | null;
  classes: { id: string; name: string }[];
  subjectName: string;
  categoryName: string | null;
  now: string;
}

export function buildPreviews(input: PreviewInput): Assessment[] {
  const copies = input.classes
    .map((c, i) => ({ assessmentId: input.ids[i]!, classId: c.id, className: c.name }))
    .sort((a, b) => a.className.localeCompare(b.className));
  const { markingGuide: _guide, expectedPaper: _paper, ...fields } = input.body;
  return input.classes.map((c, i) => ({
    ...fields,
    id: input.ids[i]!,
    classId: c.id,
    subjectName: input.subjectName,
    categoryKey: input.body.categoryKey ?? null,
    categoryName: input.categoryName,
    gradingType: 'marks',
    markingGuide: null,
    markingNotes: input.body.markingNotes ?? null,
    administeredOn: input.body.administeredOn ?? null,
    expectedPaper: null,
    groupId: input.groupId,
    classes: copies,
    createdAt: input.now,
    updatedAt: input.now,
  }));
}

/** Whether an assessment belongs in a cached list read with these filters. */
export function passesFilters(a: Assessment, filters: Partial<ListFilters>): boolean {
  if (filters.classId && a.classId !== filters.classId) return false;
  if (filters.subjectIds && filters.subjectIds.length > 0 && !filters.subjectIds.includes(a.subjectId ?? ''))
    return false;
  const q = (filters.q ?? '').trim().toLowerCase();
  return q === '' || a.name.toLowerCase().includes(q);
}
