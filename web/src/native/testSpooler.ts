/**
 * An in-memory spooler behind the print commands, for tests: a print lands in
 * the named printer's queue under the page title of the moment, unless the
 * printer is offline (then it waits on this computer).
 */
import type { PrintCommands, PrintJobWire, Printer, SpoolJob } from './printing';

export function spoolJob(id: number, change: Partial<SpoolJob> = {}): SpoolJob {
  return {
    id,
    document: 'Gradewise - Marked Pages - Physics 1',
    state: 'waiting',
    problem: null,
    pages: 0,
    owner: null,
    ...change,
  };
}

export function printer(name: string, change: Partial<Printer> = {}): Printer {
  return { name, default: false, offline: false, software: false, problem: null, jobs: 0, ...change };
}

export class FakeSpooler implements PrintCommands {
  queues = new Map<string, SpoolJob[]>([['Office', []]]);
  printers: Printer[] = [printer('Office')];
  /** The page title the spooler names a printed job after. */
  title: () => string = () => document.title;
  refused = new Set<number>();
  failing = new Set<'print' | 'cancel' | 'restart'>();
  saveAnswers: (string | null)[] = [];
  printed: PrintJobWire[] = [];
  private nextId = 100;
  private held: Promise<void> | null = null;

  /** The next read of a queue is taken at once but answers only once the answer is called. */
  holdRead(): () => void {
    let release = () => {};
    this.held = new Promise((resolve) => (release = resolve));
    return () => release();
  }

  async listPrinters() {
    return this.printers.map((p) => ({ ...p }));
  }

  async readQueue(name: string) {
    const jobs = (this.queues.get(name) ?? []).map((j) => ({ ...j }));
    const held = this.held;
    this.held = null;
    if (held) await held;
    return jobs;
  }

  async cancelJobs(name: string, ids: readonly number[]) {
    if (this.failing.has('cancel')) throw new Error('spooler down');
    return this.takeOut(name, ids);
  }

  async restartJobs(name: string, ids: readonly number[]) {
    if (this.failing.has('restart')) throw new Error('spooler down');
    return ids.filter((id) => this.refused.has(id) || !this.job(name, id));
  }

  async printPage(job: PrintJobWire) {
    if (this.failing.has('print')) throw new Error('no such printer');
    this.printed.push(job);
    const target = this.printers.find((p) => p.name === job.printer);
    if (!target || target.offline) return;
    this.queues.get(target.name)?.push(spoolJob(this.nextId++, { document: this.title(), pages: 1 }));
  }

  async printPdf(job: PrintJobWire, fileName: string) {
    this.printed.push(job);
    const answer = this.saveAnswers.shift();
    return answer === undefined ? `/home/teacher/${fileName}` : answer;
  }

  /** Puts a job of the current user in a printer's queue, as an earlier print would have. */
  add(name: string, change: Partial<SpoolJob> = {}): SpoolJob {
    const job = spoolJob(this.nextId++, { pages: 1, ...change });
    this.queues.get(name)?.push(job);
    return { ...job };
  }

  job(name: string, id: number): SpoolJob | undefined {
    return this.queues.get(name)?.find((j) => j.id === id);
  }

  private takeOut(name: string, ids: readonly number[]): number[] {
    const refused = ids.filter((id) => this.refused.has(id));
    this.queues.set(
      name,
      (this.queues.get(name) ?? []).filter((j) => !ids.includes(j.id) || this.refused.has(j.id)),
    );
    return refused;
  }
}
