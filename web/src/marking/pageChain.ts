/**
 * Adding pages to one pupil's paper. Batches run one after the other so the
 * server receives pages in order; the first batch for a pupil without a paper
 * of their own creates a draft, and later batches append to that same draft
 * even before the lists have been read again. Once the lists have shown that
 * draft and then no longer do, it was removed, and the next batch starts a
 * new one instead of sending pages to a paper that is gone.
 */
import type { UploadImage } from '../api/types';

export interface PaperTarget {
  assessmentId: string;
  /** Set for a work group's row; otherwise the pupil's id is used. */
  workGroupId: string | null;
  studentId: string;
  /** The paper the row currently shows. */
  paper: { id: string; source?: string | null | undefined } | null;
}

/** `P` is one page as the view holds it: a file, or a sample page's URL. */
export interface PageChainDeps<P = Blob> {
  prepare: (pages: readonly P[]) => Promise<UploadImage[]>;
  create: (body: {
    assessmentId: string;
    studentId?: string;
    workGroupId?: string;
    images: UploadImage[];
    draft: true;
  }) => Promise<{ submission: { id: string } }>;
  append: (paperId: string, images: UploadImage[]) => Promise<unknown>;
  onDone: (
    outcome:
      | { kind: 'created' | 'added'; target: PaperTarget }
      | { kind: 'failed'; error: unknown; creating: boolean; target: PaperTarget },
  ) => void;
}

export const ownerKey = (t: PaperTarget) => `${t.assessmentId}:${t.workGroupId ? `g:${t.workGroupId}` : t.studentId}`;

/** The row's own scanned paper; an online exam paper takes no pages. */
const scannedPaper = (t: PaperTarget): string | null => (t.paper && t.paper.source !== 'online' ? t.paper.id : null);

export function createPageChain<P = Blob>(deps: PageChainDeps<P>) {
  let tail: Promise<void> = Promise.resolve();
  const created = new Map<string, string>();
  /** The scanned paper each owner's row showed when last looked at. */
  const shown = new Map<string, string | null>();

  async function run(target: PaperTarget, pages: readonly P[]) {
    const existing = scannedPaper(target) ?? created.get(ownerKey(target)) ?? null;
    try {
      const images = await deps.prepare(pages);
      if (existing) {
        await deps.append(existing, images);
        deps.onDone({ kind: 'added', target });
      } else {
        const owner = target.workGroupId ? { workGroupId: target.workGroupId } : { studentId: target.studentId };
        const answer = await deps.create({ assessmentId: target.assessmentId, ...owner, images, draft: true });
        created.set(ownerKey(target), answer.submission.id);
        deps.onDone({ kind: 'created', target });
      }
    } catch (error) {
      deps.onDone({ kind: 'failed', error, creating: !existing, target });
    }
  }

  return {
    /** Queues a batch; the answer settles when this batch has finished, whatever its outcome. */
    add: (target: PaperTarget, pages: readonly P[]): Promise<void> => {
      tail = tail.then(() => run(target, pages));
      return tail;
    },
    /** Takes in the row as the lists now show it, so that a draft made here and removed since is forgotten. */
    observe: (target: PaperTarget) => {
      const key = ownerKey(target);
      const now = scannedPaper(target);
      const before = shown.get(key);
      if (before && before !== now && created.get(key) === before) created.delete(key);
      shown.set(key, now);
    },
  };
}
