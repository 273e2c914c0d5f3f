/**
 * The scan session store: the facade every screen and the app layer use for
 * the assessments' scan sessions. It holds the observable state
 * (sessionState.ts), answers each session's view (sessionView.ts), takes the
 * teacher's operations on a stack, and wires the parts that drive it: the
 * session pump and its steps (pump.ts), uploads and keeps (uploads.ts), the
 * send journal (sendJournal.ts), the Mark run (markRun.ts), the write-through
 * to IndexedDB (persistence.ts) and the upright re-check
 * (uprightRecheck.ts), all sharing the work in flight (workInFlight.ts).
 * Everything outside (server, fingerprints, image preparation, notices,
 * clock, storage) is injected.
 *
 * The client makes one store when its code loads and calls `restore` at
 * once; the pump also needs a `pump()` when a scan ends and when the client
 * comes back online, which the store cannot hear by itself.
 */
import type { StoreApi } from 'zustand/vanilla';
import type { Move } from './edits';
import { type Group, type SessionRow, unowned } from './grouping';
import { MarkRun, markRunLimitMs } from './markRun';
import type { PaperTemplate } from './paperTemplate';
import { PageIntake } from './pageIntake';
import { Persistence } from './persistence';
import { PumpSteps, pumpScheduler } from './pump';
import { SendJournal } from './sendJournal';
import { type PageSource, type ScanSession, emptySession, isFile } from './session';
import {
  type Attachment,
  type Clock,
  type NoticeTone,
  type ObjectUrls,
  type SessionContext,
  type SessionStoreDeps,
  browserUrls,
  systemClock,
} from './sessionContext';
import { type StoredSession, sessionFromRecord } from './sessionDb';
import { Sessions, type SessionsState } from './sessionState';
import * as text from './sessionTexts';
import { StackEdits } from './stackEdits';
import { type SessionView, type ViewInputs, groupsOf, viewCache } from './sessionView';
import { uprightRecheck } from './uprightRecheck';
import { type KeepOutcome, Uploads } from './uploads';
import { WorkInFlight } from './workInFlight';

// The types of the facade's operations, so a caller needs no other module.
export type { Attachment, Clock, ObjectUrls, SessionStoreDeps } from './sessionContext';
export type { SessionsState } from './sessionState';
export type { SessionView, Stage } from './sessionView';
export type { KeepOutcome } from './uploads';

export class SessionStore {
  private readonly clock: Clock;
  private readonly urls: ObjectUrls;
  private readonly sessions: Sessions;
  private readonly ctx: SessionContext;
  private readonly work: WorkInFlight;
  private readonly journal: SendJournal;
  private readonly uploads: Uploads;
  private readonly steps: PumpSteps;
  private readonly markRun: MarkRun;
  private readonly persistence: Persistence;
  private readonly intake: PageIntake;
  private readonly edits: StackEdits;
  private readonly views = viewCache();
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

  /** Runs the pump once the current task is done; calls in the meantime are one run. */
  readonly pump: () => void;

  constructor(private readonly deps: SessionStoreDeps) {
    this.clock = deps.clock ?? systemClock;
    this.urls = deps.urls ?? browserUrls;
    this.pump = pumpScheduler(() => this.steps.run());
    this.sessions = new Sessions((id, before, after) => this.changed(id, before, after));
    this.journal = new SendJournal({
      server: deps.server,
      clock: this.clock,
      persisted: async () => Boolean(await deps.db),
      online: () => deps.online(),
      activeSchool: () => deps.activeSchool(),
      pages: (id) => this.session(id)?.pages ?? [],
      writeNow: (id) => this.persistence.writeNow(id),
      scheduleWrite: (id) => this.persistence.scheduleWrite(id),
      sent: (id, studentId, submissionId, pages) => this.uploads.markSent(id, studentId, submissionId, pages),
      kept: (id, pages) => {
        this.uploads.takeOutKept(id, pages);
        deps.cache.rereadUnassigned(id);
      },
      pump: () => this.pump(),
    });
    this.work = new WorkInFlight(this.clock, this.journal.holds, () => this.pump());
    this.ctx = {
      deps,
      clock: this.clock,
      urls: this.urls,
      sessions: this.sessions,
      work: this.work,
      journal: this.journal,
      attachment: (id) => this.attachments.get(id),
      rows: (id) => this.rows(id),
      inputs: (id) => this.inputs(id),
      notice: (kind, message) => this.notice(kind, message),
      pump: () => this.pump(),
      scheduleWrite: (id) => this.persistence.scheduleWrite(id),
      writeNow: (id) => this.persistence.writeNow(id),
    };
    this.persistence = new Persistence(this.ctx);
    this.uploads = new Uploads(this.ctx);
    this.steps = new PumpSteps(this.ctx, this.uploads, (id) => this.attachedThisRun.has(id));
    this.markRun = new MarkRun(this.ctx, this.uploads);
    const rearm = () => this.steps.rearmIdentifyError();
    this.intake = new PageIntake(this.ctx, deps.newId ?? (() => crypto.randomUUID()), rearm);
    this.edits = new StackEdits(this.ctx, rearm);
  }

