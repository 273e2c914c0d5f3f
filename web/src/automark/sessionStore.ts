/**
 * The scan session store: every assessment's scan session, the operations a
 * screen calls on it, and the session pump that drives the stack in the
 * background (fingerprints, settling and name reading, early uploads,
 * auto-keep), written through to IndexedDB. The state lives in a zustand
 * vanilla store so a screen can subscribe; the bookkeeping of work in flight
 * (requests, uploads, holds) lives beside it and never reaches the screen.
 * Everything outside (server, fingerprints, image preparation, notices,
 * clock, storage) is injected.
 *
 * The client makes one store when its code loads and calls `restore` at
 * once; the pump also needs a `pump()` when a scan ends and when the client
 * comes back online, which the store cannot hear by itself.
 */
import { createStore } from 'zustand/vanilla';
import { BrightfoldApiError, messageWithFallback } from '../api/errors';
import type { UploadImage } from '../api/types';
import { movePage as movedStack, paperStarts, repin } from './edits';
import type { Fingerprint } from './fingerprint';
import {
  type Group,
  type Readiness,
  type SessionRow,
  type UploadJob,
  groupsWithTemplate,
  groupsWithoutTemplate,
  openGroupKey,
  readiness,
  rowFor,
  unowned,
  uploadJobs,
} from './grouping';
import type { IdentityRegion, PaperTemplate } from './paperTemplate';
import { type CutStack, cutStack } from './segmentation';
import { type IdentifyResult, type PageRecord, type PageSource, type ScanSession, type SentEntry, emptySession } from './session';
import type { AutomarkDb, Sending, StoredSession } from './sessionDb';
import type { Notices, ServerPaper, SessionCache, SessionServer } from './sessionServer';
import * as text from './sessionTexts';

/** A session write waits this long for further changes to the same session. */
export const writeDelayMs = 700;
/** A failed early upload or keep waits this long before it is tried again. */
export const holdMs = 60_000;
/** The Mark run gives up waiting for uploads and name reading after this long. */
export const markRunLimitMs = 600_000;
/** How often the Mark run looks again while uploads or readings are under way. */
export const markRunPollMs = 500;
/** Sessions on disk not written for this long are discarded at start. */
export const expiryMs = 336 * 3_600_000;
/** Pages per keep request; auto-keep takes no group larger than this. */
export const keepChunk = 20;
/** At most this many of each kind of work at a time, over all sessions. */
export const limits = { fingerprints: 2, identify: 4, upright: 3 } as const;
/** The upright re-check's progress notice moves on after this many pages. */
export const uprightProgressEvery = 20;

