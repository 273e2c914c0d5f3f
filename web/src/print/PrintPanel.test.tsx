import { MantineProvider } from '@mantine/core';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { type PrintJobStore, createPrintJobStore } from './jobStore';
import { testRow } from '../domain/testRows';
import type { Printer } from '../native/printing';
import { PrintPanel } from './PrintPanel';
import type { ClassPrintRequest, PaperPrintRequest, PrintRequest } from './request';
import type { MarksSheetProps } from './sheets';

const calls: { command: string; args: Record<string, unknown> }[] = [];
/** What `print_printers` answers; an error stands for a print system that cannot be reached. */
let printers: Printer[] | Error = [];

vi.mock('../native', async () => {
  const { printCommands } = await vi.importActual<typeof import('../native/printing')>('../native/printing');
  const invoke = async (command: string, args: Record<string, unknown>) => {
    calls.push({ command, args });
    if (command === 'print_printers') {
      if (printers instanceof Error) throw printers.message;
      return printers;
    }
    if (command === 'print_jobs') return [];
    return null;
  };
  return {
    platform: { inShell: true, windows: true, desktopMac: false, mobile: false },
    printCommands: () => printCommands(invoke as never),
  };
});

const printer = (name: string, p: Partial<Printer> = {}): Printer => ({
  name,
  default: false,
  offline: false,
  software: false,
  problem: null,
  jobs: 0,
  ...p,
});

function paperRequest(document: 'marks' | 'report', pages: number): PaperPrintRequest {
  const row = testRow({ first: 'Ann', last: 'Lee', status: 'graded', earned: 3 });
  const paper = {
    ...row.submission!,
    images: Array.from({ length: pages }, (_, i) => ({ id: `i${i}`, url: `blob:page-${i}`, order: i })),
    questions: [{ label: '1', pointsEarned: 3, pointsPossible: 5, marker: { page: 1, x: 0.5, y: 0.5 } }],
  };
  const own = { ...row, submission: paper };
  return { kind: 'paper', row: own, roster: [own], assessmentName: 'Physics', maxScore: 5, document };
}

/** Draws nothing but says which page it stands for. */
const Sheet = ({ page }: MarksSheetProps) => <div data-testid="sheet">{page ?? 'blank'}</div>;

function classRequest(document: 'marks' | 'report'): ClassPrintRequest {
  const rows = ['Ann', 'Ben'].map((first) => {
    const row = testRow({ first, last: 'Lee', status: 'graded', earned: 3 });
    return {
      ...row,
      submission: { ...row.submission!, images: [{ id: `i-${first}`, url: `blob:${first}`, order: 0 }], questions: [] },
    };
  });
  return { kind: 'class', rows, assessmentId: 'a', assessmentName: 'Physics', maxScore: 5, document };
}

/** The shown panel's jobs. */
let panelJobs: PrintJobStore;

function show(request: PrintRequest) {
  panelJobs = createPrintJobStore();
  render(
    <MantineProvider env="test">
      <PrintPanel request={request} sheet={Sheet} jobs={panelJobs} onClose={() => {}} />
    </MantineProvider>,
  );
}

