import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeSpooler, printer } from '../../native/testSpooler';
import { type PrintJobStore, createPrintJobStore } from '../jobStore';
import { PrintQueue } from './queue';
import { entry, sentToOffice, testServices } from './testJobs';

let jobs: PrintJobStore;
const store = () => jobs.getState();
const lines = (queue: PrintQueue) => queue.rows().map((r) => `${r.title} | ${r.line}`);
const queues: PrintQueue[] = [];

function setUp() {
  const spooler = new FakeSpooler();
  const services = testServices(spooler);
  store().setPrinters('Office', spooler.printers);
  const queue = new PrintQueue(jobs, services);
  queues.push(queue);
  return { spooler, services, queue };
}

beforeEach(() => {
  jobs = createPrintJobStore();
});
afterEach(() => {
  for (const queue of queues.splice(0)) queue.close();
});

describe('the panel’s jobs in the queue', () => {
  it('shows a print waiting on this computer for an offline printer as not printed, and as sent once the printer is back', () => {
    const { queue } = setUp();
    store().setPrinters('Office', [printer('Office', { offline: true })]);
    store().put(entry(1, { label: '2 pages', status: 'spooled', note: 'Office' }));
    expect(lines(queue)).toEqual(['#1 · 2 pages | Printer offline, not printed · Office']);
    store().setPrinters('Office', [printer('Office')]);
    expect(lines(queue)).toEqual(['#1 · 2 pages | Sent · Office']);
  });

  it('puts Print backs and Retry back in line for the panel, the backs first', () => {
    const { queue } = setUp();
    store().put(entry(1, { status: 'failed', note: "Couldn't print." }));
    store().put(entry(2, { status: 'spooled', side: 'fronts', spoolId: 5 }));
    store().put(entry(3, { status: 'flip', side: 'backs' }));
    queue.resend(1);
    queue.printBacks(3);
    expect(store().jobs.map((j) => [j.id, j.status, j.note])).toEqual([
      [3, 'queued', ''],
      [1, 'queued', 'Office'],
      [2, 'spooled', ''],
    ]);
  });
});

describe('following jobs in the queue', () => {
  it.each([
    ['leaves the queue as sent', false, '#1 · Job 1 | Sent · Office'],
    ['last seen cancelling (cancelled from the system queue) is dropped', true, null],
  ])('a job that %s', async (_, cancellingFirst, after) => {
    const { spooler, services, queue } = setUp();
    const { spoolId } = sentToOffice(jobs, spooler, services, 1);
    if (cancellingFirst) {
      spooler.job('Office', spoolId!)!.state = 'cancelling';
      services.tick();
      await vi.waitFor(() => expect(lines(queue)).toEqual(['#1 · Job 1 | Cancelling… · 1 page · Office']));
    }
    spooler.queues.set('Office', []);
    services.tick();
    await vi.waitFor(() => expect(lines(queue)).toEqual(after ? [after] : []));
  });

  it('never marks a job sent from a reading that began before it was found', async () => {
    const { spooler, services, queue } = setUp();
    await vi.waitFor(() => expect(queue.view().readings.get('Office')).toBeDefined());
    const release = spooler.holdRead();
    services.tick();
    const earlier = queue.view().readings.get('Office');
    sentToOffice(jobs, spooler, services, 1);
    release();
    await vi.waitFor(() => expect(queue.view().readings.get('Office')).not.toBe(earlier));
    expect(lines(queue)).toEqual(['#1 · Job 1 | Waiting for the printer · 1 page · Office']);
  });

  it("shows another user's job in the chosen printer's queue without buttons", async () => {
    const { spooler, services, queue } = setUp();
    spooler.queues.set('Office', [
      { id: 5, document: 'Staff rota', state: 'printing', problem: null, pages: 4, owner: 'mwangi' },
    ]);
    services.tick();
    await vi.waitFor(() => expect(lines(queue)).toEqual(['Staff rota | Printing… · 4 pages · From mwangi']));
    expect(queue.rows()[0]).toMatchObject({ close: null, restartable: false, cancellable: false });
  });

  it('shows the job on its way in only as the entry being sent', async () => {
    const { spooler, services, queue } = setUp();
    store().put(entry(1, { status: 'printing', document: 'Gradewise - Results' }));
    spooler.add('Office', { state: 'sending', document: 'Gradewise - Results' });
    services.tick();
    await vi.waitFor(() => expect(queue.view().readings.get('Office')?.jobs).toHaveLength(1));
    expect(lines(queue)).toEqual(['#1 · Job 1 | Sending to the printer…']);
  });
});

