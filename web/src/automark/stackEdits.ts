/**
 * The teacher's edits of a scan session's stack: removing and moving pages,
 * cutting papers, naming them, reading again, and the choices about pupils
 * and sent papers. Edits that touch a paper going up are refused (the upload
 * guard); the pure stack changes they make are in edits.ts.
 */
import { type Move, movePage as movedStack, paperStarts, repin } from './edits';
import { similarity } from './fingerprint';
import type { Group } from './grouping';
import { type PageRecord, type ScanSession, isFile } from './session';
import type { SessionContext } from './sessionContext';
import * as text from './sessionTexts';
import { isSetAside } from './setAside';
import { cutOf, groupsOf } from './sessionView';

function toggled(set: ReadonlySet<string>, value: string): Set<string> {
  const next = new Set(set);
  if (!next.delete(value)) next.add(value);
  return next;
}

export class StackEdits {
  /** @param rearmIdentifyError asking to read failed pages again should say again when reading fails */
  constructor(
    private readonly ctx: SessionContext,
    private readonly rearmIdentifyError: () => void,
  ) {}

  /**
   * The upload guard: true (and the notice) when a page of the papers an
   * edit concerns is going up. With a template every page from the first
   * concerned one on counts, since the cuts after an edit may move.
   */
  private refusedWhileUploading(s: ScanSession, concerned: readonly Group[]): boolean {
    const ids = new Set(concerned.flatMap((g) => g.pageIds));
    let pages: string[];
    if (s.paper) {
      const first = s.pages.findIndex((p) => ids.has(p.id));
      pages = first < 0 ? [] : s.pages.slice(first).map((p) => p.id);
    } else pages = [...ids];
    if (!pages.some((p) => this.ctx.work.isGoingUp(p))) return false;
    this.ctx.notice('info', text.uploadingRefused);
    return true;
  }

  private groupAround(
    id: string,
    s: ScanSession,
    pageId: string,
    withPrevious: boolean,
  ): { groups: Group[]; concerned: Group[] } {
    const groups = groupsOf(s, this.ctx.inputs(id));
    const at = groups.findIndex((g) => g.pageIds.includes(pageId));
    const concerned = at < 0 ? [] : withPrevious && at > 0 ? [groups[at - 1]!, groups[at]!] : [groups[at]!];
    return { groups, concerned };
  }

  removePage(assessmentId: string, pageId: string): void {
    const s = this.ctx.sessions.get(assessmentId);
    const index = s?.pages.findIndex((p) => p.id === pageId) ?? -1;
    if (!s || index < 0) return;
    const { concerned } = this.groupAround(assessmentId, s, pageId, false);
    if (this.refusedWhileUploading(s, concerned)) return;
    const page = s.pages[index]!;
    if (isFile(page.source)) this.ctx.urls.revoke(page.url);
    const group = concerned[0]?.pageIds.filter((p) => p !== pageId) ?? [];
    const anchor = group.length > 0 ? group[group.length - 1]! : (s.pages[index - 1]?.id ?? null);
    this.ctx.sessions.updatePages(assessmentId, (pages, session) => {
      const rest = pages.filter((p) => p.id !== pageId);
      return repin(rest, session.paper, anchor === null ? -1 : rest.findIndex((p) => p.id === anchor), true);
    });
  }

  movePage(assessmentId: string, move: Move): void {
    const s = this.ctx.sessions.get(assessmentId);
    if (!s) return;
    const groups = groupsOf(s, this.ctx.inputs(assessmentId));
    const concerned = groups.filter((g) => g.pageIds.includes(move.pageId) || g.key === move.toKey);
    if (concerned.length === 0 || this.refusedWhileUploading(s, concerned)) return;
    const next = movedStack(s.pages, s.paper, groups, move, this.positions(assessmentId, s, move.pageId));
    if (next) this.ctx.sessions.updatePages(assessmentId, () => next);
  }

