/**
 * Handing pages to the server: a pupil's paper uploaded as a draft (new, or
 * pages added to the pupil's paper), and groups nobody owns kept as
 * unassigned papers in chunks. Pages going up are marked busy for the
 * duration, every send passes through the send journal, and what the server
 * took leaves the stack.
 */
import { messageWithFallback } from '../api/errors';
import { paperStarts } from './edits';
import { type Group, type UploadJob, uploadJobs } from './grouping';
import type { PaperTemplate } from './paperTemplate';
import { type PageRecord, type SentEntry, isFile } from './session';
import type { SessionContext } from './sessionContext';
import { groupsOf, openKeyOf } from './sessionView';

/** Pages per keep request; auto-keep takes no group larger than this. */
export const keepChunk = 20;

export type Upload = { ok: true; submissionId: string } | { ok: false; error: unknown };

export interface KeepOutcome {
  kept: number;
  failed: number;
  /** The first failure's server message. */
  message: string | null;
}

/**
 * Pages that went to the server leave the stack. With a template the
 * current cuts are pinned first, so the papers that stay keep their pages;
 * the pins are soft, as pinning's are: the cuts of the stack still coming
 * are only tentative, and later pages may show them wrong.
 */
export function takeOut(
  pages: readonly PageRecord[],
  paper: PaperTemplate | null,
  gone: ReadonlySet<string>,
): PageRecord[] {
  let kept = [...pages];
  if (paper) {
    const starts = paperStarts(kept, paper);
    kept = kept.map((p, i) =>
      starts.has(i) && p.start === undefined ? { ...p, start: true, pinned: true as const } : p,
    );
  }
  return kept.filter((p) => !gone.has(p.id));
}

/** The session's upload jobs now; `early` adds the rules of uploads the teacher did not ask for. */
export function uploadJobsOf(ctx: SessionContext, id: string, early: boolean): UploadJob[] {
  const s = ctx.sessions.get(id);
  const attachment = ctx.attachment(id);
  if (!s || !attachment) return [];
  const inputs = ctx.inputs(id);
  const groups = groupsOf(s, inputs);
  return uploadJobs({
    assessmentId: id,
    session: s,
    groups,
    openKey: openKeyOf(s, groups, inputs, early),
    rows: attachment.rows,
    busy: ctx.work.busy,
    early,
  });
}

export const keepHold = (id: string, group: Group) => `keep:${id}:${group.pageIds[0]}`;

export class Uploads {
  private readonly keeps = new Map<string, Promise<boolean>>();
  /** Keeps of one session go up one chunk at a time, so a new unassigned paper on the server is that chunk's. */
  private readonly keepTurns = new Map<string, Promise<void>>();
  /** Auto-keep says once that it will try again, and again only after a keep has succeeded. */
  keepErrorShown = false;

  constructor(private readonly ctx: SessionContext) {}

  /** With a hold key, a failure holds the pupil back from early uploads and a success lifts that. */
  upload(id: string, job: UploadJob, hold?: string): Promise<Upload> {
    const { ctx } = this;
    ctx.work.goUp(job.pageIds);
    ctx.work.uploadStarted(id);
    ctx.sessions.update(id, (s) => ({ ...s, markAllUploading: [...s.markAllUploading, job.studentId] }));
    const run = async (): Promise<Upload> => {
      const s = ctx.sessions.get(id)!;
      const pages = job.pageIds.flatMap((pid) => s.pages.filter((p) => p.id === pid));
      const images = await Promise.all(pages.map((p) => ctx.deps.prepare(p.source)));
      const send = await ctx.journal.note(
        id,
        await ctx.journal.paperSend(job, pages, () => ctx.sessions.get(id)!.sent),
      );
      let submissionId = job.target;
      try {
        if (submissionId) await ctx.deps.server.addImages(submissionId, images);
        else {
          const owner = job.row.workGroupId ? { workGroupId: job.row.workGroupId } : { studentId: job.studentId };
          submissionId = await ctx.deps.server.create({ assessmentId: job.copy, ...owner, images, draft: true });
        }
      } catch (error) {
        ctx.journal.failed(id, send, error);
        throw error;
      }
      ctx.journal.done(id, send);
      this.markSent(id, job.studentId, submissionId, pages);
      return { ok: true, submissionId };
    };
    return run()
      .then(
        (done) => {
          if (hold) ctx.work.lift(hold);
          return done;
        },
        (error: unknown): Upload => {
          // Set before the pump below runs, or it would try the pupil again at once.
          if (hold) ctx.work.hold(hold);
          return { ok: false, error };
        },
      )
      .finally(() => {
        ctx.work.wentUp(job.pageIds);
        ctx.work.uploadEnded(id);
        ctx.sessions.update(id, (s) => {
          const at = s.markAllUploading.indexOf(job.studentId);
          return at < 0 ? s : { ...s, markAllUploading: s.markAllUploading.filter((_, i) => i !== at) };
        });
        ctx.pump();
      });
  }

