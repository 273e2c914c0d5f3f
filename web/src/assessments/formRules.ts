/**
 * Rules of the assessment form, kept free of React so each message and
 * clamp can be checked on its own. Every function takes the raw field text
 * and answers the message to show, or null when the field is fine.
 */
import type { AcademicTerm, AssessmentFieldsIn } from '../api/types';

export const nameLimit = 160;
export const notesLimit = 4000;
export const maxClasses = 30;
export const maxPages = 40;
export const guideLimitBytes = 10 * 1024 * 1024;
const guideTypes = ['application/pdf', 'image/jpeg', 'image/png', 'image/webp'];

export function nameError(name: string): string | null {
  const trimmed = name.trim();
  if (trimmed.length === 0) return 'Enter a name.';
  if ([...trimmed].length > nameLimit) return 'Keep the name to 160 characters or fewer.';
  return null;
}

/** "Out of" keeps digits only as the teacher types. */
export const digitsOnly = (text: string): string => text.replace(/\D+/g, '');

export function outOfError(text: string): string | null {
  const value = Number(text);
  return /^\d+$/.test(text) && value >= 1 && value <= 1000 ? null : 'Use 1 to 1000.';
}

export function classesError(count: number): string | null {
  if (count < 1) return 'Pick at least one class.';
  if (count > maxClasses) return 'Pick up to 30 classes.';
  return null;
}

export const termError = (termId: string | null | undefined): string | null => (termId ? null : 'Pick a term.');

export function notesError(notes: string): string | null {
  return [...notes].length > notesLimit ? 'Keep the instructions to 4000 characters or fewer.' : null;
}

/** "Pages per student": empty, or 1 to 40; 0 empties the field and anything larger becomes 40. */
export function pagesFromText(text: string): number | null {
  const digits = digitsOnly(text);
  if (digits === '') return null;
  const value = Number(digits);
  if (value <= 0) return null;
  return Math.min(value, maxPages);
}

export function stepPages(current: number | null, delta: 1 | -1): number | null {
  const next = (current ?? 0) + delta;
  if (next <= 0) return null;
  return Math.min(next, maxPages);
}

export function guideError(file: { type: string; size: number }): string | null {
  if (!guideTypes.includes(file.type)) return 'The marking guide must be a PDF or a JPG, PNG or WebP photo.';
  if (file.size > guideLimitBytes) return 'The marking guide must be 10 MB or smaller.';
  return null;
}

export function sizeText(bytes: number): string {
  const mb = 1024 * 1024;
  if (bytes < mb) return `${Math.max(1, Math.round(bytes / 1024))} KB`;
  return `${(bytes / mb).toFixed(1)} MB`;
}

/** The term whose dates include today, else the last one that has started, else the first. */
export function defaultTerm<T extends Pick<AcademicTerm, 'id' | 'startDate' | 'endDate'>>(
  terms: readonly T[],
  today: string,
): T | undefined {
  const current = terms.find((t) => t.startDate && t.endDate && t.startDate <= today && today <= t.endDate);
  if (current) return current;
  const started = terms
    .filter((t) => t.startDate && t.startDate <= today)
    .sort((a, b) => (a.startDate! < b.startDate! ? -1 : a.startDate! > b.startDate! ? 1 : 0));
  return started.at(-1) ?? terms[0];
}

/** Today's date as YYYY-MM-DD in the teacher's own time zone. */
export function localDate(now: Date): string {
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
}

export interface FormValues {
  name: string;
  outOf: string;
  classIds: string[];
  termId: string | null;
  notes: string;
}

export type FormErrors = Partial<Record<'name' | 'outOf' | 'classes' | 'term' | 'notes', string>>;

export function formErrors(values: FormValues): FormErrors {
  const errors: FormErrors = {};
  const set = (key: keyof FormErrors, message: string | null) => {
    if (message) errors[key] = message;
  };
  set('name', nameError(values.name));
  set('outOf', outOfError(values.outOf));
  set('classes', classesError(values.classIds.length));
  set('term', termError(values.termId));
  set('notes', notesError(values.notes));
  return errors;
}

/** The "New assessment" form's values once they pass the rules, with the chosen guide file read. */
export interface CreateValues {
  subjectId: string;
  termId: string;
  name: string;
  outOf: string;
  workMode: 'individual' | 'group';
  categoryKey: string | null;
  date: string;
  guide: { data: string; contentType: string; fileName: string } | null;
  notes: string;
  pages: number | null;
}

/** The body of a new assessment: optional fields left empty are left out rather than sent blank. */
export function createBody(v: CreateValues): AssessmentFieldsIn {
  const notes = v.notes.trim();
  return {
    subjectId: v.subjectId,
    termId: v.termId,
    name: v.name.trim(),
    maxScore: Number(v.outOf),
    workMode: v.workMode,
    ...(v.categoryKey ? { categoryKey: v.categoryKey } : {}),
    ...(v.date ? { administeredOn: v.date } : {}),
    ...(v.guide ? { markingGuide: v.guide } : {}),
    ...(notes ? { markingNotes: notes } : {}),
    ...(v.pages ? { expectedPaper: { pageCount: v.pages } } : {}),
  };
}
