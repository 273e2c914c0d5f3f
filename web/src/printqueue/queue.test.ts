import { describe, expect, it, vi } from 'vitest';
import type { SentPrintJob } from '../domain/printJobs';
import { PrintQueue } from './queue';
import { printer, sentJob } from './testJobs';
import { FakeSpooler, testServices } from './testSpooler';

const lines = (queue: PrintQueue) => queue.rows().map((r) => `${r.title} | ${r.line}`);
const settled = (queue: PrintQueue) => vi.waitFor(() => expect(queue.view().entries.some((e) => e.status === 'printing' || e.status === 'queued')).toBe(false));

function gate() {
  let open = () => {};
  const opened = new Promise<void>((resolve) => (open = resolve));
  return { open, place: () => opened.then(() => () => {}) };
}

function setUp(change: Parameters<typeof testServices>[1] = {}) {
  const spooler = new FakeSpooler();
  const services = testServices(spooler, change);
  const queue = new PrintQueue(services);
  queue.setPrinters('Office', spooler.printers);
  return { spooler, services, queue };
}

const marks = (pages: number, change: Partial<SentPrintJob> = {}) => sentJob({ content: { kind: 'marks', pages, students: 1 }, ...change });

describe('sending', () => {
  it('sends one entry at a time: the second waits, and the page title is the document name only while printing', async () => {
    const { spooler, queue } = setUp();
    const first = gate();
    queue.add([marks(2, { place: first.place, document: 'Gradewise - Marked Pages - Physics 1' })]);
    queue.add([marks(3, { document: 'Gradewise - Results - Physics 1', content: { kind: 'table' } })]);
    await vi.waitFor(() => expect(spooler.title).toBe('Gradewise - Marked Pages - Physics 1'));
    expect(lines(queue)).toEqual(['#2 · Results table | Waiting', '#1 · 2 pages | Sending to the printer…']);
    first.open();
    await settled(queue);
    expect(spooler.title).toBe('Gradewise');
    expect(spooler.queues.get('Office')!.map((j) => j.document)).toEqual([
      'Gradewise - Marked Pages - Physics 1',
      'Gradewise - Results - Physics 1',
    ]);
    expect(lines(queue)).toEqual([
      '#2 · Results table | Waiting for the printer · 1 page · Office',
      '#1 · 2 pages | Waiting for the printer · 1 page · Office',
    ]);
  });

  it('sends the settings as the print job', async () => {
    const { spooler, queue } = setUp();
    queue.add([marks(1, { copies: 2, blackInk: true, landscape: true, margins: [12, 12, 12, 12], title: 'Results — 7B' })]);
    await settled(queue);
    expect(spooler.printed).toEqual([
      { printer: 'Office', copies: 2, landscape: true, margins: [12, 12, 12, 12], grayscale: true, title: 'Results — 7B' },
    ]);
  });

  it('shows a print to an offline printer as not printed, and as sent once the printer is back', async () => {
    const { spooler, queue } = setUp();
    spooler.printers = [printer('Office', { offline: true })];
    queue.setPrinters('Office', spooler.printers);
    queue.add([marks(2)]);
    await settled(queue);
    expect(lines(queue)).toEqual(['#1 · 2 pages | Printer offline, not printed · Office']);
    queue.setPrinters('Office', [printer('Office')]);
    expect(lines(queue)).toEqual(['#1 · 2 pages | Sent · Office']);
  });

  it('shows a job it cannot find as sent rather than guessing', async () => {
    const { spooler, services, queue } = setUp();
    spooler.title = 'Gradewise';
    queue.add([marks(2, { document: '' })]);
    spooler.queues.set('Office', []);
    const readQueue = vi.spyOn(spooler, 'readQueue');
    // A spooler that names every job after the program.
    vi.spyOn(spooler, 'printPage').mockImplementation(async () => {
      spooler.queues.get('Office')!.push({ id: 7, document: 'Untitled', state: 'waiting', problem: null, pages: 1, owner: null });
    });
    await settled(queue);
    services.tick();
    await vi.waitFor(() =>
      expect(lines(queue)).toEqual(['Untitled | Waiting for the printer · 1 page', '#1 · 2 pages | Sent · Office']),
    );
    expect(readQueue.mock.calls.length).toBeGreaterThanOrEqual(5);
  });

  it('turns a failed print into a failed row, and Retry sends it again', async () => {
    const { spooler, queue } = setUp();
    spooler.failing.add('print');
    queue.add([marks(2)]);
    await vi.waitFor(() => expect(queue.view().entries[0]!.status).toBe('failed'));
    expect(lines(queue)).toEqual([
      "#1 · 2 pages | Failed · Couldn't print. Check the printer is on and connected, then try again.",
    ]);
    spooler.failing.clear();
    queue.resend(1);
    await settled(queue);
    expect(lines(queue)).toEqual(['#1 · 2 pages | Waiting for the printer · 1 page · Office']);
  });

  it('saves a PDF under its file name and drops it when the save dialog is cancelled', async () => {
    const { spooler, queue } = setUp();
    spooler.saveAnswers = ['/home/teacher/Documents/Results - 7B.pdf', null];
    queue.add([sentJob({ target: 'pdf', content: { kind: 'table' } })]);
    queue.add([sentJob({ target: 'pdf', content: { kind: 'insights' } })]);
    await settled(queue);
    expect(lines(queue)).toEqual(['#1 · PDF · Results table | Sent · Saved Results - 7B.pdf']);
  });

  it('prints through the page dialog outside the desktop shell, and never shows system dialog entries', async () => {
    const { spooler, services, queue } = setUp({ inShell: false, watchesQueues: false });
    queue.add([sentJob({ printer: null })]);
    queue.add([sentJob({ target: 'dialog' })]);
    await settled(queue);
    expect(services.printDialog).toHaveBeenCalledTimes(2);
    expect(spooler.printed).toEqual([]);
    expect(lines(queue)).toEqual(['#1 · 2 pages | Sent · Through the print dialog']);
    expect(queue.view().entries).toHaveLength(1);
  });
});

