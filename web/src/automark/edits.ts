/**
 * The teacher's edits of a stack as pure functions over page records:
 * re-pinning the start flags after an edit, and moving a page between
 * groups. They answer new page lists; the store applies them.
 */
import type { Group } from './grouping';
import type { PaperTemplate } from './paperTemplate';
import { segment } from './segmentation';
import { type PageRecord, confidentStudent } from './session';
import { stackPages } from './setAside';

/** Stack positions where a fresh segmentation starts a paper. */
export function paperStarts(pages: readonly PageRecord[], paper: PaperTemplate): Set<number> {
  return new Set(segment(stackPages(pages), paper).papers.map((p) => p.first));
}

/** The teacher's own flag: a hard one, so any pinned mark goes. */
function withStart(page: PageRecord, start: boolean | undefined): PageRecord {
  if (page.start === start && !page.pinned) return page;
  const { start: _, pinned: __, ...rest } = page;
  return start === undefined ? rest : { ...rest, start };
}

/**
 * Keeps what the teacher decided up to the last touched page and lets the
 * segmentation decide again after it: flags before it freeze the current
 * cuts; after it only overrides (and, when asked, the very next page) keep a
 * start. Pages that stop being a paper's first page forget a reading that
 * was only wanted for a first page.
 */
export function repin(
  pages: readonly PageRecord[],
  paper: PaperTemplate | null,
  lastTouched: number,
  pinNext: boolean,
): PageRecord[] {
  if (!paper) return [...pages];
  const starts = paperStarts(pages, paper);
  const pinned = pages.map((page, i) => {
    if (i <= lastTouched) return starts.has(i) && page.start === undefined ? withStart(page, true) : page;
    if ((i === lastTouched + 1 && pinNext) || page.overrideStudentId) return withStart(page, true);
    return withStart(page, undefined);
  });
  const after = paperStarts(pinned, paper);
  return pinned.map((page, i) =>
    i > lastTouched && !after.has(i) && (page.identity === 'failed' || page.identity === 'pending')
      ? { ...page, identity: 'idle', result: null }
      : page,
  );
}

export interface Move {
  pageId: string;
  toKey: string;
  index: number;
}

/**
 * The stack after moving a page into another group (or elsewhere in its own),
 * already re-pinned; null when nothing changes.
 */
export function movePage(
  pages: readonly PageRecord[],
  paper: PaperTemplate | null,
  groups: readonly Group[],
  move: Move,
  /** With a template, the page's place in the paper (its template position); null when unknown. */
  positionOf: (pageId: string) => number | null = () => null,
): PageRecord[] | null {
  const source = groups.find((g) => g.pageIds.includes(move.pageId));
  const target = groups.find((g) => g.key === move.toKey);
  if (!source || !target) return null;
  if (!paper && (source.identifying || target.identifying)) return null;

  const lists = new Map(groups.map((g) => [g.key, [...g.pageIds]]));
  const from = lists.get(source.key)!;
  const to = lists.get(target.key)!;
  const at = from.indexOf(move.pageId);
  from.splice(at, 1);
  let index = move.index;
  if (source === target && at < index) index -= 1;
  // Dropped onto another paper, a page goes where the paper's pages put it, wherever it was let go:
  // its marks are printed back onto the sheet in that order.
  const position = paper && source !== target ? positionOf(move.pageId) : null;
  if (position !== null) {
    const after = to.findIndex((id) => (positionOf(id) ?? -1) > position);
    index = after < 0 ? to.length : after;
  }
  index = Math.max(0, Math.min(to.length, index));
  if (source === target && index === at) return null;
  to.splice(index, 0, move.pageId);

  const byId = new Map(pages.map((p) => [p.id, p]));
  const touched = new Map<string, PageRecord>();
  const page = (id: string) => touched.get(id) ?? byId.get(id)!;
  const change = (id: string, next: PageRecord) => touched.set(id, next);
  const changed = source === target ? [source] : [source, target];

  if (paper) {
    for (const g of groups) {
      if (changed.includes(g) || g.pageIds.length === 0) continue;
      const first = page(g.pageIds[0]!);
      if (first.start === undefined) change(first.id, withStart(first, true));
    }
    // Moved within its paper, the page stays where the teacher put it (the paper keeps stack order);
    // moved to another paper, it takes its place there like any other page.
    const moved = page(move.pageId);
    if (source === target) change(move.pageId, { ...moved, placed: true });
    else if (moved.placed) {
      const { placed: _, ...rest } = moved;
      change(move.pageId, rest);
    }
    for (const g of changed) {
      const ids = lists.get(g.key)!;
      ids.forEach((id, i) => {
        const p = page(id);
        change(id, i === 0 ? withStart(p, true) : { ...withStart(p, false), overrideStudentId: null });
      });
      const first = ids[0];
      if (first !== undefined && first !== g.pageIds[0]) {
        const p = page(first);
        change(
          first,
          g.studentId
            ? { ...p, overrideStudentId: g.studentId }
            : { ...p, overrideStudentId: null, result: null, identity: 'idle' },
        );
      }
    }
  } else {
    for (const g of changed) {
      const ids = lists.get(g.key)!;
      ids.forEach((id, i) => {
        const p = page(id);
        const named = confidentStudent(p);
        if (i > 0) {
          if (named) change(id, { ...p, overrideStudentId: null, result: null });
        } else if (!g.studentId) {
          if (named) change(id, { ...p, overrideStudentId: null, result: null });
        } else if (!named || named.studentId !== g.studentId) {
          change(id, { ...p, overrideStudentId: g.studentId });
        }
      });
    }
  }

  const grouped = new Set(groups.flatMap((g) => g.pageIds));
  const order = [
    ...groups.flatMap((g) => lists.get(g.key)!),
    ...pages.filter((p) => !grouped.has(p.id)).map((p) => p.id),
  ];
  const next = order.map(page);
  const involved = new Set([...lists.get(source.key)!, ...lists.get(target.key)!]);
  let last = -1;
  next.forEach((p, i) => {
    if (involved.has(p.id)) last = i;
  });
  return repin(next, paper, last, true);
}
