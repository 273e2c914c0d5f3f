/**
 * What a teacher may create assessments for, derived from the school's
 * structure: the subjects each class offers, and one creatable subject per
 * programme and subject with the classes that offer it.
 */
import type { MyAssignments, Program, SchoolClass } from '../api/types';

export interface ClassOption {
  id: string;
  name: string;
  hint: string | null;
}

export interface CreatableSubject {
  key: string;
  programId: string;
  subjectId: string;
  name: string;
  classes: ClassOption[];
  categories: { key: string; name: string }[];
}

type Subject = NonNullable<Program['blueprint']>['subjects'][number];

export function classSubjects(
  cls: SchoolClass,
  programs: readonly Program[],
  assignments: MyAssignments | undefined,
): Subject[] {
  const program = programs.find((p) => p.id === cls.programId);
  const assigned = assignments?.classes.find((c) => c.classId === cls.id)?.subjectIds ?? [];
  return (program?.blueprint?.subjects ?? []).filter(
    (s) =>
      (s.levelIds.length === 0 || (cls.levelId != null && s.levelIds.includes(cls.levelId))) &&
      (assignments?.scoped !== true || assigned.includes(s.id)),
  );
}

export function classHint(cls: SchoolClass, programs: readonly Program[]): string | null {
  const program = programs.find((p) => p.id === cls.programId);
  return program?.blueprint?.levels.find((l) => l.id === cls.levelId)?.name ?? program?.name ?? null;
}

const byName = <T extends { name: string }>(a: T, b: T) => a.name.localeCompare(b.name);

export function creatableSubjects(
  classes: readonly SchoolClass[],
  programs: readonly Program[],
  assignments: MyAssignments | undefined,
): CreatableSubject[] {
  const entries = new Map<string, CreatableSubject>();
  for (const cls of [...classes].sort(byName)) {
    const program = programs.find((p) => p.id === cls.programId);
    const scheme = program?.blueprint?.gradingScheme;
    if (!program || scheme?.type !== 'marks') continue;
    for (const subject of classSubjects(cls, programs, assignments)) {
      const key = `${program.id}:${subject.id}`;
      const entry = entries.get(key) ?? {
        key,
        programId: program.id,
        subjectId: subject.id,
        name: subject.name,
        classes: [],
        categories: scheme.categories.map((c) => ({ key: c.key, name: c.name })),
      };
      entry.classes.push({ id: cls.id, name: cls.name, hint: classHint(cls, programs) });
      entries.set(key, entry);
    }
  }
  return [...entries.values()].sort(byName);
}

export interface CreateDefaults {
  subject: CreatableSubject | undefined;
  classIds: string[];
}

/** The subject and classes a new assessment starts with, given the browser's filters. */
export function createDefaults(
  subjects: readonly CreatableSubject[],
  classId: string | null,
  subjectName: string | null,
): CreateDefaults {
  const offersClass = (s: CreatableSubject) => classId !== null && s.classes.some((c) => c.id === classId);
  // Without a class filter every subject qualifies, so the subject filter alone decides.
  const fitsClassFilter = (s: CreatableSubject) => classId === null || offersClass(s);
  const subject =
    subjects.find((s) => fitsClassFilter(s) && (subjectName === null || s.name === subjectName)) ??
    subjects.find(offersClass) ??
    subjects[0];
  return { subject, classIds: subject && offersClass(subject) ? [classId!] : [] };
}