  markSent(id: string, studentId: string, submissionId: string, pages: readonly PageRecord[]): void {
    const gone = new Set(pages.map((p) => p.id));
    this.ctx.sessions.update(id, (s) => {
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
        fingerprints: [...(old?.fingerprints ?? []), ...pages.map((p) => p.fingerprint)],
      };
      const sent = at < 0 ? [...s.sent, entry] : s.sent.map((e, i) => (i === at ? entry : e));
      return { ...s, pages: takeOut(s.pages, s.paper, gone), remark, sent };
    });
  }

  /** Sends groups to the server as unassigned papers; a keep already running for the same first page is joined. */
  async keep(id: string, groups: readonly Group[]): Promise<KeepOutcome> {
    const outcome: KeepOutcome = { kept: 0, failed: 0, message: null };
    const results = await Promise.all(
      groups
        .filter((g) => !g.identifying && g.pageIds.length > 0)
        .map((g) => {
          const key = `${id}:${g.pageIds[0]}`;
          let running = this.keeps.get(key);
          if (!running) {
            running = this.keepOne(id, g, (message) => {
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
    const { ctx } = this;
    const first = group.pageIds[0]!;
    ctx.work.goUp(group.pageIds);
    ctx.sessions.update(id, (s) => ({ ...s, keeping: [...s.keeping, first] }));
    try {
      for (let from = 0; from < group.pageIds.length; from += keepChunk) {
        const s = ctx.sessions.get(id)!;
        const chunk = new Set(group.pageIds.slice(from, from + keepChunk));
        const pages = s.pages.filter((p) => chunk.has(p.id));
        if (pages.length === 0) continue;
        const head = pages[0]!;
        const read = head.identity === 'done' ? head.result : null;
        const images = await Promise.all(pages.map((p) => ctx.deps.prepare(p.source)));
        const body = {
          assessmentId: id,
          images,
          readName: read?.extractedName.trim() || null,
          readCode: read?.extractedCode.trim() || null,
          suggestedStudentId: group.studentId ?? group.paper?.suggestedStudentId ?? head.result?.studentId ?? null,
        };
        const paper = await this.keepTurn(id, async () => {
          const send = await ctx.journal.note(id, await ctx.journal.keepSend(id, pages));
          try {
            const kept = await ctx.deps.server.keepUnassigned(body);
            ctx.journal.done(id, send);
            return kept;
          } catch (error) {
            ctx.journal.failed(id, send, error);
            throw error;
          }
        });
        ctx.deps.cache.unassignedKept(paper);
        this.takeOutKept(id, pages);
      }
      ctx.work.lift(keepHold(id, group));
      this.keepErrorShown = false;
      return true;
    } catch (error) {
      ctx.work.hold(keepHold(id, group));
      failedWith(messageWithFallback(error, '') || null);
      return false;
    } finally {
      ctx.work.wentUp(group.pageIds);
      ctx.sessions.update(id, (s) => ({ ...s, keeping: s.keeping.filter((k) => k !== first) }));
      ctx.deps.cache.rereadUnassigned(id);
      ctx.pump();
    }
  }

  takeOutKept(id: string, pages: readonly PageRecord[]): void {
    for (const p of pages) if (isFile(p.source)) this.ctx.urls.revoke(p.url);
    const gone = new Set(pages.map((p) => p.id));
    this.ctx.sessions.updatePages(id, (all, session) => takeOut(all, session.paper, gone));
  }

  private keepTurn<T>(id: string, run: () => Promise<T>): Promise<T> {
    const turn = (this.keepTurns.get(id) ?? Promise.resolve()).then(run);
    this.keepTurns.set(
      id,
      turn.then(
        () => {},
        () => {},
      ),
    );
    return turn;
  }
}
