/**
 * Pages the stack keeps out of every paper: blank sheets (the backs of a
 * duplex scan, a separator) and the copy of a paper scanned twice whose
 * other copy the teacher kept. They stay in the session, listed apart, so
 * the teacher can bring one back (a blank sheet may be a pupil's empty
 * answer sheet); they are never uploaded.
 */
import { isBlankPage } from './fingerprint';
import type { PageRecord } from './session';

/** A blank page not brought back by the teacher. */
export const blankSetAside = (page: PageRecord): boolean => isBlankPage(page.ink) && !page.keepBlank;

export function isSetAside(page: PageRecord): boolean {
  return page.setAsideCopy === true || blankSetAside(page);
}

/** The stack as the segmentation takes it: set-aside pages carry `setAside` and belong to no paper. */
export function stackPages(pages: readonly PageRecord[]): readonly (PageRecord & { setAside?: boolean })[] {
  if (!pages.some(isSetAside)) return pages;
  return pages.map((p) => (isSetAside(p) ? { ...p, setAside: true } : p));
}
