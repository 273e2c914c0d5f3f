/**
 * The Mark run (the "Mark" button): upload everything ready, waiting while
 * uploads and name readings are under way, start marking of every draft in
 * one request, then keep what nobody owns as unassigned papers.
 */
import { messageWithFallback } from '../api/errors';
import { unowned } from './grouping';
import type { ScanSession } from './session';
import type { SessionContext } from './sessionContext';
import * as text from './sessionTexts';
import { groupsOf } from './sessionView';
import { type Uploads, uploadJobsOf } from './uploads';

/** The Mark run gives up waiting for uploads and name reading after this long. */
export const markRunLimitMs = 600_000;
/** How often the Mark run looks again while uploads or readings are under way. */
export const markRunPollMs = 500;

export class MarkRun {
  constructor(
    private readonly ctx: SessionContext,
    private readonly uploads: Uploads,
  ) {}

  /** Does nothing unless the session's Mark phase is idle. */
  async run(id: string): Promise<void> {
    const { ctx } = this;
    if (ctx.sessions.get(id)?.markAllPhase !== 'idle') return;
    // Pressing Mark says the stack is whole: its last paper is complete.
    ctx.sessions.update(id, (s) => (s.complete ? s : { ...s, complete: true }));
    this.setPhase(id, 'uploading');
    const uploaded = new Set<string>();
    const started: string[] = [];
    let uploadsFailed = false;
    try {
      const until = ctx.clock.now() + markRunLimitMs;
      while (ctx.clock.now() < until) {
        if (!ctx.sessions.get(id)?.pages.length) break;
        const jobs = uploadJobsOf(ctx, id, false);
        const outcomes = await Promise.all(jobs.map((job) => this.uploads.upload(id, job)));
        outcomes.forEach((outcome, i) => {
          if (outcome.ok) uploaded.add(outcome.submissionId);
          else {
            uploadsFailed = true;
            ctx.notice(
              'error',
              text.uploadFailed(jobs[i]!.row.name, messageWithFallback(outcome.error, text.somethingWentWrong)),
            );
          }
        });
        ctx.pump();
        const s = ctx.sessions.get(id);
        if (!s || (!ctx.work.uploading(id) && !groupsOf(s, ctx.inputs(id)).some((g) => g.identifying))) break;
        await this.wait(markRunPollMs);
      }
      await this.startAndKeep(id, uploaded, started, uploadsFailed);
    } finally {
      const copies = ctx.attachment(id)?.copies ?? [];
      ctx.deps.cache.rereadSubmissions([id, ...copies]);
      ctx.deps.cache.rereadLive([...new Set([...uploaded, ...started])]);
      this.setPhase(id, 'idle');
      ctx.pump();
    }
  }

  private setPhase(id: string, markAllPhase: ScanSession['markAllPhase']): void {
    this.ctx.sessions.update(id, (s) => (s.markAllPhase === markAllPhase ? s : { ...s, markAllPhase }));
  }

  private wait(ms: number): Promise<void> {
    return new Promise((resolve) => this.ctx.clock.setTimeout(resolve, ms));
  }

  private async startAndKeep(
    id: string,
    uploaded: ReadonlySet<string>,
    started: string[],
    uploadsFailed: boolean,
  ): Promise<void> {
    const { ctx } = this;
    let batchStarted = false;
    try {
      const s = ctx.sessions.get(id)!;
      const ids = [
        ...new Set(s.sent.filter((e) => e.draft && !s.deselected.has(e.studentId)).map((e) => e.submissionId)),
      ];
      if (ids.length === 0) {
        // Each failed upload has said so already; "assign the unassigned papers" would send the teacher the wrong way.
        if (!uploadsFailed) ctx.notice('error', text.nothingToMark);
        return;
      }
      this.setPhase(id, 'starting');
      await ctx.deps.server.startBatch(ids);
      batchStarted = true;
      started.push(...ids);
      const startedIds = new Set(ids);
      ctx.sessions.update(id, (session) => ({
        ...session,
        sent: session.sent.map((e) => (e.draft && startedIds.has(e.submissionId) ? { ...e, draft: false } : e)),
      }));
      ctx.notice('success', text.markingStarted(ids.length));

      const now = ctx.sessions.get(id)!;
      const rows = ctx.rows(id);
      const left = groupsOf(now, ctx.inputs(id)).filter((g) => unowned(g, rows));
      if (left.length === 0) return;
      this.setPhase(id, 'keeping');
      const outcome = await this.uploads.keep(id, left);
      if (outcome.kept > 0) ctx.notice('success', text.keptForLater(outcome.kept));
      if (outcome.failed > 0) ctx.notice('error', text.keepFailure(outcome.failed, outcome.message));
    } catch (error) {
      const drafts = uploaded.size > 0 && !batchStarted ? text.savedAsDrafts : '';
      ctx.notice('error', messageWithFallback(error, text.startFailed) + drafts);
    }
  }
}
