/** Small builders of sent jobs, queue records, printers and entries for the print queue's tests. */
import type { SentPrintJob } from '../domain/printJobs';
import type { Printer, SpoolJob } from '../native/printing';
import type { Entry } from './rows';

export function sentJob(change: Partial<SentPrintJob> = {}): SentPrintJob {
  return {
    target: 'print',
    content: { kind: 'marks', pages: 2, students: 1 },
    duplex: null,
    document: 'Gradewise - Marked Pages - Physics 1',
    fileName: 'Marked Pages - Aline Uwase.pdf',
    printer: 'Office',
    copies: 1,
    blackInk: false,
    title: 'Marked Pages — Aline Uwase',
    landscape: false,
    margins: [0, 0, 0, 0],
    place: async () => () => {},
    sentAt: 0,
    ...change,
  };
}

export function spoolJob(id: number, change: Partial<SpoolJob> = {}): SpoolJob {
  return { id, document: 'Gradewise - Marked Pages - Physics 1', state: 'waiting', problem: null, pages: 0, owner: null, ...change };
}

export function printer(name: string, change: Partial<Printer> = {}): Printer {
  return { name, default: false, offline: false, software: false, problem: null, jobs: 0, ...change };
}

export function entry(id: number, change: Partial<Entry> = {}): Entry {
  return {
    id,
    job: sentJob(),
    label: `Job ${id}`,
    status: 'queued',
    note: '',
    printer: 'Office',
    spoolId: null,
    spooledAt: null,
    seen: null,
    cancelled: false,
    frontsId: null,
    ...change,
  };
}
