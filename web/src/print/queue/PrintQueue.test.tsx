import { MantineProvider } from '@mantine/core';
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { attachBridge } from '../../native/bridge';
import { type PrintJobWire, printCommands } from '../../native/printing';
import { FakeSpooler } from '../../native/testSpooler';
import { PrintQueueSection } from './PrintQueue';
import { type PrintJobStore, createPrintJobStore } from '../jobStore';
import { PrintQueue } from './queue';
import { entry, sentToOffice, testServices } from './testJobs';

let jobs: PrintJobStore;
const store = () => jobs.getState();
let queue: PrintQueue | null = null;

beforeEach(() => {
  jobs = createPrintJobStore();
});
afterEach(() => {
  cleanup();
  queue?.close();
  attachBridge(undefined);
});

/** The host's bridge object over an in-memory spooler; the queue talks to it through the typed commands. */
function fakeBridge(spooler: FakeSpooler) {
  const invoke = vi.fn(async (command: string, args: Record<string, unknown> = {}) => {
    const printer = args.printer as string;
    const ids = args.ids as number[];
    switch (command) {
      case 'print_printers':
        return spooler.listPrinters();
      case 'print_jobs':
        return spooler.readQueue(printer);
      case 'print_cancel':
        return spooler.cancelJobs(printer, ids);
      case 'print_restart':
        return spooler.restartJobs(printer, ids);
      case 'print_page':
        return spooler.printPage(args.job as PrintJobWire).then(() => null);
      case 'print_pdf':
        return spooler.printPdf(args.job as PrintJobWire, args.fileName as string);
    }
    throw 'Unknown command.';
  });
  attachBridge({
    platform: 'linux',
    app: { name: 'Gradewise', version: '1.0.0' },
    invoke,
    Channel: class {},
    window: {},
  });
  return invoke;
}

function show() {
  const spooler = new FakeSpooler();
  const invoke = fakeBridge(spooler);
  const services = testServices(spooler, { commands: printCommands() });
  store().setPrinters('Office', spooler.printers);
  queue = new PrintQueue(jobs, services);
  render(
    <MantineProvider env="test">
      <PrintQueueSection queue={queue} />
    </MantineProvider>,
  );
  return { spooler, invoke, services, queue };
}

const row = (title: RegExp | string) => screen.getByRole('listitem', { name: title });

describe('PrintQueueSection', () => {
  it('is hidden while there are no rows', () => {
    show();
    expect(screen.queryByText('Print queue')).toBeNull();
  });

  it('follows a sent job and cancels it from its row', async () => {
    const { spooler, services, invoke } = show();
    sentToOffice(jobs, spooler, services, 1, { label: '2 pages' });
    await waitFor(() =>
      expect(within(row('#1 · 2 pages')).getByText('Waiting for the printer · 1 page · Office')).toBeTruthy(),
    );
    expect(screen.getByLabelText('1 in the print queue')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Cancel #1 · 2 pages' }));
    await waitFor(() => expect(screen.queryByRole('listitem')).toBeNull());
    expect(invoke).toHaveBeenCalledWith('print_cancel', { printer: 'Office', ids: [100] });
  });

  it("shows another user's job as from its owner, without buttons", async () => {
    const { spooler, services } = show();
    spooler.queues.set('Office', [
      { id: 5, document: '', state: 'waiting', problem: null, pages: 2, owner: 'j.mwangi' },
    ]);
    services.tick();
    const other = await waitFor(() => row('Untitled'));
    expect(within(other).getByText('Waiting for the printer · 2 pages · From j.mwangi')).toBeTruthy();
    expect(within(other).queryAllByRole('button')).toEqual([]);
    expect(screen.queryByRole('button', { name: 'Clear' })).toBeNull();
  });

  it('offers no restart on a job that is printing without trouble', async () => {
    const { spooler, services } = show();
    sentToOffice(jobs, spooler, services, 1, { label: 'Marked Papers' });
    spooler.job('Office', 100)!.state = 'printing';
    services.tick();
    await waitFor(() =>
      expect(within(row('#1 · Marked Papers')).getByText('Printing… · 1 page · Office')).toBeTruthy(),
    );
    expect(screen.queryByRole('button', { name: 'Retry #1 · Marked Papers' })).toBeNull();
    expect(screen.getByRole('button', { name: 'Cancel #1 · Marked Papers' })).toBeTruthy();
  });

  it('restarts a job held up by the printer after its confirmation', async () => {
    const { spooler, services, invoke } = show();
    sentToOffice(jobs, spooler, services, 1, { label: 'Results table' });
    spooler.job('Office', 100)!.problem = 'attention';
    services.tick();
    fireEvent.click(await screen.findByRole('button', { name: 'Retry #1 · Results table' }));
    expect(
      await screen.findByText(
        'Load paper or clear the jam first. Then Results table prints again from its first page, so take out any of its pages that already came out.',
      ),
    ).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Not yet' }));
    expect(invoke).not.toHaveBeenCalledWith('print_restart', expect.anything());
    fireEvent.click(screen.getByRole('button', { name: 'Retry #1 · Results table' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Print again' }));
    await waitFor(() => expect(invoke).toHaveBeenCalledWith('print_restart', { printer: 'Office', ids: [100] }));
  });

  it('shows the refused cancel above the rows', async () => {
    const { spooler, services } = show();
    sentToOffice(jobs, spooler, services, 1, { label: '2 pages' });
    await screen.findByRole('button', { name: 'Cancel #1 · 2 pages' });
    spooler.refused.add(100);
    fireEvent.click(screen.getByRole('button', { name: 'Clear' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Cancel job' }));
    expect((await screen.findByRole('alert')).textContent).toBe(
      "1 job couldn't be cancelled. Try again, or cancel in Windows' print queue.",
    );
    expect(row('#1 · 2 pages')).toBeTruthy();
  });

  it('waits with the backs until Print backs is pressed', async () => {
    const { spooler, services } = show();
    sentToOffice(jobs, spooler, services, 1, { label: 'Fronts · 2 sheets', side: 'fronts' });
    store().put(entry(2, { label: 'Backs · 1 sheet', side: 'backs', status: 'flip' }));
    await waitFor(() => expect(within(row('#2 · Backs · 1 sheet')).getByText('Flip the stack first')).toBeTruthy());
    fireEvent.click(within(row('#2 · Backs · 1 sheet')).getByRole('button', { name: 'Print backs' }));
    expect(store().jobs[0]).toMatchObject({ id: 2, status: 'queued' });
    expect(within(row('#2 · Backs · 1 sheet')).getByText('Waiting')).toBeTruthy();
  });

  it('removes a failed print from its row', async () => {
    show();
    store().put(
      entry(1, {
        label: '2 pages',
        status: 'failed',
        note: "Couldn't print. Check the printer is on and connected, then try again.",
      }),
    );
    fireEvent.click(await screen.findByRole('button', { name: 'Retry #1 · 2 pages' }));
    expect(store().jobs[0]!.status).toBe('queued');
    store().patch([1], () => ({ status: 'failed' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Remove #1 · 2 pages' }));
    expect(screen.queryByRole('listitem')).toBeNull();
    expect(store().jobs).toEqual([]);
  });
});
