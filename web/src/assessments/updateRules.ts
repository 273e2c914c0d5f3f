/**
 * How a patch shows in the cached assessments before the server answers,
 * and which notices tell the teacher how it went.
 */
import type { Assessment, AssessmentChanges } from '../api/types';

/** Names the server derives from ids, which the client knows when it builds the patch. */
export interface DerivedNames {
  subjectName?: string | null;
  categoryName?: string | null;
}

/**
 * The assessment with the patch applied. Copies other than the opened one
 * keep their own date; removed copies leave its class list. A new guide file
 * waits for the server's record, which knows where it is kept.
 */
export function applyChanges(
  a: Assessment,
  changes: AssessmentChanges,
  names: DerivedNames,
  options: { opened: boolean; removedIds: readonly string[] },
): Assessment {
  const {
    classIds: _classIds,
    markingGuide,
    markingNotes,
    expectedPaper,
    administeredOn,
    categoryKey,
    ...plain
  } = changes;
  const next: Assessment = { ...a, ...plain };
  if (changes.subjectId !== undefined && names.subjectName !== undefined) next.subjectName = names.subjectName;
  if (categoryKey !== undefined) {
    next.categoryKey = categoryKey;
    next.categoryName = categoryKey === null ? null : (names.categoryName ?? a.categoryName ?? null);
  }
  if (administeredOn !== undefined && options.opened) next.administeredOn = administeredOn;
  if (markingNotes !== undefined)
    next.markingNotes = markingNotes === null || markingNotes.trim() === '' ? null : markingNotes;
  if (markingGuide === null) next.markingGuide = null;
  if (expectedPaper !== undefined) next.expectedPaper = expectedPaper;
  if (options.removedIds.length > 0 && a.classes)
    next.classes = a.classes.filter((c) => !options.removedIds.includes(c.assessmentId));
  return next;
}

export interface UpdateNotice {
  /** Null when success needs no word. */
  success: string | null;
  failure: string;
}

const only = (changes: AssessmentChanges, key: keyof AssessmentChanges) => {
  const keys = Object.keys(changes);
  return keys.length === 1 && keys[0] === key;
};

export function updateNotice(changes: AssessmentChanges): UpdateNotice {
  if (only(changes, 'totalStyle')) return { success: null, failure: "Couldn't change the TOTAL on the papers." };
  const failure = "Couldn't save the assessment.";
  if (only(changes, 'markingNotes'))
    return { success: changes.markingNotes ? 'Marking notes saved.' : 'Marking notes removed.', failure };
  if (only(changes, 'workMode')) {
    return {
      success: changes.workMode === 'group' ? 'This is group work now.' : 'This is individual work now.',
      failure,
    };
  }
  return { success: 'Assessment updated.', failure };
}
