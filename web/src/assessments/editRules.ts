/**
 * Rules of the "Edit assessment" form, free of React: which fields changed
 * and so go into the patch, the notes the form shows about what saving will
 * do, the lock on individual work, and the save button's label.
 */
import type { Assessment, AssessmentChanges, Program, SchoolClass } from '../api/types';
import { englishList } from './listCache';
import { type CreatableSubject, classHint } from './structure';

export type WorkMode = 'individual' | 'group';

/** The marking guide as the form leaves it: untouched, removed, or a new file read as a data URL. */
export type GuideChoice =
  | { kind: 'kept' }
  | { kind: 'removed' }
  | { kind: 'new'; file: { data: string; contentType: string; fileName: string } };

export interface EditValues {
  name: string;
  outOf: string;
  subjectId: string;
  termId: string | null;
  classIds: readonly string[];
  categoryKey: string | null;
  date: string;
  workMode: WorkMode;
  pages: number | null;
  notes: string;
  guide: GuideChoice;
}

export interface Copy {
  assessmentId: string;
  classId: string;
  className: string;
}

/** Every copy of an assessment, itself included even when the server lists none. */
export function copiesOf(a: Assessment): Copy[] {
  const listed = a.classes ?? [];
  if (listed.some((c) => c.assessmentId === a.id)) return listed;
  const own = listed.find((c) => c.classId === a.classId);
  return [...listed, { assessmentId: a.id, classId: a.classId, className: own?.className ?? '' }];
}

export const isMarks = (a: Assessment) => (a.gradingType ?? 'marks') === 'marks';

const sameSet = (a: readonly string[], b: readonly string[]) => a.length === b.length && a.every((x) => b.includes(x));

/** Only the fields the teacher changed; the marking fields only for assessments marked with marks. */
export function editPatch(a: Assessment, v: EditValues): AssessmentChanges {
  const patch: AssessmentChanges = {};
  const name = v.name.trim();
  if (name !== a.name) patch.name = name;
  const maxScore = Number(v.outOf);
  if (maxScore !== a.maxScore) patch.maxScore = maxScore;
  if (v.subjectId !== (a.subjectId ?? '')) patch.subjectId = v.subjectId;
  if (v.termId !== null && v.termId !== (a.termId ?? null)) patch.termId = v.termId;
  if (
    !sameSet(
      v.classIds,
      copiesOf(a).map((c) => c.classId),
    )
  )
    patch.classIds = [...v.classIds];
  if (v.categoryKey !== (a.categoryKey ?? null)) patch.categoryKey = v.categoryKey;
  const date = v.date === '' ? null : v.date;
  if (date !== (a.administeredOn ?? null)) patch.administeredOn = date;
  if (!isMarks(a)) return patch;
  if (v.guide.kind === 'removed' && a.markingGuide) patch.markingGuide = null;
  if (v.guide.kind === 'new') patch.markingGuide = v.guide.file;
  const notes = v.notes.trim();
  if (notes !== (a.markingNotes ?? '').trim()) patch.markingNotes = notes === '' ? null : notes;
  if (v.pages !== (a.expectedPaper?.pageCount ?? null))
    patch.expectedPaper = v.pages === null ? null : { pageCount: v.pages };
  if (v.workMode !== (a.workMode ?? 'individual')) patch.workMode = v.workMode;
  return patch;
}

export const removedCopies = (a: Assessment, classIds: readonly string[]): Copy[] =>
  copiesOf(a).filter((c) => !classIds.includes(c.classId));

/** The other copies that stay: they take the same change, all but the date. */
export const remainingOthers = (a: Assessment, classIds: readonly string[]): Copy[] =>
  copiesOf(a).filter((c) => c.assessmentId !== a.id && classIds.includes(c.classId));

const students = (n: number) => (n === 1 ? '1 marked student' : `${n} marked students`);

/** What unticking classes costs: their copies go, and with them any marks. */
export function removalNote(classNames: readonly string[], marked: number): string | null {
  if (classNames.length === 0) return null;
  const subject = classNames.length === 1 ? `${classNames[0]}'s copy is` : `${englishList(classNames)}' copies are`;
  if (marked === 0) return `${subject} deleted when you save.`;
  return `${subject} deleted when you save — with ${students(marked)}. Their scores leave the gradebook and report cards.`;
}

export const remarkNote = 'Papers already marked keep their marks — mark them again to use the change.';

export function sharedNote(otherClassNames: readonly string[]): string | null {
  return otherClassNames.length === 0 ? null : `Changes apply to ${englishList(otherClassNames)} too, except the date.`;
}

export const toIndividualNote = 'The groups will be removed — each student hands in their own paper.';
export const groupLockNote = 'Groups have handed in papers, so it stays group work.';

/** Group work stays group work once any group has handed in a paper. */
export function individualLocked(originalMode: WorkMode, papers: readonly { workGroupId?: string | null }[]): boolean {
  return originalMode === 'group' && papers.some((p) => !!p.workGroupId);
}

export function saveLabel(removedClassNames: readonly string[], saving: boolean): string {
  if (saving) return 'Saving…';
  if (removedClassNames.length === 0) return 'Save';
  if (removedClassNames.length === 1) return `Save and remove ${removedClassNames[0]}`;
  return `Save and remove ${removedClassNames.length} classes`;
}

/**
 * What the subject chooser offers when editing: the assessment's own subject,
 * with its classes and the classes that could share it, and for marks
 * assessments every other creatable subject.
 */
export function editSubjects(
  a: Assessment,
  creatable: readonly CreatableSubject[],
  classes: readonly SchoolClass[],
  programs: readonly Program[],
): { subjects: CreatableSubject[]; currentKey: string } {
  const programId =
    classes.find((c) => c.id === a.classId)?.programId ??
    creatable.find((s) => s.subjectId === a.subjectId && s.classes.some((c) => c.id === a.classId))?.programId ??
    '';
  const key = `${programId}:${a.subjectId ?? ''}`;
  const listed = creatable.find((s) => s.key === key);
  const own = copiesOf(a).map((copy) => {
    const cls = classes.find((c) => c.id === copy.classId);
    return { id: copy.classId, name: copy.className || cls?.name || '', hint: cls ? classHint(cls, programs) : null };
  });
  const sharing = (listed?.classes ?? []).filter((c) => !own.some((o) => o.id === c.id));
  const current: CreatableSubject = {
    key,
    programId,
    subjectId: a.subjectId ?? '',
    name: listed?.name ?? a.subjectName ?? '',
    classes: [...own, ...sharing].sort((x, y) => x.name.localeCompare(y.name)),
    categories:
      listed?.categories ??
      (programs.find((p) => p.id === programId)?.blueprint?.gradingScheme?.categories ?? []).map((c) => ({
        key: c.key,
        name: c.name,
      })),
  };
  const subjects = isMarks(a)
    ? [current, ...creatable.filter((s) => s.key !== key)].sort((x, y) => x.name.localeCompare(y.name))
    : [current];
  return { subjects, currentKey: key };
}
