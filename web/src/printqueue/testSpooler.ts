/**
 * An in-memory spooler behind the print queue's commands, for its tests: a
 * print lands in the named printer's queue under the page title of the
 * moment, unless the printer is offline (then it waits on this computer).
 */
import { vi } from 'vitest';
import type { Printer, PrintJobWire, SpoolJob } from '../native/printing';
import type { PrintCommands, QueueServices } from './queue';
import { printer } from './testJobs';

export class FakeSpooler implements PrintCommands {
  queues = new Map<string, SpoolJob[]>([['Office', []]]);
  printers: Printer[] = [printer('Office')];
  title = 'Gradewise';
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
    const refused = ids.filter((id) => this.refused.has(id));
    this.queues.set(name, (this.queues.get(name) ?? []).filter((j) => !ids.includes(j.id) || this.refused.has(j.id)));
    return refused;
  }

  async restartJobs(name: string, ids: readonly number[]) {
    if (this.failing.has('restart')) throw new Error('spooler down');
    const refused = ids.filter((id) => this.refused.has(id));
    this.queues.set(name, (this.queues.get(name) ?? []).filter((j) => !ids.includes(j.id) || this.refused.has(j.id)));
    return refused;
  }

  async printPage(job: PrintJobWire) {
    if (this.failing.has('print')) throw new Error('no such printer');
    this.printed.push(job);
    const target = this.printers.find((p) => p.name === job.printer);
    if (!target || target.offline) return;
    const id = this.nextId++;
    this.queues.get(target.name)?.push({ id, document: this.title, state: 'waiting', problem: null, pages: 1, owner: null });
  }

  async printPdf(job: PrintJobWire, fileName: string) {
    this.printed.push(job);
    const answer = this.saveAnswers.shift();
    return answer === undefined ? `/home/teacher/${fileName}` : answer;
  }

  job(name: string, id: number): SpoolJob | undefined {
    return this.queues.get(name)?.find((j) => j.id === id);
  }
}

export interface TestServices extends QueueServices {
  /** Runs the watch timer once. */
  tick(): void;
}

export function testServices(spooler: FakeSpooler, change: Partial<QueueServices> = {}): TestServices {
  let clock = 0;
  const ticks = new Set<() => void>();
  return {
    commands: spooler,
    inShell: true,
    watchesQueues: true,
    now: () => ++clock,
    sleep: async () => {},
    every: (_ms, tick) => {
      ticks.add(tick);
      return () => ticks.delete(tick);
    },
    printDialog: vi.fn(),
    title: { get: () => spooler.title, set: (title) => (spooler.title = title) },
    onHandingOver: vi.fn(),
    tick: () => {
      for (const tick of ticks) tick();
    },
    ...change,
  };
}
