/**
 * A freshly marked paper goes to the gradebook as soon as the teacher opens
 * it, once: it is applied again only after it has left "graded" and come
 * back (a re-mark), not each time the lists are read again.
 */
import { useEffect, useRef } from 'react';
import type { SubmissionStatus } from '../api/types';

export interface ObservedPaper {
  id: string;
  status: SubmissionStatus;
}

/** Answers, for each state of the open paper it is shown, whether to apply it now. */
export function autoApplyTracker(): (paper: ObservedPaper | null) => boolean {
  const applied = new Set<string>();
  return (paper) => {
    if (!paper) return false;
    if (paper.status !== 'graded') {
      applied.delete(paper.id);
      return false;
    }
    if (applied.has(paper.id)) return false;
    applied.add(paper.id);
    return true;
  };
}

/** Applies the open pupil's paper when it is freshly graded; what was applied is forgotten when another pupil opens. */
export function useAutoApply(
  openKey: string,
  paper: ObservedPaper | null,
  apply: (paper: ObservedPaper) => void,
): void {
  const tracker = useRef<{ key: string; shouldApply: ReturnType<typeof autoApplyTracker> } | null>(null);
  const id = paper?.id;
  const status = paper?.status;
  const latest = useRef(apply);
  latest.current = apply;
  useEffect(() => {
    if (tracker.current?.key !== openKey) tracker.current = { key: openKey, shouldApply: autoApplyTracker() };
    const seen = id !== undefined && status !== undefined ? { id, status } : null;
    if (tracker.current.shouldApply(seen)) latest.current(seen!);
  }, [openKey, id, status]);
}