beforeEach(() => {
  calls.length = 0;
  localStorage.clear();
  // Page images never load here; each one fails at once and counts as A4.
  vi.stubGlobal(
    'Image',
    class {
      onerror: (() => void) | null = null;
      set src(_url: string) {
        setTimeout(() => this.onerror?.());
      }
    },
  );
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const pressPrint = async (name: string) => {
  const button = await screen.findByRole('button', { name });
  await waitFor(() => expect((button as HTMLButtonElement).disabled).toBe(false));
  fireEvent.click(button);
};
const printCalls = () => calls.filter((c) => c.command === 'print_page');
// A print to a named printer is looked for in its queue for up to a second afterwards.
const afterTheLookup = { timeout: 10_000 };

// Whole dialogs render here, several times over; a loaded two-core machine needs the room.
describe('the print panel inside the desktop shell', { timeout: 60_000 }, () => {
  it('prints to the stored printer’s stand-in when it is offline, with the document’s page setup', async () => {
    printers = [
      printer('PDF', { software: true }),
      printer('Office', { offline: true, jobs: 2 }),
      printer('Hall', { default: true }),
    ];
    localStorage.setItem('gradewise.print.printer', 'Office');
    show(paperRequest('report', 1));
    await screen.findByText('Office is offline, so this prints to Hall.');
    expect(screen.getByRole('heading', { name: 'Result' })).toBeTruthy();

    await pressPrint('Print');
    await waitFor(() => expect(printCalls()).toHaveLength(1));
    expect(printCalls()[0]!.args).toEqual({
      job: {
        printer: 'Hall',
        copies: 1,
        landscape: false,
        margins: [14, 14, 16, 14],
        grayscale: false,
        title: 'Result — Ann Lee',
      },
      dialog: false,
    });
    await waitFor(
      () =>
        expect(panelJobs.getState().jobs).toMatchObject([
          { label: 'Result · Ann Lee', status: 'done', note: 'Hall', document: 'Gradewise - Result - Physics' },
        ]),
      afterTheLookup,
    );
  });

  it('sends the fronts of a manual-duplex print and holds the backs until the stack is flipped', async () => {
    printers = [printer('Hall', { default: true })];
    show(paperRequest('marks', 3));
    fireEvent.click(await screen.findByRole('checkbox', { name: 'Print in black ink' }));
    fireEvent.click(screen.getByRole('checkbox', { name: 'One-sided printer (manual duplex)' }));
    await screen.findByText(
      'Prints the 2 fronts first. Flip the printed stack without changing its order, put it back, then press "Print backs" in the queue.',
    );
    expect(screen.getAllByTestId('sheet').map((s) => s.textContent)).toEqual(['1', '3', '2']);

    await pressPrint('Print fronts');
    await waitFor(() => expect(printCalls()).toHaveLength(1));
    expect(printCalls()[0]!.args).toMatchObject({
      job: { grayscale: true, margins: [0, 0, 0, 0], title: 'Marked Pages — Ann Lee' },
    });
    await waitFor(
      () =>
        expect(panelJobs.getState().jobs.map((j) => [j.label, j.status])).toEqual([
          ['Fronts · 2 sheets · black ink', 'done'],
          ['Backs · 1 sheet · black ink', 'flip'],
        ]),
      afterTheLookup,
    );

    const backs = panelJobs.getState().jobs[1]!;
    act(() => panelJobs.getState().sendBacks(backs.id));
    await waitFor(() => expect(printCalls()).toHaveLength(2));
    await waitFor(
      () => expect(panelJobs.getState().jobs[0]!).toMatchObject({ id: backs.id, status: 'done' }),
      afterTheLookup,
    );
  });

  it('drops the offline note once the stored printer is back, keeping the printer chosen instead', async () => {
    printers = [printer('Office', { offline: true }), printer('Hall', { default: true })];
    localStorage.setItem('gradewise.print.printer', 'Office');
    show(paperRequest('report', 1));
    await screen.findByText('Office is offline, so this prints to Hall.');
    printers = [printer('Office'), printer('Hall', { default: true })];
    // Opening the printer menu reads the list again.
    fireEvent.click(screen.getByRole('button', { name: 'Printer' }));
    await waitFor(() => expect(screen.queryByText('Office is offline, so this prints to Hall.')).toBeNull());
    expect(screen.getByRole('button', { name: 'Printer' }).textContent).toContain('Hall');
  });

  it.each([
    ['marks', 'marks'],
    ['reports', 'report'],
  ] as const)('stores the tray order when the %s of several pupils are printed', async (_, document) => {
    printers = [printer('Hall', { default: true })];
    show(classRequest(document));
    await screen.findByRole('list', { name: 'Print order' });
    await pressPrint('Print');
    expect(JSON.parse(localStorage.getItem('gradewise.print.order.a') ?? 'null')).toEqual(['Ann-Lee', 'Ben-Lee']);
  });

  it.each<[string, Printer[] | Error, string]>([
    ['none is set up', [], 'No printers set up on this computer'],
    [
      'the print system cannot be reached',
      new Error('The print service is not running.'),
      "Couldn't reach this computer's printers.",
    ],
  ])('says there is no printer to print to when %s, and keeps PDF', async (_, answer, why) => {
    printers = answer;
    show(paperRequest('report', 1));
    await screen.findByText(why);
    expect(screen.getByText('There is no printer to print to. You can still save a PDF.')).toBeTruthy();
    expect(screen.queryByText('Looking for printers…')).toBeNull();
    expect((screen.getByRole('button', { name: 'Print' }) as HTMLButtonElement).disabled).toBe(true);
    await waitFor(() =>
      expect((screen.getByRole('button', { name: 'PDF' }) as HTMLButtonElement).disabled).toBe(false),
    );
  });
});

describe('the print panel in the compact layout', { timeout: 60_000 }, () => {
  beforeEach(() => vi.stubGlobal('innerWidth', 600));

  it('counts the picked pupils once while they are chosen and ordered', async () => {
    printers = [printer('Hall', { default: true })];
    show(classRequest('marks'));
    fireEvent.click(await screen.findByRole('button', { name: 'Choose and order' }));
    await screen.findByRole('list', { name: 'Print order' });
    expect(screen.getAllByText(/2 of 2/)).toHaveLength(1);
    expect(screen.getByRole('button', { name: 'Show the pages' })).toBeTruthy();
  });
});