describe('manual duplex', () => {
  const duplex = (target: 'print' | 'pdf') => [
    marks(3, { target, duplex: { side: 'fronts', sheets: 2, pupilName: null }, fileName: 'Marked Pages - fronts.pdf' }),
    marks(3, { target, duplex: { side: 'backs', sheets: 1, pupilName: null }, fileName: 'Marked Pages - backs.pdf' }),
  ];

  it('holds the backs until Print backs', async () => {
    const { spooler, queue } = setUp();
    queue.add(duplex('print'));
    await settled(queue);
    expect(lines(queue)).toEqual([
      '#2 · Backs · 1 sheet | Flip the stack first',
      '#1 · Fronts · 2 sheets | Waiting for the printer · 1 page · Office',
    ]);
    expect(queue.rows()[0]!.printBacks).toBe('ready');
    queue.printBacks(2);
    await settled(queue);
    expect(spooler.queues.get('Office')).toHaveLength(2);
    expect(lines(queue)[0]).toBe('#2 · Backs · 1 sheet | Waiting for the printer · 1 page · Office');
  });

  it('sends the backs next, before a print that was waiting already', async () => {
    const { spooler, queue } = setUp();
    spooler.failing.add('print');
    queue.add([marks(1, { document: 'Gradewise - Sent again' })]);
    await vi.waitFor(() => expect(queue.view().entries[0]!.status).toBe('failed'));
    spooler.failing.clear();
    queue.add(duplex('print'));
    await settled(queue);
    const blocking = gate();
    queue.add([marks(1, { document: 'Gradewise - Blocking', place: blocking.place })]);
    await vi.waitFor(() => expect(spooler.title).toBe('Gradewise - Blocking'));
    queue.resend(1);
    queue.printBacks(3);
    blocking.open();
    await settled(queue);
    expect(spooler.queues.get('Office')!.map((j) => j.document).slice(1)).toEqual([
      'Gradewise - Blocking',
      duplex('print')[1]!.document,
      'Gradewise - Sent again',
    ]);
  });

  it('saves both sides of a PDF one after the other', async () => {
    const { queue } = setUp();
    queue.add(duplex('pdf'));
    await settled(queue);
    expect(lines(queue)).toEqual([
      '#2 · PDF · Backs · 1 sheet | Sent · Saved Marked Pages - backs.pdf',
      '#1 · PDF · Fronts · 2 sheets | Sent · Saved Marked Pages - fronts.pdf',
    ]);
  });
});

