/**
 * A teacher's change to a marked paper as the client shows it before the
 * server has answered: the same arithmetic the server does, so the screen
 * does not jump when the answer arrives. The server stays the judge; a
 * change aimed at a question that is no longer where the change says is
 * left out here and decided there.
 */
import type { QuestionPatch, RevisePatch } from './records';
import type { PaperRecord, QuestionRecord } from './paper';
import { round2 } from './score';

/** The review works on papers made of page images that are marked and have questions. */
export function reviewAvailable(paper: PaperRecord | null | undefined): boolean {
  return (
    !!paper &&
    paper.source === 'images' &&
    (paper.status === 'graded' || paper.status === 'applied') &&
    (paper.questions?.length ?? 0) > 0
  );
}

/** The question a patch names, or null when the list changed meanwhile. */
function target(questions: readonly QuestionRecord[], patch: QuestionPatch): QuestionRecord | null {
  const q = questions[patch.index];
  return q && q.label === patch.label ? q : null;
}

function patched(q: QuestionRecord, patch: QuestionPatch): QuestionRecord {
  const next: QuestionRecord = { ...q };
  if (patch.pointsEarned !== undefined) {
    const possible = q.pointsPossible ?? Number.POSITIVE_INFINITY;
    const value = round2(Math.max(0, Math.min(patch.pointsEarned, possible)));
    // The AI's own mark survives every later change until the teacher comes back to it.
    const ai = typeof q.aiPointsEarned === 'number' ? q.aiPointsEarned : (q.pointsEarned ?? 0);
    next.pointsEarned = value;
    next.aiPointsEarned = ai === value ? null : ai;
  }
  if (patch.feedback !== undefined) next.feedback = patch.feedback;
  if (patch.marker !== undefined) {
    const old = q.marker;
    next.marker =
      patch.marker && patch.marker.scale == null && typeof old?.scale === 'number'
        ? { ...patch.marker, scale: old.scale }
        : patch.marker;
  }
  return next;
}

/** The paper with the change applied locally. */
export function revisedPaper(paper: PaperRecord, change: RevisePatch): PaperRecord {
  const questions = [...(paper.questions ?? [])];
  for (const patch of change.questions) {
    const q = target(questions, patch);
    if (q) questions[patch.index] = patched(q, patch);
  }
  const next: PaperRecord = { ...paper, questions };
  if (change.questions.length > 0) {
    const total = round2(questions.reduce((sum, q) => sum + (q.pointsEarned ?? 0), 0));
    next.totalEarned = total;
    if (paper.status === 'applied') next.appliedMarks = total;
  }
  if (change.groupMarkers) {
    const groups = { ...(paper.layout?.groups ?? {}) };
    for (const [key, spot] of Object.entries(change.groupMarkers)) {
      if (spot) groups[key] = spot;
      else delete groups[key];
    }
    next.layout = { ...paper.layout, groups };
  }
  return next;
}

/** Whether the change asks for new points on any question. */
export const changesPoints = (change: RevisePatch): boolean =>
  change.questions.some((q) => q.pointsEarned !== undefined);

/**
 * The server's copy of a paper, with the display URLs of pages already shown
 * kept, so a save does not load every page again.
 */
export function withKnownImages(server: PaperRecord, local: PaperRecord | undefined): PaperRecord {
  if (!server.images || !local?.images) return server;
  const known = new Map(local.images.map((i) => [i.id, i.url]));
  return { ...server, images: server.images.map((i) => (known.has(i.id) ? { ...i, url: known.get(i.id)! } : i)) };
}