  /** The observable state, for subscribing with a selector. */
  get state(): StoreApi<SessionsState> {
    return this.sessions.state;
  }

  subscribe(listener: (state: SessionsState) => void): () => void {
    return this.sessions.state.subscribe(listener);
  }

  session(assessmentId: string): ScanSession | undefined {
    return this.sessions.get(assessmentId);
  }

  /**
   * Everything the screen shows about one session; undefined before its
   * first page. The same object comes back until something it shows changes,
   * so a screen may read it in a store selector.
   */
  view(assessmentId: string): SessionView | undefined {
    const s = this.session(assessmentId);
    return s ? this.views(assessmentId, s, this.inputs(assessmentId)) : undefined;
  }

  private rows(id: string): readonly SessionRow[] {
    return this.attachments.get(id)?.rows ?? [];
  }

  private inputs(id: string): ViewInputs {
    const s = this.session(id);
    return {
      rows: this.rows(id),
      scanning: this.deps.scanning(id),
      preparing: this.intake.isPreparing(id),
      uprightRecheck: s?.pages.some((p) => this.work.inRecheck(p.id)) ?? false,
      arrival: this.intake.arrival,
    };
  }

  private groupsOf(id: string, s: ScanSession): Group[] {
    return groupsOf(s, this.inputs(id));
  }

  /** Every change reaches disk 700 ms later and runs the pump; a new sent paper has the roster read again. */
  private changed(id: string, before: ScanSession, after: ScanSession): void {
    const attachment = this.attachments.get(id);
    if (after.sent.length !== before.sent.length && attachment)
      this.deps.cache.rereadSubmissions([id, ...attachment.copies]);
    this.persistence.scheduleWrite(id);
    this.pump();
  }

