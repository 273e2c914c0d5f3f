/**
 * Pages joining a scan session: files or sample URLs appended at the end of
 * the stack, after the host has turned them upright where it does so. Page
 * batches of one session join strictly in arrival order; while a batch is
 * being turned the session counts as scanning, and a batch still turning
 * when the stack is cleared is dropped. Also keeps when each page arrived,
 * which decides the open group.
 */
import { type PageRecord, type PageSource, isFile } from './session';
import type { SessionContext } from './sessionContext';

export class PageIntake {
  /** When each page arrived; a larger number is a later page. */
  readonly arrival = new Map<string, number>();
  private arrivals = 0;
  private readonly preparing = new Map<string, number>();
  private readonly chains = new Map<string, Promise<void>>();
  /** Raised by clearing a stack, so a batch still being turned upright is dropped. */
  private readonly generations = new Map<string, number>();

  /**
   * @param newId the id of a new page
   * @param rearmIdentifyError new pages may fail to be read again, and should say so
   */
  constructor(
    private readonly ctx: SessionContext,
    private readonly newId: () => string,
    private readonly rearmIdentifyError: () => void,
  ) {}

  /** Batches of this session are still being turned upright. */
  isPreparing(id: string): boolean {
    return (this.preparing.get(id) ?? 0) > 0;
  }

  arrived(pageId: string): void {
    this.arrival.set(pageId, ++this.arrivals);
  }

  /** The stack is cleared: batches still being turned do not join it. */
  dropPreparing(id: string): void {
    this.generations.set(id, (this.generations.get(id) ?? 0) + 1);
  }

  /** Adds page images (files, or sample URLs) at the end of the stack. */
  add(assessmentId: string, items: readonly PageSource[]): Promise<void> {
    if (items.length === 0) return Promise.resolve();
    const upright = this.ctx.deps.upright;
    if (!upright) {
      this.append(
        assessmentId,
        items.map((source) => ({ source, upright: false })),
      );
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
        this.ctx.pump();
      });
    this.chains.set(assessmentId, chain);
    return chain;
  }

  private append(id: string, items: readonly { source: PageSource; upright: boolean }[]): void {
    const paper = this.ctx.sessions.get(id)?.paper ?? this.ctx.attachment(id)?.paper ?? null;
    const added = items.map(({ source, upright }): PageRecord => {
      const page: PageRecord = {
        id: this.newId(),
        source,
        url: isFile(source) ? this.ctx.urls.create(source) : source,
        identity: paper ? 'idle' : 'pending',
        result: null,
        overrideStudentId: null,
      };
      this.arrived(page.id);
      return upright ? { ...page, uprightCheck: 2 } : page;
    });
    this.rearmIdentifyError();
    this.ctx.sessions.update(id, (s) => {
      let pages = [...s.pages, ...added];
      // Real scans replace the sample pages.
      if (pages.some((p) => isFile(p.source))) pages = pages.filter((p) => isFile(p.source));
      // More pages mean the stack is not whole after all: its last paper may continue in them.
      return { ...s, paper: s.pages.length === 0 && !s.paper ? paper : s.paper, pages, complete: false };
    });
    // New pages exist nowhere else: they reach the disk at once, not after the usual wait.
    void this.ctx.writeNow(id);
  }
}