  /**
   * Where a page belongs in a paper: for the page being moved, the template
   * page it looks most like (its place in the paper it leaves says little
   * about the one it joins); for the others, the position the cut gave them.
   */
  private positions(id: string, s: ScanSession, moved: string): (pageId: string) => number | null {
    const cut = cutOf(s, this.ctx.inputs(id));
    const assigned = new Map<string, number | null>();
    for (const p of cut?.papers ?? [])
      p.pages.forEach((at, i) => assigned.set(s.pages[at]!.id, p.positions[i] ?? null));
    const byId = new Map(s.pages.map((p) => [p.id, p]));
    return (pageId) => {
      const given = assigned.get(pageId) ?? null;
      if (pageId !== moved && given !== null) return given;
      const print = byId.get(pageId)?.fingerprint;
      const template = s.paper?.template ?? [];
      let best: number | null = null;
      let likeness = -Infinity;
      if (print)
        template.forEach((t, j) => {
          const value = t ? similarity(print, t) : -Infinity;
          if (value > likeness) {
            likeness = value;
            best = j;
          }
        });
      return best ?? given;
    };
  }

  private cutAt(assessmentId: string, pageId: string, edit: (page: PageRecord) => PageRecord): void {
    const s = this.ctx.sessions.get(assessmentId);
    if (!s || !s.pages.some((p) => p.id === pageId)) return;
    const { concerned } = this.groupAround(assessmentId, s, pageId, true);
    if (this.refusedWhileUploading(s, concerned)) return;
    this.ctx.sessions.updatePages(assessmentId, (pages, session) => {
      const edited = pages.map((p) => (p.id === pageId ? edit(p) : p));
      return repin(
        edited,
        session.paper,
        edited.findIndex((p) => p.id === pageId),
        false,
      );
    });
  }

  /** A new paper (with a template) or a new pupil (without) starts at this page. */
  startHere(assessmentId: string, pageId: string, studentId?: string): void {
    // The teacher's flag is a hard one: a pinned mark on the page goes.
    this.cutAt(assessmentId, pageId, ({ pinned: _, ...p }) => ({
      ...p,
      start: true,
      ...(studentId ? { overrideStudentId: studentId } : {}),
    }));
  }

  /** This page joins the paper before it. */
  joinPrevious(assessmentId: string, pageId: string): void {
    this.cutAt(assessmentId, pageId, ({ pinned: _, ...p }) => ({ ...p, start: false, overrideStudentId: null }));
  }

  /** Gives the group whose first page this is to a student, or takes the name away. */
  assign(assessmentId: string, pageId: string, studentId: string | null): void {
    this.ctx.sessions.updatePages(assessmentId, (pages, s) => {
      const index = pages.findIndex((p) => p.id === pageId);
      if (index < 0) return pages;
      const page = pages[index]!;
      const pin =
        studentId !== null && s.paper !== null && page.start === undefined && paperStarts(pages, s.paper).has(index);
      // Taking the name away means the pupil read on the page is wrong too; the name as read stays for the unassigned paper.
      const unread =
        studentId === null && s.paper !== null && page.result?.studentId
          ? { result: { ...page.result, studentId: null } }
          : {};
      return pages.map((p) =>
        p.id === pageId ? { ...p, overrideStudentId: studentId, ...unread, ...(pin ? { start: true } : {}) } : p,
      );
    });
  }

  /**
   * "This is right": the teacher's own start flags around the paper, which
   * no later segmentation may move: its first page starts it, its other
   * pages do not, and the next paper starts where it does now.
   */
  confirmCut(assessmentId: string, groupKey: string): void {
    const s = this.ctx.sessions.get(assessmentId);
    if (!s?.paper) return;
    const groups = groupsOf(s, this.ctx.inputs(assessmentId));
    const at = groups.findIndex((g) => g.key === groupKey);
    const group = groups[at];
    if (!group || group.identifying) return;
    const flags = new Map<string, boolean>(group.pageIds.map((id, i) => [id, i === 0]));
    const next = groups[at + 1]?.pageIds[0];
    if (next !== undefined) flags.set(next, true);
    this.ctx.sessions.updatePages(assessmentId, (pages) =>
      pages.map((p) => {
        const start = flags.get(p.id);
        if (start === undefined) return p;
        const { pinned: _, ...own } = p;
        return { ...own, start };
      }),
    );
  }

  /**
   * Of a paper scanned twice, the teacher keeps this copy: the other copy's
   * pages are set aside (not removed), so a wrong match loses nothing and
   * the teacher can bring them back.
   */
  keepCopy(assessmentId: string, groupKey: string): void {
    const s = this.ctx.sessions.get(assessmentId);
    if (!s) return;
    const groups = groupsOf(s, this.ctx.inputs(assessmentId));
    const twin = groups.find((g) => g.key === groupKey)?.paper?.twin;
    const other = groups.find((g) => g.key === twin);
    if (other) this.setCopyAside(assessmentId, other.key);
  }