  private notice(kind: NoticeTone, message: string): void {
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
      else if (paper.status === 'waiting' || paper.status === 'grading' || this.seenAsDraft.has(paper.id))
        started.add(paper.id);
    }
    if (started.size === 0) return;
    for (const paperId of started) this.seenAsDraft.delete(paperId);
    this.sessions.update(id, (s) => ({
      ...s,
      sent: s.sent.map((e) => (e.draft && started.has(e.submissionId) ? { ...e, draft: false } : e)),
    }));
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
    this.sessions.update(id, (s) => {
      if (s.paper === paper) return s;
      const countChanged = known && (s.paper?.pageCount ?? null) !== (paper?.pageCount ?? null);
      const pages = s.pages.map((page) => {
        let next = page;
        if (countChanged && next.start === false) {
          const { start: _, pinned: __, ...rest } = next;
          next = rest;
        }
        if (!paper && next.identity === 'idle') next = { ...next, identity: 'pending' };
        return next;
      });
      return { ...s, paper, pages };
    });
  }

  // ---- the teacher's operations ------------------------------------------------------

  /** Adds page images (files, or sample URLs) at the end of the stack. */
  addFiles(assessmentId: string, items: readonly PageSource[]): Promise<void> {
    return this.intake.add(assessmentId, items);
  }

  removePage(assessmentId: string, pageId: string): void {
    this.edits.removePage(assessmentId, pageId);
  }

  movePage(assessmentId: string, move: Move): void {
    this.edits.movePage(assessmentId, move);
  }

  /** A new paper (with a template) or a new pupil (without) starts at this page. */
  startHere(assessmentId: string, pageId: string, studentId?: string): void {
    this.edits.startHere(assessmentId, pageId, studentId);
  }

  /** This page joins the paper before it. */
  joinPrevious(assessmentId: string, pageId: string): void {
    this.edits.joinPrevious(assessmentId, pageId);
  }

  /** Gives the group whose first page this is to a student, or takes the name away. */
  assign(assessmentId: string, pageId: string, studentId: string | null): void {
    this.edits.assign(assessmentId, pageId, studentId);
  }

  retryPage(assessmentId: string, pageId: string): void {
    this.edits.retryPage(assessmentId, pageId);
  }

  /** "This is right": the paper's cut becomes the teacher's own. */
  confirmCut(assessmentId: string, groupKey: string): void {
    this.edits.confirmCut(assessmentId, groupKey);
  }

  /** Of a paper scanned twice, keeps this group's copy and sets the other aside. */
  keepCopy(assessmentId: string, groupKey: string): void {
    this.edits.keepCopy(assessmentId, groupKey);
  }

  /** Sets aside a group that is a copy of a paper already sent. */
  setCopyAside(assessmentId: string, groupKey: string): void {
    this.edits.setCopyAside(assessmentId, groupKey);
  }

  /** The group and the one taken for its copy are different papers. */
  notACopy(assessmentId: string, groupKey: string): void {
    this.edits.notACopy(assessmentId, groupKey);
  }

  /** Brings a set-aside page (blank, or a copy) back into the stack. */
  bringBack(assessmentId: string, pageId: string): void {
    this.edits.bringBack(assessmentId, pageId);
  }

  /**
   * The teacher left the stack: it counts as whole, so its last paper goes
   * up (or to the unassigned papers) without waiting for another load.
   */
  leave(assessmentId: string): void {
    this.edits.declareComplete(assessmentId);
  }

  retryFailed(assessmentId: string): void {
    this.edits.retryFailed(assessmentId);
  }

  toggleRemark(assessmentId: string, studentId: string): void {
    this.edits.toggleRemark(assessmentId, studentId);
  }

  toggleSelect(assessmentId: string, studentId: string): void {
    this.edits.toggleSelect(assessmentId, studentId);
  }

  /** Forgets the sent papers whose marking has started. */
  clearSent(assessmentId: string): void {
    this.edits.clearSent(assessmentId);
  }

  /**
   * A paper whose marking was started elsewhere (an unassigned paper given to
   * a pupil) joins the sent list as started, so Results shows it.
   */
  recordStarted(assessmentId: string, paper: { studentId: string; submissionId: string; urls: string[] }): void {
    this.edits.recordStarted(assessmentId, paper);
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
    this.edits.declareComplete(assessmentId);
    await this.namesRead(assessmentId);
    const rows = this.rows(assessmentId);
    // Both copies of a paper scanned twice go to the unassigned papers too: clearing must lose neither.
    const outcome = await this.uploads.keep(
      assessmentId,
      this.groupsOf(assessmentId, this.session(assessmentId)!).filter((g) => unowned(g, rows) || g.paper?.twin),
    );
    if (outcome.failed > 0) return text.stackNotCleared(text.keepFailure(outcome.failed, outcome.message));
    this.clearStack(assessmentId);
    return null;
  }

  /**
   * Resolves once no paper of the session waits for its name, so that a
   * paper that was held open for another load is read (and goes up, or to
   * the unassigned papers) rather than dropped with the stack. Offline no
   * name is read, and after the Mark run's limit it stops waiting.
   */
  private namesRead(id: string): Promise<void> {
    const waiting = () => {
      const s = this.session(id);
      return s !== undefined && this.deps.online() && this.groupsOf(id, s).some((g) => g.identifying);
    };
    if (!waiting()) return Promise.resolve();
    return new Promise((resolve) => {
      const done = () => {
        unsubscribe();
        this.clock.clearTimeout(timer);
        resolve();
      };
      const unsubscribe = this.subscribe(() => {
        if (!waiting()) done();
      });
      const timer = this.clock.setTimeout(done, markRunLimitMs);
    });
  }

  /** Empties the stack; the sent list stays. */
  clearStack(assessmentId: string): void {
    this.intake.dropPreparing(assessmentId);
    this.sessions.update(assessmentId, (s) => {
      for (const p of s.pages) if (isFile(p.source)) this.urls.revoke(p.url);
      return { ...s, pages: [], remark: new Set(), deselected: new Set() };
    });
  }

  /** Sends groups to the server as unassigned papers. */
  keep(assessmentId: string, groups: readonly Group[]): Promise<KeepOutcome> {
    return this.uploads.keep(assessmentId, groups);
  }

  /** The "Mark" button: uploads everything ready and starts marking. */
  markSelected(assessmentId: string): Promise<void> {
    return this.markRun.run(assessmentId);
  }

  // ---- restoring ------------------------------------------------------------------

  /** Reads the sessions saved by an earlier run; writing starts only after it. */
  async restore(): Promise<void> {
    await this.persistence.restore((id, record, files) => this.adopt(id, record, files));
    this.pump();
    await uprightRecheck(this.ctx);
  }

  private adopt(id: string, record: StoredSession, files: ReadonlyMap<string, Blob>): void {
    const current = this.session(id);
    const restored = sessionFromRecord(record, files, (file) => this.urls.create(file));
    for (const page of restored.pages) this.intake.arrived(page.id);
    const paper = current?.paper ?? this.attachments.get(id)?.paper;
    if (paper === undefined) this.templateUnknown.add(id);
    // The teacher left this stack when the program closed: it is whole as it stands.
    this.sessions.put(id, { ...emptySession(), paper: paper ?? null, ...restored, complete: true });
    this.journal.restore(id, record.sending ?? [], new Set(restored.pages.map((p) => p.id)));
    if (restored.pages.length > 0) this.restored.add(id);
    this.announceRestored(id);
  }
}
