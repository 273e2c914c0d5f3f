/**
 * Pages the stack keeps out of every paper: a copy of a paper scanned twice
 * whose other copy the teacher kept. They stay in the session, listed apart,
 * so the teacher can bring one back; they are never uploaded.
 */
import type { PageRecord } from './session';

export function isSetAside(page: PageRecord): boolean {
  return page.setAsideCopy === true;
}

/** The stack as the segmentation takes it: set-aside pages carry `setAside` and belong to no paper. */
export function stackPages(pages: readonly PageRecord[]): readonly (PageRecord & { setAside?: boolean })[] {
  if (!pages.some(isSetAside)) return pages;
  return pages.map((p) => (isSetAside(p) ? { ...p, setAside: true } : p));
}
