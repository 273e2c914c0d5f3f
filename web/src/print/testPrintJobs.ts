/** A print job as the panel puts it in the store, for tests: each case states only what it is about. */
import type { SentPrintJob } from './jobs';

export function testPrintJob(id: number, change: Partial<SentPrintJob> = {}): SentPrintJob {
  return {
    id,
    target: 'print',
    label: `Job ${id}`,
    document: 'Gradewise - Marked Pages - Physics 1',
    settings: {
      printer: 'Office',
      copies: 1,
      landscape: false,
      margins: [0, 0, 0, 0],
      grayscale: false,
      title: 'Marked Pages — Aline Uwase',
    },
    pages: 2,
    side: 'all',
    fileName: 'Marked Pages - Aline Uwase.pdf',
    status: 'queued',
    note: '',
    printer: 'Office',
    spoolId: null,
    spooledAt: null,
    seen: null,
    cancelled: false,
    ...change,
  };
}
