/**
 * The page viewer's rules, without React: the walk through every page of the
 * stack group by group, which page it shows once the one it showed has left
 * the stack, what its side panel says, and which page actions it offers.
 */
import { confidenceText } from './texts';
import type { StackGroup, StackPage } from './model';

/** One page on the walk: where it sits in its group and in the whole stack. */
export interface WalkStep {
  pageId: string;
  group: StackGroup;
  groupIndex: number;
  /** 0-based position inside its group. */
  inGroup: number;
  /** 0-based position on the walk. */
  position: number;
}

/** Every page of the stack, group after group, in each group's order. */
export function walkOrder(groups: readonly StackGroup[]): WalkStep[] {
  const steps: WalkStep[] = [];
  groups.forEach((group, groupIndex) => {
    group.pageIds.forEach((pageId, inGroup) => {
      steps.push({ pageId, group, groupIndex, inGroup, position: steps.length });
    });
  });
  return steps;
}

/** The pages before and after this one on the walk; null at either end. */
export function neighbours(walk: readonly string[], pageId: string): { previous: string | null; next: string | null } {
  const at = walk.indexOf(pageId);
  if (at < 0) return { previous: null, next: null };
  return { previous: walk[at - 1] ?? null, next: walk[at + 1] ?? null };
}

/**
 * The page the viewer shows now. A page stays shown while it is in the stack,
 * wherever it moved. When it has left (removed, uploaded or kept), the viewer
 * goes to the page that came after it on the walk it last showed, else the
 * one before it, skipping pages that left with it; null closes the viewer.
 */
export function followPage(seen: readonly string[], now: readonly string[], pageId: string): string | null {
  const present = new Set(now);
  if (present.has(pageId)) return pageId;
  const at = seen.indexOf(pageId);
  if (at < 0) return null;
  for (let i = at + 1; i < seen.length; i++) if (present.has(seen[i]!)) return seen[i]!;
  for (let i = at - 1; i >= 0; i--) if (present.has(seen[i]!)) return seen[i]!;
  return null;
}

/** Whose the page's group is, as the panel heads it. `pupilName` is the roster's name for the group's student. */
export function groupTitle(group: StackGroup, pupilName: string | null): string {
  if (group.studentId !== null) return pupilName ?? 'Unknown student';
  return group.identifying ? 'Being read…' : 'Unassigned';
}

/** "Page 2 of 3 (expected 4) · page 7 of 40 in the stack". */
export function positionLine(step: WalkStep, stackPages: number): string {
  const count = step.group.pageIds.length;
  const expected = step.group.paper?.expectedPages;
  const differs = expected !== undefined && expected !== count ? ` (expected ${expected})` : '';
  return `Page ${step.inGroup + 1} of ${count}${differs} · page ${step.position + 1} of ${stackPages} in the stack`;
}

/** What was read on a group's first page: the name, else the code, with how sure; null when nothing was read there. */
export function nameReadLine(page: StackPage, firstOfGroup: boolean): string | null {
  if (!firstOfGroup || page.identity !== 'done' || !page.result) return null;
  const read = page.result.extractedName?.trim() || page.result.extractedCode?.trim() || '';
  if (read === '') return null;
  return `Name read on this page: ${read} (${confidenceText(page.result.confidence)})`;
}

export const batchPickerLabel = (hasStudent: boolean) =>
  hasStudent ? 'Give to another student…' : 'Give to a student…';

export interface PageOffers {
  /** " A new paper starts here": cuts the paper before this page. */
  newPaperHere: boolean;
  /** " Join the paper before": this first page stops starting a paper. */
  joinBefore: boolean;
  /** The picker that starts a new paper (or pupil) here for a chosen student. */
  startForLabel: string;
  /** " Read the name again". */
  readAgain: boolean;
}

/** The "This page" actions for one page. */
export function pageOffers(step: WalkStep, page: StackPage, template: boolean): PageOffers {
  return {
    newPaperHere: template && step.inGroup > 0,
    joinBefore: template && step.inGroup === 0 && step.groupIndex > 0,
    startForLabel: template ? 'A new paper for…' : 'A new student starts here…',
    readAgain: page.identity === 'failed',
  };
}

/** The viewer's keys; null for any other key. */
export function viewerKey(key: string): 'previous' | 'next' | 'zoom' | null {
  if (key === 'ArrowLeft') return 'previous';
  if (key === 'ArrowRight') return 'next';
  if (key === 'z' || key === 'Z') return 'zoom';
  return null;
}

export type Zoom = 'fit' | 'width';

/** The page's own label says what clicking it does. */
export const zoomLabel = (zoom: Zoom) => (zoom === 'fit' ? 'Zoom in' : 'Fit page');

export const desktopHint = '← → previous / next page · Z zoom';
