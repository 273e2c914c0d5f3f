/**
 * The send journal: the crash safety of handing pages to the server. Every
 * upload or kept chunk is written down as "sending" before its request goes
 * out; a send that ends without an answer (or was cut off by a crash and
 * comes back with the restore) is unsettled, its pages are held like pages
 * going up, and the server is asked how it ended before anything is sent
 * again: pages it took leave the stack as sent or kept, the others are free
 * to go once more. A refusal took nothing and is simply forgotten.
 */
import { BrightfoldApiError } from '../api/errors';
import type { UploadJob } from './grouping';
import type { PageRecord, SentEntry } from './session';
import type { Clock } from './sessionContext';
import type { Sending } from './sessionDb';
import type { ServerPaper, SessionServer } from './sessionServer';
import { holdMs } from './workInFlight';

export interface JournalDeps {
  server: Pick<SessionServer, 'papers' | 'unassigned'>;
  clock: Clock;
  /** False when nothing survives a restart anyway, so there is nothing to write down. */
  persisted(): Promise<boolean>;
  online(): boolean;
  activeSchool(): string | null;
  /** The session's pages now. */
  pages(id: string): readonly PageRecord[];
  /** Puts the journal's change on disk before the request goes. */
  writeNow(id: string): Promise<void>;
  scheduleWrite(id: string): void;
  /** The server took an upload: its pages leave the stack as sent. */
  sent(id: string, studentId: string, submissionId: string, pages: readonly PageRecord[]): void;
  /** The server took a keep: its pages leave the stack. */
  kept(id: string, pages: readonly PageRecord[]): void;
  pump(): void;
}

/** The server answered a send with a refusal, so it took nothing; any other failure may have reached it. */
const refused = (error: unknown) => error instanceof BrightfoldApiError && error.status > 0;

export class SendJournal {
  /** Per session, the sends that may have reached the server without the stack knowing, by their first page. */
  private readonly sending = new Map<string, Map<string, Sending>>();
  /** Sends whose outcome is unknown (restored, or cut off without an answer): `<session>:<first page>`. */
  private readonly unsettled = new Set<string>();
  private settling = false;
  private settleAfter = -Infinity;

  constructor(private readonly deps: JournalDeps) {}

  /**
   * What an upload hands over and what the server held before; null when
   * nothing survives a restart anyway. `sent` is read once the disk is known.
   */
  async paperSend(
    job: UploadJob,
    pages: readonly PageRecord[],
    sent: () => readonly SentEntry[],
  ): Promise<Sending | null> {
    if (!(await this.deps.persisted())) return null;
    const known = [
      job.row.paper?.id,
      ...sent()
        .filter((e) => e.studentId === job.studentId)
        .map((e) => e.submissionId),
    ];
    let imagesBefore = 0;
    if (job.target)
      imagesBefore = (await this.deps.server.papers(job.copy)).find((p) => p.id === job.target)?.images ?? 0;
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

  async keepSend(id: string, pages: readonly PageRecord[]): Promise<Sending | null> {
    if (!(await this.deps.persisted())) return null;
    const known = (await this.deps.server.unassigned(id)).map((p) => p.id);
    return { kind: 'keep', pageIds: pages.map((p) => p.id), known };
  }

  /** Writes the send down before it goes; the request waits for the disk. */
  async note(id: string, send: Sending | null): Promise<Sending | null> {
    if (!send) return null;
    const sends = this.sending.get(id) ?? new Map<string, Sending>();
    sends.set(send.pageIds[0]!, send);
    this.sending.set(id, sends);
    await this.deps.writeNow(id);
    return send;
  }

  /** The answer came: the change that follows (pages out of the stack) carries the send's end to disk. */
  done(id: string, send: Sending | null): void {
    if (send) this.forget(id, send);
  }

  /** A refusal took nothing; without an answer the server is asked before the pages may go again. */
  failed(id: string, send: Sending | null, error: unknown): void {
    if (!send) return;
    if (refused(error)) {
      this.forget(id, send);
      this.deps.scheduleWrite(id);
    } else this.unsettled.add(`${id}:${send.pageIds[0]}`);
  }

  /** The page belongs to a send still written down: it may not go again yet. */
  holds = (pageId: string): boolean => {
    for (const sends of this.sending.values())
      for (const send of sends.values()) if (send.pageIds.includes(pageId)) return true;
    return false;
  };

  /** The session's sends, for its record on disk. */
  entries(id: string): Sending[] {
    return [...(this.sending.get(id)?.values() ?? [])];
  }

  /** Sends read back from disk: those with pages still in the stack are unsettled until the server is asked. */
  restore(id: string, sends: readonly Sending[], present: ReadonlySet<string>): void {
    const live = sends.filter((send) => send.pageIds.some((p) => present.has(p)));
    if (live.length === 0) return;
    this.sending.set(id, new Map(live.map((send) => [send.pageIds[0]!, send])));
    for (const send of live) this.unsettled.add(`${id}:${send.pageIds[0]}`);
  }

  hasUnsettled(): boolean {
    return this.unsettled.size > 0;
  }

  /**
   * Asks the server how each unsettled send ended. A failed question is
   * asked again a minute later.
   */
  async settle(): Promise<void> {
    if (this.settling || !this.deps.online() || !this.deps.activeSchool() || this.deps.clock.now() < this.settleAfter)
      return;
    this.settling = true;
    try {
      for (const key of [...this.unsettled]) {
        const at = key.indexOf(':');
        const id = key.slice(0, at);
        const send = this.sending.get(id)?.get(key.slice(at + 1));
        if (!send) {
          this.unsettled.delete(key);
          continue;
        }
        await this.settleOne(id, send);
        this.forget(id, send);
        this.deps.scheduleWrite(id);
      }
    } catch {
      this.settleAfter = this.deps.clock.now() + holdMs;
      this.deps.clock.setTimeout(() => this.deps.pump(), holdMs);
    } finally {
      this.settling = false;
      this.deps.pump();
    }
  }

  private async settleOne(id: string, send: Sending): Promise<void> {
    const ids = new Set(send.pageIds);
    const pages = () => this.deps.pages(id).filter((p) => ids.has(p.id));
    if (send.kind === 'keep') {
      const kept = (await this.deps.server.unassigned(id)).find(
        (p) => !send.known.includes(p.id) && p.images.length === send.pageIds.length,
      );
      if (kept) this.deps.kept(id, pages());
      return;
    }
    const papers = await this.deps.server.papers(send.copy);
    const owns = (p: ServerPaper) =>
      send.workGroupId ? p.workGroupId === send.workGroupId : p.studentId === send.studentId;
    const took = send.target
      ? papers.find((p) => p.id === send.target && p.images >= send.imagesBefore + send.pageIds.length)
      : papers.find((p) => owns(p) && !send.known.includes(p.id));
    if (took && pages().length > 0) this.deps.sent(id, send.studentId, took.id, pages());
  }

  private forget(id: string, send: Sending): void {
    const first = send.pageIds[0]!;
    this.sending.get(id)?.delete(first);
    this.unsettled.delete(`${id}:${first}`);
  }
}