describe('following jobs in the queue', () => {
  it.each([
    ['leaves the queue as sent', false, '#1 · 2 pages | Sent · Office'],
    ['last seen cancelling (cancelled from the system queue) is dropped', true, null],
  ])('a job that %s', async (_, cancellingFirst, after) => {
    const { spooler, services, queue } = setUp();
    queue.add([marks(2)]);
    await settled(queue);
    const id = queue.view().entries[0]!.spoolId!;
    if (cancellingFirst) {
      spooler.job('Office', id)!.state = 'cancelling';
      services.tick();
      await vi.waitFor(() => expect(lines(queue)).toEqual(['#1 · 2 pages | Cancelling… · 1 page · Office']));
    }
    spooler.queues.set('Office', []);
    services.tick();
    await vi.waitFor(() => expect(lines(queue)).toEqual(after ? [after] : []));
  });

  it('never marks a job sent from a reading that began before it was found', async () => {
    const { spooler, services, queue } = setUp();
    const release = spooler.holdRead();
    services.tick();
    queue.add([marks(2)]);
    await settled(queue);
    const earlier = queue.view().readings.get('Office');
    release();
    await vi.waitFor(() => expect(queue.view().readings.get('Office')).not.toBe(earlier));
    expect(lines(queue)).toEqual(['#1 · 2 pages | Waiting for the printer · 1 page · Office']);
  });

  it("shows another user's job in the chosen printer's queue without buttons", async () => {
    const { spooler, services, queue } = setUp();
    spooler.queues.set('Office', [{ id: 5, document: 'Staff rota', state: 'printing', problem: null, pages: 4, owner: 'mwangi' }]);
    services.tick();
    await vi.waitFor(() => expect(lines(queue)).toEqual(['Staff rota | Printing… · 4 pages · From mwangi']));
    expect(queue.rows()[0]).toMatchObject({ close: null, restartable: false, cancellable: false });
  });
});

describe('cancelling and restarting', () => {
  async function threeSent() {
    const setup = setUp();
    for (const pages of [1, 2, 3]) setup.queue.add([marks(pages, { document: `Gradewise - ${pages}` })]);
    await settled(setup.queue);
    return setup;
  }

  it('cancels three jobs of which the spooler refuses one, and keeps that one', async () => {
    const { spooler, queue } = await threeSent();
    spooler.refused.add(queue.view().entries[1]!.spoolId!);
    await queue.cancel(queue.rows());
    expect(queue.view().error).toBe("1 job couldn't be cancelled. Try again, or cancel in Windows' print queue.");
    expect(lines(queue)).toEqual(['#2 · 2 pages | Waiting for the printer · 1 page · Office']);
    expect(queue.view().entries[0]!.cancelled).toBe(false);
  });

  it('keeps every job and says so when cancelling fails', async () => {
    const { spooler, queue } = await threeSent();
    spooler.failing.add('cancel');
    await queue.cancel(queue.rows());
    expect(queue.view().error).toBe("Couldn't cancel. Try again.");
    expect(queue.view().entries.map((e) => [e.status, e.cancelled])).toEqual([
      ['spooled', false],
      ['spooled', false],
      ['spooled', false],
    ]);
  });

  it('clears sent and failed entries and cancels the jobs in the queue', async () => {
    const { spooler, services, queue } = setUp();
    spooler.queues.set('Office', [{ id: 5, document: 'Old notes', state: 'waiting', problem: null, pages: 1, owner: null }]);
    spooler.saveAnswers = ['/tmp/Results.pdf'];
    queue.add([sentJob({ target: 'pdf' })]);
    queue.add([marks(2)]);
    await settled(queue);
    services.tick();
    await vi.waitFor(() => expect(lines(queue)).toContain('Old notes | Waiting for the printer · 1 page'));
    await queue.clear();
    expect(spooler.queues.get('Office')).toEqual([]);
    expect(lines(queue)).toEqual([]);
  });

  it.each([
    ['refused', 'refused', "Couldn't print it again. Try again, or restart it in Windows' print queue."],
    ['failed', 'restart', "Couldn't print it again. Try again."],
    ['accepted', null, null],
  ] as const)('a restart that is %s', async (_, trouble, error) => {
    const { spooler, queue } = setUp();
    queue.add([marks(2)]);
    await settled(queue);
    const row = queue.rows()[0]!;
    if (trouble === 'refused') spooler.refused.add(row.job!.id);
    if (trouble === 'restart') spooler.failing.add('restart');
    await queue.restart(row);
    expect(queue.view().error).toBe(error);
  });

  it('clears the last error on the next retry', async () => {
    const { spooler, queue } = setUp();
    spooler.failing.add('print');
    queue.add([marks(2)]);
    await vi.waitFor(() => expect(queue.view().entries[0]!.status).toBe('failed'));
    spooler.failing.add('cancel');
    await queue.cancel([{ ...queue.rows()[0]!, cancellable: true, printer: 'Office', job: { id: 1, document: '', state: 'waiting', problem: null, pages: 0, owner: null } }]);
    expect(queue.view().error).not.toBeNull();
    queue.resend(1);
    expect(queue.view().error).toBeNull();
  });
});