export interface Clock {
  now(): number;
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export const systemClock: Clock = {
  now: () => Date.now(),
  setTimeout: (run, ms) => globalThis.setTimeout(run, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
};

export interface ObjectUrls {
  create(file: Blob): string;
  revoke(url: string): void;
}

export interface SessionStoreDeps {
  server: SessionServer;
  cache: SessionCache;
  notices: Notices;
  fingerprint(source: PageSource): Promise<Fingerprint | null>;
  /** The page in upload form. */
  prepare(source: PageSource): Promise<UploadImage>;
  /** The identity region of the page in upload form; null when it cannot be made. */
  focusCrop(source: PageSource, region: IdentityRegion): Promise<UploadImage | null>;
  online(): boolean;
  activeSchool(): string | null;
  /** A scan into this assessment's session is running. */
  scanning(assessmentId: string): boolean;
  /** The host's uprighting, where it exists: the turned file, or null when the page was upright. */
  upright?: ((file: Blob) => Promise<Blob | null>) | undefined;
  /** Null or a failed open: sessions live in memory only. */
  db: Promise<AutomarkDb | null> | null;
  urls?: ObjectUrls;
  clock?: Clock;
  newId?: () => string;
}

export interface Attachment {
  paper: PaperTemplate | null;
  rows: readonly SessionRow[];
  /** Every copy of the assessment on the roster. */
  copies: readonly string[];
  name: string | null;
}

export type Stage = 'empty' | 'scanning' | 'cutting' | 'reading' | 'ready';

export interface SessionView {
  session: ScanSession;
  groups: Group[];
  openKey: string | null;
  stage: Stage;
  readiness: ReadonlyMap<string, Readiness>;
  /** The Mark button's number. */
  markCount: number;
}

export interface KeepOutcome {
  kept: number;
  failed: number;
  /** The first failure's server message. */
  message: string | null;
}

export interface SessionsState {
  sessions: Readonly<Record<string, ScanSession>>;
}

type Upload = { ok: true; submissionId: string } | { ok: false; error: unknown };

const browserUrls: ObjectUrls = {
  create: (file) => URL.createObjectURL(file),
  revoke: (url) => URL.revokeObjectURL(url),
};

const uprightSlot = 'automark-upright';

const isFile = (source: PageSource): source is Blob => typeof source !== 'string';

/** The server answered a send with a refusal, so it took nothing; any other failure may have reached it. */
const refused = (error: unknown) => error instanceof BrightfoldApiError && error.status > 0;

export class SessionStore {
  readonly state = createStore<SessionsState>()(() => ({ sessions: {} }));

  private readonly clock: Clock;
  private readonly urls: ObjectUrls;
  private readonly newId: () => string;
  private readonly attachments = new Map<string, Attachment>();
  private readonly attachedThisRun = new Set<string>();
  /** Sent papers the roster has shown as drafts: a later other status means they were started. */
  private readonly seenAsDraft = new Set<string>();
  /** Restored sessions whose "picked up" notice has not been shown yet. */
  private readonly restored = new Set<string>();
  /**
   * Restored sessions not attached since: their template is not known yet,
   * which is not the same as having none, so their cut flags stand until
   * the template arrives.
   */
  private readonly templateUnknown = new Set<string>();
  private readonly arrival = new Map<string, number>();
  private arrivals = 0;
  /** Pages being uploaded or kept: not uploaded twice, not kept twice, not edited. */
  private readonly busy = new Set<string>();
  private readonly uploadsInFlight = new Map<string, number>();
  private readonly fingerprinting = new Set<string>();
  /** Pages going through the host's uprighting again after the restore. */
  private readonly rechecking = new Set<string>();
  private readonly identifying = new Set<string>();
  /** First pages that go to the server with a crop of the name. */
  private readonly focusDue = new Set<string>();
  private readonly keeps = new Map<string, Promise<boolean>>();
  private readonly holds = new Map<string, number>();
  private readonly preparing = new Map<string, number>();
  private readonly chains = new Map<string, Promise<void>>();
  private readonly generations = new Map<string, number>();
  private readonly writeTimers = new Map<string, unknown>();
  private readonly views = new Map<string, { key: unknown[]; view: SessionView }>();
  /** Per session, the file each page had when it was last written or restored. */
  private readonly written = new Map<string, ReadonlyMap<string, Blob>>();
  /**
   * Per session, the sends (uploads and keep chunks) that may have reached
   * the server without the stack knowing, by their first page. Their pages
   * are held like pages going up until the server has been asked.
   */
  private readonly sending = new Map<string, Map<string, Sending>>();
  /** Sends whose outcome is unknown (restored, or cut off without an answer): `<session>:<first page>`. */
  private readonly unsettled = new Set<string>();
  private settlingSends = false;
  private settleAfter = -Infinity;
  /** Keeps of one session go up one chunk at a time, so a new unassigned paper on the server is that chunk's. */
  private readonly keepTurns = new Map<string, Promise<void>>();
  private identifyErrorShown = false;
  private keepErrorShown = false;
  private writesEnabled = false;
  private pumpQueued = false;

  constructor(private readonly deps: SessionStoreDeps) {
    this.clock = deps.clock ?? systemClock;
    this.urls = deps.urls ?? browserUrls;
    this.newId = deps.newId ?? (() => crypto.randomUUID());
  }

  subscribe(listener: (state: SessionsState) => void): () => void {
    return this.state.subscribe(listener);
  }

  session(assessmentId: string): ScanSession | undefined {
    return this.state.getState().sessions[assessmentId];
  }

  // ---- derived state --------------------------------------------------------

  private stackScanning(id: string): boolean {
    return this.deps.scanning(id) || (this.preparing.get(id) ?? 0) > 0;
  }

  private cut(id: string, s: ScanSession): CutStack | null {
    return s.paper ? cutStack(s.pages, s.paper, { scanning: this.stackScanning(id), uprightRecheck: s.pages.some((p) => this.rechecking.has(p.id)) }) : null;
  }

  private rows(id: string): readonly SessionRow[] {
    return this.attachments.get(id)?.rows ?? [];
  }

  private groupsOf(id: string, s: ScanSession, cut = this.cut(id, s)): Group[] {
    if (!s.paper || !cut) return groupsWithoutTemplate(s.pages, this.rows(id));
    return groupsWithTemplate(s.pages, s.paper, cut.papers, cut.settled, new Set(s.sent.map((e) => e.studentId)), this.rows(id));
  }

  private openKey(id: string, s: ScanSession, groups: readonly Group[], background: boolean): string | null {
    return openGroupKey(groups, { hasTemplate: s.paper !== null, scanning: background && this.deps.scanning(id), arrival: this.arrival });
  }

  /**
   * Everything the screen shows about one session; undefined before its
   * first page. The same object comes back until something it shows changes,
   * so a screen may read it in a store selector.
   */
  view(assessmentId: string): SessionView | undefined {
    const s = this.session(assessmentId);
    if (!s) return undefined;
    const key = [s, this.attachments.get(assessmentId), this.stackScanning(assessmentId), this.deps.scanning(assessmentId)];
    const last = this.views.get(assessmentId);
    if (last && last.key.every((part, i) => part === key[i])) return last.view;
    const view = this.computeView(assessmentId, s);
    this.views.set(assessmentId, { key, view });
    return view;
  }

  private computeView(assessmentId: string, s: ScanSession): SessionView {
    const cut = this.cut(assessmentId, s);
    const groups = this.groupsOf(assessmentId, s, cut);
    const rows = this.rows(assessmentId);
    const ready = new Map(groups.map((g) => [g.key, readiness(g, g.studentId ? rowFor(rows, g.studentId) : null, s)]));
    const stage: Stage =
      s.pages.length === 0
        ? 'empty'
        : this.stackScanning(assessmentId)
          ? 'scanning'
          : cut && cut.settled < cut.papers.length
            ? 'cutting'
            : groups.some((g) => g.identifying)
              ? 'reading'
              : 'ready';
    const readyCount = [...ready.values()].filter((r) => r === 'ready').length;
    const drafts = s.sent.filter((e) => e.draft && !s.deselected.has(e.studentId)).length;
    return { session: s, groups, openKey: this.openKey(assessmentId, s, groups, false), stage, readiness: ready, markCount: readyCount + drafts };
  }

  // ---- changing sessions ----------------------------------------------------

  /** Replaces one session; a change reaches disk 700 ms later and runs the pump. */
  private update(id: string, change: (s: ScanSession) => ScanSession): void {
    const before = this.session(id) ?? emptySession();
    const after = change(before);
    if (after === before) return;
    this.state.setState((state) => ({ sessions: { ...state.sessions, [id]: after } }));
    if (after.sent.length !== before.sent.length && this.attachments.has(id)) {
      this.deps.cache.rereadSubmissions([id, ...this.attachments.get(id)!.copies]);
    }
    this.scheduleWrite(id);
    this.pump();
  }

  private updatePages(id: string, change: (pages: PageRecord[], s: ScanSession) => PageRecord[]): void {
    this.update(id, (s) => {
      const pages = change(s.pages, s);
      return pages === s.pages ? s : { ...s, pages };
    });
  }

  private notice(kind: 'info' | 'success' | 'error', message: string): void {
    this.deps.notices.show({ kind, message });
  }

  // ---- attaching --------------------------------------------------------------

  /**
   * Connects a session to its assessment's workspace. Pass the same template
   * object until the expected paper changes: a new one resets flags.
   */
  attach(assessmentId: string, attachment: Attachment): void {
    const before = this.attachments.get(assessmentId);
    this.attachments.set(assessmentId, attachment);
    this.attachedThisRun.add(assessmentId);
    if (!before || before.paper !== attachment.paper) this.setPaper(assessmentId, attachment.paper);
    this.settleStartedElsewhere(assessmentId, attachment.rows);
    this.announceRestored(assessmentId);
    this.pump();
  }

  /**
   * A sent paper whose marking was started outside this stack (the pupil
   * list's Mark, the paper view, another device) no longer waits for this
   * stack's Mark: still counting it would offer to mark it and start a marked
   * paper again. `waiting` and `grading` always mean started; a finished
   * status only after the roster showed the paper as a draft, since a
   * re-marked pupil's pages go onto a paper that is already marked.
   */
  private settleStartedElsewhere(id: string, rows: readonly SessionRow[]): void {
    const drafts = new Set((this.session(id)?.sent ?? []).filter((e) => e.draft).map((e) => e.submissionId));
    const started = new Set<string>();
    for (const { paper } of rows) {
      if (!paper || !drafts.has(paper.id)) continue;
      if (paper.status === 'draft') this.seenAsDraft.add(paper.id);
      else if (paper.status === 'waiting' || paper.status === 'grading' || this.seenAsDraft.has(paper.id)) started.add(paper.id);
    }
    if (started.size === 0) return;
    for (const paperId of started) this.seenAsDraft.delete(paperId);
    this.update(id, (s) => ({ ...s, sent: s.sent.map((e) => (e.draft && started.has(e.submissionId) ? { ...e, draft: false } : e)) }));
  }

  private announceRestored(id: string): void {
    const s = this.session(id);
    const attachment = this.attachments.get(id);
    if (!attachment || !this.restored.has(id) || !s || s.pages.length === 0) return;
    this.restored.delete(id);
    this.notice('info', text.pickedUp(attachment.name, s.pages.length));
  }

  private setPaper(id: string, paper: PaperTemplate | null): void {
    if (!this.session(id)) return;
    const known = !this.templateUnknown.delete(id);
    this.update(id, (s) => {
      if (s.paper === paper) return s;
      const countChanged = known && (s.paper?.pageCount ?? null) !== (paper?.pageCount ?? null);
      const pages = s.pages.map((page) => {
        let next = page;
        if (countChanged && next.start === false) {
          const { start: _, ...rest } = next;
          next = rest;
        }
        if (!paper && next.identity === 'idle') next = { ...next, identity: 'pending' };
        return next;
      });
      return { ...s, paper, pages };
    });
  }

  // ---- adding pages -------------------------------------------------------------

  /** Adds page images (files, or sample URLs) at the end of the stack. */
  addFiles(assessmentId: string, items: readonly PageSource[]): Promise<void> {
    if (items.length === 0) return Promise.resolve();
    const upright = this.deps.upright;
    if (!upright) {
      this.append(assessmentId, items.map((source) => ({ source, upright: false })));
      return Promise.resolve();
    }
    const generation = this.generations.get(assessmentId) ?? 0;
    this.preparing.set(assessmentId, (this.preparing.get(assessmentId) ?? 0) + 1);
    const turn = async (source: PageSource) => {
      if (!isFile(source)) return { source, upright: false };
      try {
        return { source: (await upright(source)) ?? source, upright: true };
      } catch {
        return { source, upright: false };
      }
    };
    // Each batch waits for the one before it so pages keep their scan order.
    const chain = (this.chains.get(assessmentId) ?? Promise.resolve())
      .then(async () => {
        const turned = await Promise.all(items.map(turn));
        if ((this.generations.get(assessmentId) ?? 0) === generation) this.append(assessmentId, turned);
      })
      .finally(() => {
        this.preparing.set(assessmentId, (this.preparing.get(assessmentId) ?? 1) - 1);
        this.pump();
      });
    this.chains.set(assessmentId, chain);
    return chain;
  }

  private append(id: string, items: readonly { source: PageSource; upright: boolean }[]): void {
    const paper = this.session(id)?.paper ?? this.attachments.get(id)?.paper ?? null;
    const added = items.map(({ source, upright }): PageRecord => {
      const page: PageRecord = {
        id: this.newId(),
        source,
        url: isFile(source) ? this.urls.create(source) : source,
        identity: paper ? 'idle' : 'pending',
        result: null,
        overrideStudentId: null,
      };
      this.arrival.set(page.id, ++this.arrivals);
      return upright ? { ...page, uprightCheck: 2 } : page;
    });
    this.identifyErrorShown = false;
    this.update(id, (s) => {
      let pages = [...s.pages, ...added];
      // Real scans replace the sample pages.
      if (pages.some((p) => isFile(p.source))) pages = pages.filter((p) => isFile(p.source));
      return { ...s, paper: s.pages.length === 0 && !s.paper ? paper : s.paper, pages };
    });
    // New pages exist nowhere else: they reach the disk at once, not after the usual wait.
    void this.writeNow(id);
  }

  // ---- edits ----------------------------------------------------------------------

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
    if (!pages.some((p) => this.busy.has(p))) return false;
    this.notice('info', text.uploadingRefused);
    return true;
  }

  private groupAround(id: string, s: ScanSession, pageId: string, withPrevious: boolean): { groups: Group[]; concerned: Group[] } {
    const groups = this.groupsOf(id, s);
    const at = groups.findIndex((g) => g.pageIds.includes(pageId));
    const concerned = at < 0 ? [] : withPrevious && at > 0 ? [groups[at - 1]!, groups[at]!] : [groups[at]!];
    return { groups, concerned };
  }

  removePage(assessmentId: string, pageId: string): void {
    const s = this.session(assessmentId);
    const index = s?.pages.findIndex((p) => p.id === pageId) ?? -1;
    if (!s || index < 0) return;
    const { concerned } = this.groupAround(assessmentId, s, pageId, false);
    if (this.refusedWhileUploading(s, concerned)) return;
    const page = s.pages[index]!;
    if (isFile(page.source)) this.urls.revoke(page.url);
    const group = concerned[0]?.pageIds.filter((p) => p !== pageId) ?? [];
    const anchor = group.length > 0 ? group[group.length - 1]! : (s.pages[index - 1]?.id ?? null);
    this.updatePages(assessmentId, (pages, session) => {
      const rest = pages.filter((p) => p.id !== pageId);
      return repin(rest, session.paper, anchor === null ? -1 : rest.findIndex((p) => p.id === anchor), true);
    });
  }

  movePage(assessmentId: string, move: { pageId: string; toKey: string; index: number }): void {
    const s = this.session(assessmentId);
    if (!s) return;
    const groups = this.groupsOf(assessmentId, s);
    const concerned = groups.filter((g) => g.pageIds.includes(move.pageId) || g.key === move.toKey);
    if (concerned.length === 0 || this.refusedWhileUploading(s, concerned)) return;
    const next = movedStack(s.pages, s.paper, groups, move);
    if (next) this.updatePages(assessmentId, () => next);
  }

  private cutAt(assessmentId: string, pageId: string, edit: (page: PageRecord) => PageRecord): void {
    const s = this.session(assessmentId);
    if (!s || !s.pages.some((p) => p.id === pageId)) return;
    const { concerned } = this.groupAround(assessmentId, s, pageId, true);
    if (this.refusedWhileUploading(s, concerned)) return;
    this.updatePages(assessmentId, (pages, session) => {
      const edited = pages.map((p) => (p.id === pageId ? edit(p) : p));
      return repin(edited, session.paper, edited.findIndex((p) => p.id === pageId), false);
    });
  }

  /** A new paper (with a template) or a new pupil (without) starts at this page. */
  startHere(assessmentId: string, pageId: string, studentId?: string): void {
    this.cutAt(assessmentId, pageId, (p) => ({ ...p, start: true, ...(studentId ? { overrideStudentId: studentId } : {}) }));
  }

  /** This page joins the paper before it. */
  joinPrevious(assessmentId: string, pageId: string): void {
    this.cutAt(assessmentId, pageId, (p) => ({ ...p, start: false, overrideStudentId: null }));
  }

  /** Gives the group whose first page this is to a student, or takes the name away. */
  assign(assessmentId: string, pageId: string, studentId: string | null): void {
    this.updatePages(assessmentId, (pages, s) => {
      const index = pages.findIndex((p) => p.id === pageId);
      if (index < 0) return pages;
      const page = pages[index]!;
      const pin = studentId !== null && s.paper !== null && page.start === undefined && paperStarts(pages, s.paper).has(index);
      // Taking the name away means the pupil read on the page is wrong too; the name as read stays for the unassigned paper.
      const unread = studentId === null && s.paper !== null && page.result?.studentId ? { result: { ...page.result, studentId: null } } : {};
      return pages.map((p) => (p.id === pageId ? { ...p, overrideStudentId: studentId, ...unread, ...(pin ? { start: true } : {}) } : p));
    });
  }

  retryPage(assessmentId: string, pageId: string): void {
    this.updatePages(assessmentId, (pages) => pages.map((p) => (p.id === pageId ? { ...p, identity: 'pending' } : p)));
  }

  retryFailed(assessmentId: string): void {
    this.identifyErrorShown = false;
    this.updatePages(assessmentId, (pages) =>
      pages.some((p) => p.identity === 'failed') ? pages.map((p) => (p.identity === 'failed' ? { ...p, identity: 'pending' } : p)) : pages,
    );
  }

  toggleRemark(assessmentId: string, studentId: string): void {
    this.update(assessmentId, (s) => ({ ...s, remark: toggled(s.remark, studentId) }));
  }

  toggleSelect(assessmentId: string, studentId: string): void {
    this.update(assessmentId, (s) => ({ ...s, deselected: toggled(s.deselected, studentId) }));
  }

  /** Forgets the sent papers whose marking has started. */
  clearSent(assessmentId: string): void {
    this.update(assessmentId, (s) => {
      const started = s.sent.filter((e) => !e.draft);
      if (started.length === 0) return s;
      for (const url of started.flatMap((e) => e.urls)) this.urls.revoke(url);
      return { ...s, sent: s.sent.filter((e) => e.draft) };
    });
  }

  /**
   * A paper whose marking was started elsewhere (an unassigned paper given to
   * a pupil) joins the sent list as started, so Results shows it.
   */
  recordStarted(assessmentId: string, paper: { studentId: string; submissionId: string; urls: string[] }): void {
    this.update(assessmentId, (s) => {
      const at = s.sent.findIndex((e) => e.submissionId === paper.submissionId);
      if (at < 0) return { ...s, sent: [...s.sent, { ...paper, pageIds: [], draft: false }] };
      return { ...s, sent: s.sent.map((e, i) => (i === at ? { ...e, urls: [...e.urls, ...paper.urls], draft: false } : e)) };
    });
  }

  /**
   * "Start this stack again?": papers nobody owns go to the unassigned
   * papers first; when any of them cannot be kept, nothing is removed.
   * Answers null once the stack is cleared, else the sentence saying why it
   * was not, for the dialog that asked to show.
   */
  async startAgain(assessmentId: string): Promise<string | null> {
    const s = this.session(assessmentId);
    if (!s) return null;
    const rows = this.rows(assessmentId);
    const outcome = await this.keep(assessmentId, this.groupsOf(assessmentId, s).filter((g) => unowned(g, rows)));
    if (outcome.failed > 0) return text.stackNotCleared(text.keepFailure(outcome.failed, outcome.message));
    this.clearStack(assessmentId);
    return null;
  }

  /** Empties the stack; the sent list stays. */
  clearStack(assessmentId: string): void {
    this.generations.set(assessmentId, (this.generations.get(assessmentId) ?? 0) + 1);
    this.update(assessmentId, (s) => {
      for (const p of s.pages) if (isFile(p.source)) this.urls.revoke(p.url);
      return { ...s, pages: [], remark: new Set(), deselected: new Set() };
    });
  }

  // ---- the session pump ----------------------------------------------------------

  /** Runs the pump once the current task is done; calls in the meantime are one run. */
  pump(): void {
    if (this.pumpQueued) return;
    this.pumpQueued = true;
    queueMicrotask(() => {
      this.pumpQueued = false;
      this.runPump();
    });
  }

  private ids(): string[] {
    return Object.keys(this.state.getState().sessions);
  }

  private runPump(): void {
    if (this.unsettled.size > 0) void this.settleSends();
    for (const id of this.ids()) this.fingerprintStep(id);
    for (const id of this.ids()) this.identifyStep(id);
    for (const id of this.ids()) this.earlyUploadStep(id);
    for (const id of this.ids()) this.autoKeepStep(id);
  }

  private fingerprintStep(id: string): void {
    const s = this.session(id)!;
    if (!s.paper?.template.some((t) => t != null)) return;
    for (const page of s.pages) {
      if (this.fingerprinting.size >= limits.fingerprints) return;
      if (page.fingerprint !== undefined || this.fingerprinting.has(page.id) || this.rechecking.has(page.id)) continue;
      this.fingerprinting.add(page.id);
      const { source } = page;
      void this.deps
        .fingerprint(source)
        .catch(() => null)
        .then((fingerprint) => {
          this.fingerprinting.delete(page.id);
          this.updatePages(id, (pages) => withPage(pages, page.id, source, (p) => ({ ...p, fingerprint })));
          this.pump();
        });
    }
  }

  private identifyStep(id: string): void {
    let s = this.session(id)!;
    if (s.paper) {
      const cut = this.cut(id, s)!;
      if (cut.pins.length > 0) {
        const pins = new Map(cut.pins.map((c) => [c.index, c.start]));
        this.updatePages(id, (pages) => pages.map((p, i) => (pins.has(i) ? { ...p, start: pins.get(i)! } : p)));
        s = this.session(id)!;
      }
      const wanted = new Set<string>();
      cut.papers.forEach((paper, index) => {
        const first = s.pages[paper.first]!;
        if (first.overrideStudentId) return;
        if (s.paper!.region && paper.firstPageFound !== false) this.focusDue.add(first.id);
        else this.focusDue.delete(first.id);
        if (index < cut.settled && first.identity === 'idle') wanted.add(first.id);
      });
      if (wanted.size > 0) {
        this.updatePages(id, (pages) => pages.map((p) => (wanted.has(p.id) ? { ...p, identity: 'pending' } : p)));
        s = this.session(id)!;
      }
    }
    if (!this.deps.online()) return;
    for (const page of s.pages) {
      if (this.identifying.size >= limits.identify) return;
      if (page.identity !== 'pending' || this.identifying.has(page.id) || this.rechecking.has(page.id)) continue;
      this.identify(id, page, s.paper?.region);
    }
  }

  private identify(id: string, page: PageRecord, region: IdentityRegion | undefined): void {
    this.identifying.add(page.id);
    const { source } = page;
    const withFocus = region && this.focusDue.has(page.id) ? region : undefined;
    const read = async (): Promise<IdentifyResult> => {
      const image = await this.deps.prepare(source);
      const focus = withFocus ? await this.deps.focusCrop(source, withFocus).catch(() => null) : null;
      return this.deps.server.identify({ assessmentId: id, image, ...(focus ? { focus } : {}) });
    };
    void read()
      .then(
        (result) => this.answered(id, page.id, source, { identity: 'done', result }),
        (error: unknown) => {
          // Offline, the page stays wanted and is read when the connection returns.
          if (!this.deps.online()) return;
          if (this.answered(id, page.id, source, { identity: 'failed', result: null }) && !this.identifyErrorShown) {
            this.identifyErrorShown = true;
            this.notice('error', messageWithFallback(error, text.identifyFailed));
          }
        },
      )
      .finally(() => {
        this.identifying.delete(page.id);
        this.pump();
      });
  }

  /** Applies a reading unless the page changed meanwhile; answers whether it was applied. */
  private answered(id: string, pageId: string, source: PageSource, answer: Pick<PageRecord, 'identity' | 'result'>): boolean {
    let applied = false;
    this.updatePages(id, (pages, s) =>
      withPage(pages, pageId, source, (p) => {
        applied = true;
        const index = pages.indexOf(p);
        const pin = s.paper !== null && p.start === undefined && paperStarts(pages, s.paper).has(index);
        return { ...p, ...answer, ...(pin ? { start: true } : {}) };
      }),
    );
    return applied;
  }

  private busyPage = (pageId: string) => this.busy.has(pageId) || this.rechecking.has(pageId) || this.inSending(pageId);

  private inSending(pageId: string): boolean {
    for (const sends of this.sending.values()) for (const send of sends.values()) if (send.pageIds.includes(pageId)) return true;
    return false;
  }

  private jobs(id: string, early: boolean): UploadJob[] {
    const s = this.session(id);
    const attachment = this.attachments.get(id);
    if (!s || !attachment) return [];
    const groups = this.groupsOf(id, s);
    return uploadJobs({
      assessmentId: id,
      session: s,
      groups,
      openKey: this.openKey(id, s, groups, early),
      rows: attachment.rows,
      busy: this.busyPage,
      early,
    });
  }

  private earlyUploadStep(id: string): void {
    if (!this.deps.online() || this.session(id)!.markAllPhase !== 'idle') return;
    for (const job of this.jobs(id, true)) {
      const hold = `upload:${id}:${job.studentId}`;
      if ((this.holds.get(hold) ?? -Infinity) > this.clock.now()) continue;
      void this.upload(id, job, hold);
    }
  }

  private hold(key: string): void {
    this.holds.set(key, this.clock.now() + holdMs);
    this.clock.setTimeout(() => this.pump(), holdMs);
  }

  private onHold(key: string): boolean {
    return (this.holds.get(key) ?? -Infinity) > this.clock.now();
  }

  private keepHold = (id: string, group: Group) => `keep:${id}:${group.pageIds[0]}`;

  private autoKeepStep(id: string): void {
    const s = this.session(id)!;
    if (!this.deps.online() || !this.deps.activeSchool() || !this.attachedThisRun.has(id) || s.markAllPhase !== 'idle') return;
    const groups = this.groupsOf(id, s);
    const open = this.openKey(id, s, groups, true);
    const byId = new Map(s.pages.map((p) => [p.id, p]));
    const candidates = groups.filter((g) => {
      if (g.identifying || g.key === open || (g.studentId && !g.paper?.duplicate)) return false;
      if (g.pageIds.length > keepChunk) return false;
      const first = byId.get(g.pageIds[0]!)!;
      if (first.identity !== 'done' || first.overrideStudentId || (first.result?.proposedMembers?.length ?? 0) >= 2) return false;
      return !this.onHold(this.keepHold(id, g)) && !g.pageIds.some(this.busyPage);
    });
    if (candidates.length === 0) return;
    void this.keep(id, candidates).then((outcome) => {
      if (outcome.failed > 0 && !this.keepErrorShown) {
        this.keepErrorShown = true;
        this.notice('error', text.keepRetrying(text.keepFailure(outcome.failed, outcome.message)));
      }
    });
  }

  // ---- uploads and keeps --------------------------------------------------------------

  /** With a hold key, a failure holds the pupil back from early uploads and a success lifts that. */
  private upload(id: string, job: UploadJob, hold?: string): Promise<Upload> {
    for (const p of job.pageIds) this.busy.add(p);
    this.uploadsInFlight.set(id, (this.uploadsInFlight.get(id) ?? 0) + 1);
    this.update(id, (s) => ({ ...s, markAllUploading: [...s.markAllUploading, job.studentId] }));
    const run = async (): Promise<Upload> => {
      const s = this.session(id)!;
      const pages = job.pageIds.flatMap((pid) => s.pages.filter((p) => p.id === pid));
      const images = await Promise.all(pages.map((p) => this.deps.prepare(p.source)));
      const send = await this.noteSending(id, await this.paperSend(id, job, pages));
      let submissionId = job.target;
      try {
        if (submissionId) await this.deps.server.addImages(submissionId, images);
        else {
          const owner = job.row.workGroupId ? { workGroupId: job.row.workGroupId } : { studentId: job.studentId };
          submissionId = await this.deps.server.create({ assessmentId: job.copy, ...owner, images, draft: true });
        }
      } catch (error) {
        this.sendFailed(id, send, error);
        throw error;
      }
      this.sendDone(id, send);
      this.markSent(id, job.studentId, submissionId, pages);
      return { ok: true, submissionId };
    };
    return run()
      .then(
        (done) => {
          if (hold) this.holds.delete(hold);
          return done;
        },
        (error: unknown): Upload => {
          // Set before the pump below runs, or it would try the pupil again at once.
          if (hold) this.hold(hold);
          return { ok: false, error };
        },
      )
      .finally(() => {
        for (const p of job.pageIds) this.busy.delete(p);
        this.uploadsInFlight.set(id, this.uploadsInFlight.get(id)! - 1);
        this.update(id, (s) => {
          const at = s.markAllUploading.indexOf(job.studentId);
          return at < 0 ? s : { ...s, markAllUploading: s.markAllUploading.filter((_, i) => i !== at) };
        });
        this.pump();
      });
  }

  /**
   * Pages that went to the server leave the stack. With a template the
   * current cuts are pinned first, so the papers that stay keep their pages.
   */
  private takeOut(pages: readonly PageRecord[], paper: PaperTemplate | null, gone: ReadonlySet<string>): PageRecord[] {
    let kept = [...pages];
    if (paper) {
      const starts = paperStarts(kept, paper);
      kept = kept.map((p, i) => (starts.has(i) && p.start === undefined ? { ...p, start: true } : p));
    }
    return kept.filter((p) => !gone.has(p.id));
  }

  private markSent(id: string, studentId: string, submissionId: string, pages: readonly PageRecord[]): void {
    const gone = new Set(pages.map((p) => p.id));
    this.update(id, (s) => {
      const remark = new Set(s.remark);
      remark.delete(studentId);
      const at = s.sent.findLastIndex((e) => e.studentId === studentId);
      const old = s.sent[at];
      const entry: SentEntry = {
        studentId,
        submissionId,
        urls: [...(old?.urls ?? []), ...pages.map((p) => p.url)],
        pageIds: [...(old?.pageIds ?? []), ...pages.map((p) => p.id)],
        draft: true,
      };
      const sent = at < 0 ? [...s.sent, entry] : s.sent.map((e, i) => (i === at ? entry : e));
      return { ...s, pages: this.takeOut(s.pages, s.paper, gone), remark, sent };
    });
  }

  /** Sends groups to the server as unassigned papers. */
  async keep(assessmentId: string, groups: readonly Group[]): Promise<KeepOutcome> {
    const outcome: KeepOutcome = { kept: 0, failed: 0, message: null };
    const results = await Promise.all(
      groups
        .filter((g) => !g.identifying && g.pageIds.length > 0)
        .map((g) => {
          const key = `${assessmentId}:${g.pageIds[0]}`;
          let running = this.keeps.get(key);
          if (!running) {
            running = this.keepOne(assessmentId, g, (message) => {
              outcome.message ??= message;
            }).finally(() => this.keeps.delete(key));
            this.keeps.set(key, running);
          }
          return running;
        }),
    );
    for (const ok of results) ok ? outcome.kept++ : outcome.failed++;
    return outcome;
  }

  private async keepOne(id: string, group: Group, failedWith: (message: string | null) => void): Promise<boolean> {
    const first = group.pageIds[0]!;
    for (const p of group.pageIds) this.busy.add(p);
    this.update(id, (s) => ({ ...s, keeping: [...s.keeping, first] }));
    try {
      for (let from = 0; from < group.pageIds.length; from += keepChunk) {
        const s = this.session(id)!;
        const chunk = new Set(group.pageIds.slice(from, from + keepChunk));
        const pages = s.pages.filter((p) => chunk.has(p.id));
        if (pages.length === 0) continue;
        const head = pages[0]!;
        const read = head.identity === 'done' ? head.result : null;
        const images = await Promise.all(pages.map((p) => this.deps.prepare(p.source)));
        const body = {
          assessmentId: id,
          images,
          readName: read?.extractedName.trim() || null,
          readCode: read?.extractedCode.trim() || null,
          suggestedStudentId: group.studentId ?? group.paper?.suggestedStudentId ?? head.result?.studentId ?? null,
        };
        const paper = await this.keepTurn(id, async () => {
          const send = await this.noteSending(id, await this.keepSend(id, pages));
          try {
            const kept = await this.deps.server.keepUnassigned(body);
            this.sendDone(id, send);
            return kept;
          } catch (error) {
            this.sendFailed(id, send, error);
            throw error;
          }
        });
        this.deps.cache.unassignedKept(paper);
        this.takeOutKept(id, pages);
      }
      this.holds.delete(this.keepHold(id, group));
      this.keepErrorShown = false;
      return true;
    } catch (error) {
      this.hold(this.keepHold(id, group));
      failedWith(messageWithFallback(error, '') || null);
      return false;
    } finally {
      for (const p of group.pageIds) this.busy.delete(p);
      this.update(id, (s) => ({ ...s, keeping: s.keeping.filter((k) => k !== first) }));
      this.deps.cache.rereadUnassigned(id);
      this.pump();
    }
  }

  private takeOutKept(id: string, pages: readonly PageRecord[]): void {
    for (const p of pages) if (isFile(p.source)) this.urls.revoke(p.url);
    const gone = new Set(pages.map((p) => p.id));
    this.updatePages(id, (all, session) => this.takeOut(all, session.paper, gone));
  }

  private keepTurn<T>(id: string, run: () => Promise<T>): Promise<T> {
    const turn = (this.keepTurns.get(id) ?? Promise.resolve()).then(run);
    this.keepTurns.set(id, turn.then(() => {}, () => {}));
    return turn;
  }

  // ---- sends that may have reached the server ----------------------------------------

  /** What an upload hands over and what the server held before; null when nothing survives a restart anyway. */
  private async paperSend(id: string, job: UploadJob, pages: readonly PageRecord[]): Promise<Sending | null> {
    if (!(await this.deps.db)) return null;
    const s = this.session(id)!;
    const known = [job.row.paper?.id, ...s.sent.filter((e) => e.studentId === job.studentId).map((e) => e.submissionId)];
    let imagesBefore = 0;
    if (job.target) imagesBefore = (await this.deps.server.papers(job.copy)).find((p) => p.id === job.target)?.images ?? 0;
    return {
      kind: 'paper',
      pageIds: pages.map((p) => p.id),
      studentId: job.studentId,
      workGroupId: job.row.workGroupId,
      copy: job.copy,
      target: job.target,
      known: known.filter((k): k is string => typeof k === 'string'),
      imagesBefore,
    };
  }

  private async keepSend(id: string, pages: readonly PageRecord[]): Promise<Sending | null> {
    if (!(await this.deps.db)) return null;
    const known = (await this.deps.server.unassigned(id)).map((p) => p.id);
    return { kind: 'keep', pageIds: pages.map((p) => p.id), known };
  }

  /** Writes the send down before it goes; the request waits for the disk. */
  private async noteSending(id: string, send: Sending | null): Promise<Sending | null> {
    if (!send) return null;
    const sends = this.sending.get(id) ?? new Map<string, Sending>();
    sends.set(send.pageIds[0]!, send);
    this.sending.set(id, sends);
    await this.writeNow(id);
    return send;
  }

  private forget(id: string, send: Sending): void {
    const first = send.pageIds[0]!;
    this.sending.get(id)?.delete(first);
    this.unsettled.delete(`${id}:${first}`);
  }

  /** The answer came: the change that follows (pages out of the stack) carries the send's end to disk. */
  private sendDone(id: string, send: Sending | null): void {
    if (send) this.forget(id, send);
  }

  /** A refusal took nothing; without an answer the server is asked before the pages may go again. */
  private sendFailed(id: string, send: Sending | null, error: unknown): void {
    if (!send) return;
    if (refused(error)) {
      this.forget(id, send);
      this.scheduleWrite(id);
    } else this.unsettled.add(`${id}:${send.pageIds[0]}`);
  }

  /**
   * Asks the server how each unsettled send ended: pages it took leave the
   * stack as sent or kept, the others are free to go again. A failed
   * question is asked again a minute later.
   */
  private async settleSends(): Promise<void> {
    if (this.settlingSends || !this.deps.online() || !this.deps.activeSchool() || this.clock.now() < this.settleAfter) return;
    this.settlingSends = true;
    try {
      for (const key of [...this.unsettled]) {
        const at = key.indexOf(':');
        const id = key.slice(0, at);
        const send = this.sending.get(id)?.get(key.slice(at + 1));
        if (!send) {
          this.unsettled.delete(key);
          continue;
        }
        await this.settle(id, send);
        this.forget(id, send);
        this.scheduleWrite(id);
      }
    } catch {
      this.settleAfter = this.clock.now() + holdMs;
      this.clock.setTimeout(() => this.pump(), holdMs);
    } finally {
      this.settlingSends = false;
      this.pump();
    }
  }

  private async settle(id: string, send: Sending): Promise<void> {
    const ids = new Set(send.pageIds);
    const pages = () => (this.session(id)?.pages ?? []).filter((p) => ids.has(p.id));
    if (send.kind === 'keep') {
      const kept = (await this.deps.server.unassigned(id)).find((p) => !send.known.includes(p.id) && p.images.length === send.pageIds.length);
      if (kept) {
        this.takeOutKept(id, pages());
        this.deps.cache.rereadUnassigned(id);
      }
      return;
    }
    const papers = await this.deps.server.papers(send.copy);
    const owns = (p: ServerPaper) => (send.workGroupId ? p.workGroupId === send.workGroupId : p.studentId === send.studentId);
    const took = send.target
      ? papers.find((p) => p.id === send.target && p.images >= send.imagesBefore + send.pageIds.length)
      : papers.find((p) => owns(p) && !send.known.includes(p.id));
    if (took && pages().length > 0) this.markSent(id, send.studentId, took.id, pages());
  }

  // ---- the Mark run ---------------------------------------------------------------------

  private setPhase(id: string, markAllPhase: ScanSession['markAllPhase']): void {
    this.update(id, (s) => (s.markAllPhase === markAllPhase ? s : { ...s, markAllPhase }));
  }

  private wait(ms: number): Promise<void> {
    return new Promise((resolve) => this.clock.setTimeout(resolve, ms));
  }

  /** The "Mark" button: uploads everything ready and starts marking. */
  async markSelected(assessmentId: string): Promise<void> {
    const id = assessmentId;
    if (this.session(id)?.markAllPhase !== 'idle') return;
    this.setPhase(id, 'uploading');
    const uploaded = new Set<string>();
    const started: string[] = [];
    let uploadsFailed = false;
    try {
      const until = this.clock.now() + markRunLimitMs;
      while (this.clock.now() < until) {
        if (!this.session(id)?.pages.length) break;
        const jobs = this.jobs(id, false);
        const outcomes = await Promise.all(jobs.map((job) => this.upload(id, job)));
        outcomes.forEach((outcome, i) => {
          if (outcome.ok) uploaded.add(outcome.submissionId);
          else {
            uploadsFailed = true;
            this.notice('error', text.uploadFailed(jobs[i]!.row.name, messageWithFallback(outcome.error, text.somethingWentWrong)));
          }
        });
        this.pump();
        const s = this.session(id);
        if (!s || (!this.uploadsInFlight.get(id) && !this.groupsOf(id, s).some((g) => g.identifying))) break;
        await this.wait(markRunPollMs);
      }
      await this.startAndKeep(id, uploaded, started, uploadsFailed);
    } finally {
      const copies = this.attachments.get(id)?.copies ?? [];
      this.deps.cache.rereadSubmissions([id, ...copies]);
      this.deps.cache.rereadLive([...new Set([...uploaded, ...started])]);
      this.setPhase(id, 'idle');
      this.pump();
    }
  }

  private async startAndKeep(id: string, uploaded: ReadonlySet<string>, started: string[], uploadsFailed: boolean): Promise<void> {
    let batchStarted = false;
    try {
      const s = this.session(id)!;
      const ids = [...new Set(s.sent.filter((e) => e.draft && !s.deselected.has(e.studentId)).map((e) => e.submissionId))];
      if (ids.length === 0) {
        // Each failed upload has said so already; "assign the unassigned papers" would send the teacher the wrong way.
        if (!uploadsFailed) this.notice('error', text.nothingToMark);
        return;
      }
      this.setPhase(id, 'starting');
      await this.deps.server.startBatch(ids);
      batchStarted = true;
      started.push(...ids);
      const startedIds = new Set(ids);
      this.update(id, (session) => ({
        ...session,
        sent: session.sent.map((e) => (e.draft && startedIds.has(e.submissionId) ? { ...e, draft: false } : e)),
      }));
      this.notice('success', text.markingStarted(ids.length));

      const now = this.session(id)!;
      const rows = this.rows(id);
      const left = this.groupsOf(id, now).filter((g) => unowned(g, rows));
      if (left.length === 0) return;
      this.setPhase(id, 'keeping');
      const outcome = await this.keep(id, left);
      if (outcome.kept > 0) this.notice('success', text.keptForLater(outcome.kept));
      if (outcome.failed > 0) this.notice('error', text.keepFailure(outcome.failed, outcome.message));
    } catch (error) {
      const drafts = uploaded.size > 0 && !batchStarted ? text.savedAsDrafts : '';
      this.notice('error', messageWithFallback(error, text.startFailed) + drafts);
    }
  }

  // ---- persistence -------------------------------------------------------------------------

  private scheduleWrite(id: string): void {
    if (!this.deps.db) return;
    this.clock.clearTimeout(this.writeTimers.get(id));
    this.writeTimers.set(
      id,
      this.clock.setTimeout(() => {
        this.writeTimers.delete(id);
        void this.write(id);
      }, writeDelayMs),
    );
  }

  private writeNow(id: string): Promise<void> {
    if (!this.deps.db) return Promise.resolve();
    this.clock.clearTimeout(this.writeTimers.get(id));
    this.writeTimers.delete(id);
    return this.write(id);
  }

  private async write(id: string): Promise<void> {
    // An older copy on disk must not overwrite what the restore has not read yet.
    if (!this.writesEnabled) return;
    const db = await this.deps.db;
    if (!db) return;
    const s = this.session(id);
    const files = new Map<string, Blob>();
    const replaced = new Set<string>();
    const before = this.written.get(id);
    for (const p of s?.pages ?? []) {
      if (!isFile(p.source)) continue;
      files.set(p.id, p.source);
      if (before?.has(p.id) && before.get(p.id) !== p.source) replaced.add(p.id);
    }
    const keep = s && (s.pages.length > 0 || s.sent.length > 0);
    try {
      const sending = [...(this.sending.get(id)?.values() ?? [])];
      await db.write({ assessmentId: id, record: keep ? storedRecord(id, s, this.clock.now(), sending) : null, files, replaced });
      this.written.set(id, files);
    } catch {
      // The session stays in memory; the next change writes it again.
    }
  }

  /** Reads the sessions saved by an earlier run; writing starts only after it. */
  async restore(): Promise<void> {
    const db = await this.deps.db;
    try {
      if (db) {
        for (const record of await db.readSessions()) {
          const id = record.assessmentId;
          if (record.savedAt < this.clock.now() - expiryMs) {
            await db.remove(id);
            continue;
          }
          const files = await db.readFiles(id);
          const current = this.session(id);
          if (current && (current.pages.length > 0 || current.sent.length > 0)) continue;
          this.adopt(id, record, files, current);
        }
      }
    } catch {
      // What could not be read stays on disk; this run works from memory.
    }
    this.writesEnabled = true;
    for (const id of this.ids()) this.scheduleWrite(id);
    this.pump();
    await this.uprightRecheck();
  }

  /**
   * Pages saved before the host could turn them (or whose turning failed)
   * go through it again; meanwhile they are neither read, fingerprinted,
   * uploaded nor pinned.
   */
  private async uprightRecheck(): Promise<void> {
    const upright = this.deps.upright;
    if (!upright) return;
    const due = this.ids().flatMap((id) =>
      this.session(id)!.pages.filter((p) => isFile(p.source) && (p.uprightCheck ?? 0) < 2).map((page) => ({ id, page })),
    );
    if (due.length === 0) return;
    for (const { page } of due) this.rechecking.add(page.id);
    const total = due.length;
    const show = (kind: 'loading' | 'success' | 'error', message: string) => this.deps.notices.show({ kind, message, slot: uprightSlot });
    show('loading', text.uprightChecking(total));
    let done = 0;
    let turned = 0;
    let failed = 0;
    let next = 0;
    const worker = async () => {
      while (next < due.length) {
        const { id, page } = due[next++]!;
        try {
          const file = await upright(page.source as Blob);
          if (file) turned++;
          this.updatePages(id, (pages, s) => withPage(pages, page.id, page.source, (p) => (file ? this.turned(p, file, s.paper !== null) : { ...p, uprightCheck: 2 })));
        } catch {
          failed++;
        } finally {
          this.rechecking.delete(page.id);
          done++;
          if (done % uprightProgressEvery === 0 && done < total) show('loading', text.uprightProgress(done, total));
          this.pump();
        }
      }
    };
    await Promise.all(Array.from({ length: limits.upright }, worker));
    if (failed > 0) show('error', text.uprightFailed(failed, turned));
    else show('success', text.uprightDone(total, turned));
  }

  private turned(page: PageRecord, file: Blob, hasTemplate: boolean): PageRecord {
    this.urls.revoke(page.url);
    const { fingerprint: _, ...rest } = page;
    const next: PageRecord = { ...rest, source: file, url: this.urls.create(file), uprightCheck: 2 };
    return page.overrideStudentId ? next : { ...next, identity: hasTemplate ? 'idle' : 'pending', result: null };
  }

  private adopt(id: string, record: StoredSession, files: ReadonlyMap<string, Blob>, current: ScanSession | undefined): void {
    let pages = record.pages.flatMap((stored): PageRecord[] => {
      const file = files.get(stored.id);
      const source = file ?? stored.url;
      if (!source) return [];
      const { url: _, fingerprint, ...rest } = stored;
      const page: PageRecord = { ...rest, source, url: file ? this.urls.create(file) : stored.url! };
      if (fingerprint !== undefined) page.fingerprint = fingerprint === null ? null : Float64Array.from(fingerprint);
      this.arrival.set(page.id, ++this.arrivals);
      return [page];
    });
    if (pages.some((p) => isFile(p.source))) pages = pages.filter((p) => isFile(p.source));
    const paper = current?.paper ?? this.attachments.get(id)?.paper;
    if (paper === undefined) this.templateUnknown.add(id);
    const session: ScanSession = {
      ...emptySession(),
      paper: paper ?? null,
      pages,
      remark: new Set(record.remark),
      deselected: new Set(record.deselected),
      sent: record.sent.map((e) => ({ studentId: e.studentId, submissionId: e.submissionId, pageIds: e.pageIds, urls: [], draft: e.draft === true })),
    };
    this.state.setState((state) => ({ sessions: { ...state.sessions, [id]: session } }));
    const present = new Set(pages.map((p) => p.id));
    const sends = (record.sending ?? []).filter((send) => send.pageIds.some((p) => present.has(p)));
    if (sends.length > 0) {
      this.sending.set(id, new Map(sends.map((send) => [send.pageIds[0]!, send])));
      for (const send of sends) this.unsettled.add(`${id}:${send.pageIds[0]}`);
    }
    this.written.set(id, files);
    if (pages.length > 0) this.restored.add(id);
    this.announceRestored(id);
  }
}

function toggled(set: ReadonlySet<string>, value: string): Set<string> {
  const next = new Set(set);
  if (!next.delete(value)) next.add(value);
  return next;
}

/** Changes one page when it still has the source an answer was computed from. */
function withPage(pages: PageRecord[], pageId: string, source: PageSource, change: (page: PageRecord) => PageRecord): PageRecord[] {
  const page = pages.find((p) => p.id === pageId);
  if (!page || page.source !== source) return pages;
  return pages.map((p) => (p === page ? change(p) : p));
}

export function storedRecord(assessmentId: string, s: ScanSession, savedAt: number, sending: readonly Sending[] = []): StoredSession {
  return {
    assessmentId,
    savedAt,
    pages: s.pages.map((p) => ({
      id: p.id,
      url: isFile(p.source) ? null : p.source,
      identity: p.identity,
      result: p.result,
      overrideStudentId: p.overrideStudentId,
      ...(p.fingerprint !== undefined ? { fingerprint: p.fingerprint } : {}),
      ...(p.start !== undefined ? { start: p.start } : {}),
      ...(p.uprightCheck !== undefined ? { uprightCheck: p.uprightCheck } : {}),
    })),
    remark: [...s.remark],
    deselected: [...s.deselected],
    sent: s.sent.map((e) => ({ studentId: e.studentId, submissionId: e.submissionId, pageIds: e.pageIds, ...(e.draft ? { draft: true as const } : {}) })),
    ...(sending.length > 0 ? { sending: [...sending] } : {}),
  };
}