describe('cancelling and restarting', () => {
  function threeSent() {
    const setup = setUp();
    for (const id of [1, 2, 3])
      sentToOffice(jobs, setup.spooler, setup.services, id, { document: `Gradewise - ${id}` });
    return setup;
  }

  it('cancels three jobs of which the spooler refuses one, and keeps that one', async () => {
    const { spooler, queue } = threeSent();
    spooler.refused.add(store().jobs[1]!.spoolId!);
    await queue.cancel(queue.rows());
    expect(queue.view().error).toBe("1 job couldn't be cancelled. Try again, or cancel in Windows' print queue.");
    expect(lines(queue)).toEqual(['#2 · Job 2 | Waiting for the printer · 1 page · Office']);
    expect(store().jobs[0]!.cancelled).toBe(false);
  });

  it('keeps every job and says so when cancelling fails', async () => {
    const { spooler, queue } = threeSent();
    spooler.failing.add('cancel');
    await queue.cancel(queue.rows());
    expect(queue.view().error).toBe("Couldn't cancel. Try again.");
    expect(store().jobs.map((e) => [e.status, e.cancelled])).toEqual([
      ['spooled', false],
      ['spooled', false],
      ['spooled', false],
    ]);
  });

  it('clears sent and failed entries and cancels the jobs in the queue', async () => {
    const { spooler, services, queue } = setUp();
    spooler.queues.set('Office', [
      { id: 5, document: 'Old notes', state: 'waiting', problem: null, pages: 1, owner: null },
    ]);
    store().put(entry(1, { target: 'pdf', status: 'done', note: 'Saved Results.pdf' }));
    store().put(entry(2, { status: 'failed' }));
    sentToOffice(jobs, spooler, services, 3);
    services.tick();
    await vi.waitFor(() => expect(lines(queue)).toContain('Old notes | Waiting for the printer · 1 page'));
    await queue.clear();
    expect(spooler.queues.get('Office')).toEqual([]);
    services.tick();
    await vi.waitFor(() => expect(lines(queue)).toEqual([]));
  });

  it.each([
    ['refused', 'refused', "Couldn't print it again. Try again, or restart it in Windows' print queue."],
    ['failed', 'restart', "Couldn't print it again. Try again."],
    ['accepted', null, null],
  ] as const)('a restart that is %s', async (_, trouble, error) => {
    const { spooler, services, queue } = setUp();
    sentToOffice(jobs, spooler, services, 1);
    const row = queue.rows()[0]!;
    if (trouble === 'refused') spooler.refused.add(row.job!.id);
    if (trouble === 'restart') spooler.failing.add('restart');
    await queue.restart(row);
    expect(queue.view().error).toBe(error);
  });

  it('clears the last error on the next retry', async () => {
    const { spooler, queue } = setUp();
    store().put(entry(1, { status: 'failed' }));
    spooler.failing.add('cancel');
    await queue.cancel([
      {
        ...queue.rows()[0]!,
        cancellable: true,
        printer: 'Office',
        job: { id: 1, document: '', state: 'waiting', problem: null, pages: 0, owner: null },
      },
    ]);
    expect(queue.view().error).not.toBeNull();
    queue.resend(1);
    expect(queue.view().error).toBeNull();
  });
});
