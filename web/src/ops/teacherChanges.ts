/**
 * The teacher's own changes to a marked paper, which a re-mark replaces.
 * Changed points and moved group totals show on the paper itself; edited
 * feedback and moved or hidden marks do not (the server keeps only the
 * result), so every one this client saves is noted here, with the text or
 * spot it saved. A note counts only while the paper still holds exactly what
 * it saved: once the paper is marked again, or changed back, it lapses.
 */
import { z } from 'zod/mini';
import type { RevisePatch } from '../domain/records';
import { safeStorage } from '../lib/storage';
import type { PaperRecord } from '../domain/paper';

export const teacherChangesKey = 'gradewise.teacher-changes';
/** Notes of this many papers are kept, the latest ones. */
export const teacherChangesKept = 300;

const spot = z.object({ page: z.number(), x: z.number(), y: z.number() });
const noteSchema = z.object({
  at: z.number(),
  feedback: z.array(z.object({ index: z.number(), label: z.string(), text: z.string() })),
  markers: z.array(z.object({ index: z.number(), label: z.string(), marker: z.nullable(spot) })),
});
const notesSchema = z.record(z.string(), noteSchema);
type Notes = z.infer<typeof notesSchema>;
type Note = z.infer<typeof noteSchema>;

function load(): Notes {
  const raw = safeStorage.get(teacherChangesKey);
  if (!raw) return {};
  try {
    const parsed = notesSchema.safeParse(JSON.parse(raw));
    return parsed.success ? parsed.data : {};
  } catch {
    return {};
  }
}

/** Notes the feedback and marks a saved change gave the paper. */
export function noteRevise(paperId: string, change: RevisePatch, now = Date.now()): void {
  const notes = load();
  const note: Note = notes[paperId] ?? { at: now, feedback: [], markers: [] };
  for (const q of change.questions) {
    if (q.feedback !== undefined) {
      note.feedback = [
        ...note.feedback.filter((f) => f.index !== q.index),
        { index: q.index, label: q.label, text: q.feedback },
      ];
    }
    if (q.marker !== undefined) {
      const marker = q.marker && { page: q.marker.page, x: q.marker.x, y: q.marker.y };
      note.markers = [...note.markers.filter((m) => m.index !== q.index), { index: q.index, label: q.label, marker }];
    }
  }
  if (note.feedback.length === 0 && note.markers.length === 0) return;
  notes[paperId] = { ...note, at: now };
  const kept = Object.entries(notes)
    .sort(([, a], [, b]) => b.at - a.at)
    .slice(0, teacherChangesKept);
  safeStorage.set(teacherChangesKey, JSON.stringify(Object.fromEntries(kept)));
}

export interface TeacherChanges {
  /** Questions whose points the teacher changed. */
  points: number;
  /** Marks and group totals the teacher moved or took off the paper. */
  marks: number;
  /** Questions whose feedback the teacher edited. */
  feedback: number;
}

const sameSpot = (
  a: { page: number; x: number; y: number } | null | undefined,
  b: { page: number; x: number; y: number } | null,
) => (a && b ? a.page === b.page && Math.abs(a.x - b.x) < 1e-6 && Math.abs(a.y - b.y) < 1e-6 : !a && !b);

export function teacherChanges(paper: PaperRecord): TeacherChanges {
  const questions = paper.questions ?? [];
  const note = load()[paper.id];
  const holds = (entry: { index: number; label: string }, matches: (q: (typeof questions)[number]) => boolean) => {
    const q = questions[entry.index];
    return q !== undefined && q.label === entry.label && matches(q);
  };
  return {
    points: questions.filter((q) => typeof q.aiPointsEarned === 'number').length,
    marks:
      Object.keys(paper.layout?.groups ?? {}).length +
      (note?.markers.filter((m) => holds(m, (q) => sameSpot(q.marker, m.marker))).length ?? 0),
    feedback: note?.feedback.filter((f) => holds(f, (q) => (q.feedback ?? '') === f.text)).length ?? 0,
  };
}
