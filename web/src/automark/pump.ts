/**
 * The session pump: its four steps, run in this order over all sessions on
 * every run (fingerprints; settling and name reading; early uploads;
 * auto-keep), after a settling of the send journal when a send is unsettled.
 * `pumpScheduler` folds every call made during one task into one run.
 */
import { messageWithFallback } from '../api/errors';
import { paperStarts } from './edits';
import type { IdentityRegion } from './paperTemplate';
import type { IdentifyResult, PageRecord, PageSource } from './session';
import type { SessionContext } from './sessionContext';
import { withPage } from './sessionState';
import * as text from './sessionTexts';
import { cutOf, groupsOf, openKeyOf } from './sessionView';
import { type Uploads, keepChunk, keepHold, uploadJobsOf } from './uploads';

/** Runs `run` once the current task is done; calls in the meantime are one run. */
export function pumpScheduler(run: () => void): () => void {
  let queued = false;
  return () => {
    if (queued) return;
    queued = true;
    queueMicrotask(() => {
      queued = false;
      run();
    });
  };
}

/** A start flag written by the segmentation's pinning: soft, so a clearly better cut may lift it. */
const pinned = (page: PageRecord, start: boolean): PageRecord => ({ ...page, start, pinned: true });

function unpinned(page: PageRecord): PageRecord {
  const { start: _, pinned: __, ...rest } = page;
  return rest;
}

export class PumpSteps {
  /** First pages that go to the server with a crop of the name. */
  private readonly focusDue = new Set<string>();
  /** One identification error per run of failures; adding pages or asking to read failed ones re-arms it. */
  private identifyErrorShown = false;

  constructor(
    private readonly ctx: SessionContext,
    private readonly uploads: Uploads,
    /** Sessions attached during this run of the program: only they are kept automatically. */
    private readonly attachedThisRun: (id: string) => boolean,
  ) {}

  rearmIdentifyError(): void {
    this.identifyErrorShown = false;
  }

  run(): void {
    const { ctx } = this;
    if (ctx.journal.hasUnsettled()) void ctx.journal.settle();
    for (const id of ctx.sessions.ids()) this.fingerprints(id);
    for (const id of ctx.sessions.ids()) this.identification(id);
    for (const id of ctx.sessions.ids()) this.earlyUploads(id);
    for (const id of ctx.sessions.ids()) this.autoKeep(id);
  }

  private fingerprints(id: string): void {
    const { ctx } = this;
    const s = ctx.sessions.get(id)!;
    if (!s.paper?.template.some((t) => t != null)) return;
    for (const page of s.pages) {
      if (!ctx.work.hasRoom('fingerprints')) return;
      if (page.fingerprint !== undefined || ctx.work.isRunning('fingerprints', page.id) || ctx.work.inRecheck(page.id))
        continue;
      ctx.work.begin('fingerprints', page.id);
      const { source } = page;
      void ctx.deps
        .fingerprint(source)
        .catch(() => null)
        .then((measure) => {
          ctx.work.end('fingerprints', page.id);
          const found = measure ? { fingerprint: measure.fingerprint, ink: measure.ink } : { fingerprint: null };
          ctx.sessions.updatePages(id, (pages) => withPage(pages, page.id, source, (p) => ({ ...p, ...found })));
          ctx.pump();
        });
    }
  }

  /** Settling and pinning with a template, then a reading for every wanted page. */
  private identification(id: string): void {
    const { ctx } = this;
    let s = ctx.sessions.get(id)!;
    if (s.paper) {
      const cut = cutOf(s, ctx.inputs(id))!;
      if (cut.pins.length > 0 || cut.lifts.length > 0) {
        const pins = new Map(cut.pins.map((c) => [c.index, c.start]));
        const lifts = new Set(cut.lifts);
        ctx.sessions.updatePages(id, (pages) =>
          pages.map((p, i) => (pins.has(i) ? pinned(p, pins.get(i)!) : lifts.has(i) ? unpinned(p) : p)),
        );
        s = ctx.sessions.get(id)!;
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
        ctx.sessions.updatePages(id, (pages) =>
          pages.map((p) => (wanted.has(p.id) ? { ...p, identity: 'pending' } : p)),
        );
        s = ctx.sessions.get(id)!;
      }
    }
    if (!ctx.deps.online()) return;
    for (const page of s.pages) {
      if (!ctx.work.hasRoom('identify')) return;
      if (page.identity !== 'pending' || ctx.work.isRunning('identify', page.id) || ctx.work.inRecheck(page.id))
        continue;
      this.identify(id, page, s.paper?.region);
    }
  }