  /** A copy of a paper that has gone up already is set aside. */
  setCopyAside(assessmentId: string, groupKey: string): void {
    const s = this.ctx.sessions.get(assessmentId);
    if (!s) return;
    const group = groupsOf(s, this.ctx.inputs(assessmentId)).find((g) => g.key === groupKey);
    if (!group || this.refusedWhileUploading(s, [group])) return;
    const ids = new Set(group.pageIds);
    this.ctx.sessions.updatePages(assessmentId, (pages) =>
      pages.map((p) => (ids.has(p.id) ? { ...p, setAsideCopy: true as const } : p)),
    );
  }

  /** The teacher says the papers taken for one scanned twice are different papers. */
  notACopy(assessmentId: string, groupKey: string): void {
    const s = this.ctx.sessions.get(assessmentId);
    if (!s) return;
    const groups = groupsOf(s, this.ctx.inputs(assessmentId));
    const group = groups.find((g) => g.key === groupKey);
    const firsts = new Set(
      [group, groups.find((g) => g.key === group?.paper?.twin)].flatMap((g) => (g ? [g.pageIds[0]!] : [])),
    );
    if (firsts.size === 0) return;
    this.ctx.sessions.updatePages(assessmentId, (pages) =>
      pages.map((p) => (firsts.has(p.id) ? { ...p, notACopy: true as const } : p)),
    );
  }

  /** A page set aside (blank, or a copy) comes back into the stack where it lies. */
  bringBack(assessmentId: string, pageId: string): void {
    this.ctx.sessions.updatePages(assessmentId, (pages) =>
      pages.map((p) => {
        if (p.id !== pageId || !isSetAside(p)) return p;
        const { setAsideCopy: _, ...back } = p;
        return isSetAside(back) ? { ...back, keepBlank: true } : back;
      }),
    );
  }

  /** The teacher says the stack is whole: its last paper need wait for no further load. */
  declareComplete(assessmentId: string): void {
    if (!this.ctx.sessions.get(assessmentId)) return;
    this.ctx.sessions.update(assessmentId, (s) => (s.complete ? s : { ...s, complete: true }));
  }

  retryPage(assessmentId: string, pageId: string): void {
    this.ctx.sessions.updatePages(assessmentId, (pages) =>
      pages.map((p) => (p.id === pageId ? { ...p, identity: 'pending' } : p)),
    );
  }

  retryFailed(assessmentId: string): void {
    this.rearmIdentifyError();
    this.ctx.sessions.updatePages(assessmentId, (pages) =>
      pages.some((p) => p.identity === 'failed')
        ? pages.map((p) => (p.identity === 'failed' ? { ...p, identity: 'pending' } : p))
        : pages,
    );
  }

  toggleRemark(assessmentId: string, studentId: string): void {
    this.ctx.sessions.update(assessmentId, (s) => ({ ...s, remark: toggled(s.remark, studentId) }));
  }

  toggleSelect(assessmentId: string, studentId: string): void {
    this.ctx.sessions.update(assessmentId, (s) => ({ ...s, deselected: toggled(s.deselected, studentId) }));
  }

  /** Forgets the sent papers whose marking has started. */
  clearSent(assessmentId: string): void {
    this.ctx.sessions.update(assessmentId, (s) => {
      const started = s.sent.filter((e) => !e.draft);
      if (started.length === 0) return s;
      for (const url of started.flatMap((e) => e.urls)) this.ctx.urls.revoke(url);
      return { ...s, sent: s.sent.filter((e) => e.draft) };
    });
  }

  /**
   * A paper whose marking was started elsewhere (an unassigned paper given to
   * a pupil) joins the sent list as started, so Results shows it.
   */
  recordStarted(assessmentId: string, paper: { studentId: string; submissionId: string; urls: string[] }): void {
    this.ctx.sessions.update(assessmentId, (s) => {
      const at = s.sent.findIndex((e) => e.submissionId === paper.submissionId);
      if (at < 0) return { ...s, sent: [...s.sent, { ...paper, pageIds: [], draft: false }] };
      return {
        ...s,
        sent: s.sent.map((e, i) => (i === at ? { ...e, urls: [...e.urls, ...paper.urls], draft: false } : e)),
      };
    });
  }
}
