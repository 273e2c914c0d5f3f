/**
 * The work in flight over all scan sessions, which never reaches the
 * screen: pages going up (uploaded or kept), pages in the upright re-check,
 * the fingerprints and name readings running under their limits, uploads
 * per session, and the holds that keep a failed pupil or group back for a
 * minute. One place answers "is this page busy?" for every step.
 */
import type { Clock } from './sessionContext';

/** A failed early upload or keep waits this long before it is tried again. */
export const holdMs = 60_000;
/** At most this many of each kind of work at a time, over all sessions. */
export const limits = { fingerprints: 2, identify: 4, upright: 3 } as const;

export type LimitedWork = 'fingerprints' | 'identify';

export class WorkInFlight {
  /** Pages being uploaded or kept: not uploaded twice, not kept twice, not edited. */
  private readonly goingUp = new Set<string>();
  /** Pages going through the host's uprighting again after the restore. */
  private readonly rechecking = new Set<string>();
  private readonly running: Record<LimitedWork, Set<string>> = { fingerprints: new Set(), identify: new Set() };
  private readonly uploads = new Map<string, number>();
  private readonly holds = new Map<string, number>();

  /**
   * @param journalHolds pages of a send whose outcome is not known yet
   * @param wake runs when a hold ends
   */
  constructor(
    private readonly clock: Clock,
    private readonly journalHolds: (pageId: string) => boolean,
    private readonly wake: () => void,
  ) {}

  goUp(pageIds: readonly string[]): void {
    for (const p of pageIds) this.goingUp.add(p);
  }

  wentUp(pageIds: readonly string[]): void {
    for (const p of pageIds) this.goingUp.delete(p);
  }

  /** The upload guard's question: a page of this paper is going up right now. */
  isGoingUp(pageId: string): boolean {
    return this.goingUp.has(pageId);
  }

  recheck(pageId: string): void {
    this.rechecking.add(pageId);
  }

  rechecked(pageId: string): void {
    this.rechecking.delete(pageId);
  }

  inRecheck(pageId: string): boolean {
    return this.rechecking.has(pageId);
  }

  /** Not to be uploaded or kept now: going up, in the re-check, or of a send not settled yet. */
  busy = (pageId: string): boolean =>
    this.goingUp.has(pageId) || this.rechecking.has(pageId) || this.journalHolds(pageId);

  hasRoom(kind: LimitedWork): boolean {
    return this.running[kind].size < limits[kind];
  }

  isRunning(kind: LimitedWork, pageId: string): boolean {
    return this.running[kind].has(pageId);
  }

  begin(kind: LimitedWork, pageId: string): void {
    this.running[kind].add(pageId);
  }

  end(kind: LimitedWork, pageId: string): void {
    this.running[kind].delete(pageId);
  }

  uploadStarted(id: string): void {
    this.uploads.set(id, (this.uploads.get(id) ?? 0) + 1);
  }

  uploadEnded(id: string): void {
    this.uploads.set(id, this.uploads.get(id)! - 1);
  }

  uploading(id: string): boolean {
    return (this.uploads.get(id) ?? 0) > 0;
  }

  /** Holds the key back for a minute, and runs the wake-up when the minute is over. */
  hold(key: string): void {
    this.holds.set(key, this.clock.now() + holdMs);
    this.clock.setTimeout(this.wake, holdMs);
  }

  lift(key: string): void {
    this.holds.delete(key);
  }

  onHold(key: string): boolean {
    return (this.holds.get(key) ?? -Infinity) > this.clock.now();
  }
}