  private identify(id: string, page: PageRecord, region: IdentityRegion | undefined): void {
    const { ctx } = this;
    ctx.work.begin('identify', page.id);
    const { source } = page;
    const withFocus = region && this.focusDue.has(page.id) ? region : undefined;
    const read = async (): Promise<IdentifyResult> => {
      const image = await ctx.deps.prepare(source);
      const focus = withFocus ? await ctx.deps.focusCrop(source, withFocus).catch(() => null) : null;
      return ctx.deps.server.identify({ assessmentId: id, image, ...(focus ? { focus } : {}) });
    };
    void read()
      .then(
        (result) => this.answered(id, page.id, source, { identity: 'done', result }),
        (error: unknown) => {
          // Offline, the page stays wanted and is read when the connection returns.
          if (!ctx.deps.online()) return;
          if (this.answered(id, page.id, source, { identity: 'failed', result: null }) && !this.identifyErrorShown) {
            this.identifyErrorShown = true;
            ctx.notice('error', messageWithFallback(error, text.identifyFailed));
          }
        },
      )
      .finally(() => {
        ctx.work.end('identify', page.id);
        ctx.pump();
      });
  }

  /** Applies a reading unless the page changed meanwhile; answers whether it was applied. */
  private answered(
    id: string,
    pageId: string,
    source: PageSource,
    answer: Pick<PageRecord, 'identity' | 'result'>,
  ): boolean {
    let applied = false;
    this.ctx.sessions.updatePages(id, (pages, s) =>
      withPage(pages, pageId, source, (p) => {
        applied = true;
        const index = pages.indexOf(p);
        const pin = s.paper !== null && p.start === undefined && paperStarts(pages, s.paper).has(index);
        return pin ? pinned({ ...p, ...answer }, true) : { ...p, ...answer };
      }),
    );
    return applied;
  }

  private earlyUploads(id: string): void {
    const { ctx } = this;
    if (!ctx.deps.online() || ctx.sessions.get(id)!.markAllPhase !== 'idle') return;
    for (const job of uploadJobsOf(ctx, id, true)) {
      const hold = `upload:${id}:${job.studentId}`;
      if (ctx.work.onHold(hold)) continue;
      void this.uploads.upload(id, job, hold);
    }
  }

  private autoKeep(id: string): void {
    const { ctx } = this;
    const s = ctx.sessions.get(id)!;
    if (!ctx.deps.online() || !ctx.deps.activeSchool() || !this.attachedThisRun(id) || s.markAllPhase !== 'idle')
      return;
    const inputs = ctx.inputs(id);
    const groups = groupsOf(s, inputs);
    const open = openKeyOf(s, groups, inputs, true);
    const byId = new Map(s.pages.map((p) => [p.id, p]));
    const candidates = groups.filter((g) => {
      if (g.identifying || g.key === open || g.paper?.twin || (g.studentId && !g.paper?.duplicate)) return false;
      if (g.pageIds.length > keepChunk) return false;
      const first = byId.get(g.pageIds[0]!)!;
      if (first.identity !== 'done' || first.overrideStudentId || (first.result?.proposedMembers?.length ?? 0) >= 2)
        return false;
      return !ctx.work.onHold(keepHold(id, g)) && !g.pageIds.some(ctx.work.busy);
    });
    if (candidates.length === 0) return;
    void this.uploads.keep(id, candidates).then((outcome) => {
      if (outcome.failed > 0 && !this.uploads.keepErrorShown) {
        this.uploads.keepErrorShown = true;
        ctx.notice('error', text.keepRetrying(text.keepFailure(outcome.failed, outcome.message)));
      }
    });
  }
}
