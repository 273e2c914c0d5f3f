import { getDocument } from 'pdfjs-dist/legacy/build/pdf.mjs';
import type { Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, beforeEach, expect, it, vi } from 'vitest';
import {
  type Browser,
  type DemoServer,
  closeChromium,
  launchBrowser,
  openClassAssessment,
  openLakeside,
  signIn,
  startDemoServer,
} from './harness';

let server: DemoServer;
let browser: Browser;
// Each test signs in and opens an assessment, which takes a while on a loaded machine.
vi.setConfig({ testTimeout: 120_000 });
const wait = { timeout: 20_000 };

beforeAll(async () => {
  server = await startDemoServer({ paceMs: 100 });
});
afterAll(async () => {
  await closeChromium();
  await server?.stop();
});
beforeEach(async () => {
  browser = await launchBrowser();
  // Outside the desktop shell the panel prints through the browser's dialog;
  // what the dialog would print is recorded instead of opening it.
  await browser.page.addInitScript(() => {
    const w = window as unknown as { printed: unknown[] };
    w.printed = [];
    window.print = () => {
      const root = document.getElementById('print-root');
      w.printed.push({
        title: document.title,
        sheets: root?.querySelectorAll('svg').length ?? 0,
        marks: root?.querySelectorAll('svg [aria-label^="Question"]').length ?? 0,
        pageRule: root?.querySelector('style')?.textContent ?? '',
        tableRows: root?.querySelectorAll('tbody tr').length ?? 0,
        headers: [...(root?.querySelectorAll('table') ?? [])].map((t) =>
          [...t.querySelectorAll('thead th')].map((th) => th.textContent),
        ),
        html: root?.innerHTML ?? '',
      });
    };
  });
});
afterEach(async () => {
  await browser?.close();
});

interface Printed {
  title: string;
  sheets: number;
  marks: number;
  pageRule: string;
  tableRows: number;
  /** Each printed table's header row: one table per printed page. */
  headers: string[][];
  /** What the print root held, with its page rule. */
  html: string;
}

/**
 * Lays out what a job printed as the browser prints it, on A4 pages, with
 * `shiftMm` of space above it (as if the content before it ran longer), and
 * gives back each page's text lines.
 */
async function printedPages(page: Page, html: string, shiftMm: number): Promise<string[][]> {
  await page.evaluate(
    ([html, shift]) => {
      const root = document.createElement('div');
      root.id = 'print-root';
      root.innerHTML = `<div style="height:${shift}mm"></div>${html}`;
      document.body.replaceChildren(root);
    },
    [html, shiftMm] as const,
  );
  const pdf = await page.pdf({ preferCSSPageSize: true, printBackground: true });
  const doc = await getDocument({ data: new Uint8Array(pdf), useSystemFonts: true }).promise;
  const pages: string[][] = [];
  for (let n = 1; n <= doc.numPages; n++) {
    const content = await (await doc.getPage(n)).getTextContent();
    // Lines by where they stand on the sheet, top first: positioned parts are drawn after the rest.
    const rows = new Map<number, { x: number; text: string }[]>();
    for (const item of content.items) {
      if (!('str' in item) || !item.str.trim()) continue;
      const y = Math.round(item.transform[5]);
      rows.set(y, [...(rows.get(y) ?? []), { x: item.transform[4], text: item.str }]);
    }
    pages.push(
      [...rows]
        .sort(([a], [b]) => b - a)
        .map(([, parts]) =>
          parts
            .sort((p, q) => p.x - q.x)
            .map((p) => p.text)
            .join(' ')
            .replace(/\s+/g, ' ')
            .trim(),
        ),
    );
  }
  await doc.destroy();
  return pages;
}

const printed = (page: Page) => page.evaluate(() => (window as unknown as { printed: Printed[] }).printed);

/**
 * The page as the desktop shell sees it: the injected bridge object answers
 * the print commands for one office printer with an empty queue.
 */
async function asInTheShell(page: Page) {
  await page.addInitScript(() => {
    const office = { name: 'Office', default: true, offline: false, software: false, problem: null, jobs: 0 };
    const answers: Record<string, unknown> = { print_printers: [office], print_jobs: [] };
    (window as unknown as { __GRADEWISE__: unknown }).__GRADEWISE__ = {
      platform: 'linux',
      app: { name: 'Gradewise', version: '9.9.9' },
      invoke: (command: string) =>
        command in answers ? Promise.resolve(answers[command]) : Promise.reject(`Unknown command ${command}.`),
      Channel: class {
        id = 1;
        onmessage = () => {};
      },
      // Every window operation succeeds, and the window is never maximized.
      window: Object.fromEntries(
        [
          'startDragging',
          'minimize',
          'toggleMaximize',
          'unmaximize',
          'close',
          'setSize',
          'center',
          'setResizable',
          'setMaximizable',
          'isMaximized',
        ].map((op) => [op, () => Promise.resolve(false)]),
      ),
    };
  });
}

async function openPhysics(page: Page) {
  await signIn(page, server.origin);
  await openLakeside(page);
  await openClassAssessment(page, /^S6 PCB A/, 'Physics Paper 1');
}

async function openPanel(page: Page, item: 'Print Results…' | 'Print Papers…') {
  await page.getByRole('button', { name: 'Print', exact: true }).first().click();
  await page.getByRole('menuitem', { name: item }).click();
  return page.getByRole('dialog');
}

it('prints the marks of the class through the system dialog, only the marks on A4 sheets', async () => {
  const { page } = browser;
  await openPhysics(page);
  const panel = await openPanel(page, 'Print Papers…');
  await panel.getByRole('heading', { name: 'Marked Papers' }).waitFor();
  await panel.getByText('The printer and copies are chosen in the print dialog.').waitFor();
  const order = panel.getByRole('list', { name: 'Print order' }).getByRole('listitem');
  await expect.poll(() => order.count(), wait).toBe(2);
  await panel.getByText('20/20 pages').waitFor();
  // Every page image is measured before the sheets show.
  const sheets = panel.locator('svg[aria-label^="Marks of page"]');
  await sheets.nth(19).waitFor();
  expect(await sheets.count()).toBe(20);

  await panel.getByRole('button', { name: 'Print', exact: true }).click();
  await expect.poll(async () => (await printed(page)).length, wait).toBe(1);
  const [job] = await printed(page);
  expect(job!.title).toBe('Gradewise - Marked Papers - Physics Paper 1');
  expect(job!.sheets).toBe(20);
  expect(job!.marks).toBeGreaterThan(0);
  expect(job!.pageRule).toContain('size: A4 portrait');
  expect(job!.pageRule).toContain('margin: 0mm 0mm 0mm 0mm');
  // The title comes back and the print root is emptied once the job is handed over.
  await expect.poll(() => page.title(), wait).not.toContain('Marked Papers');
  expect(await page.locator('#print-root svg').count()).toBe(0);
});

it('prints a page range and keeps the tray order for the assessment', async () => {
  const { page } = browser;
  await openPhysics(page);
  let panel = await openPanel(page, 'Print Papers…');
  const names = () =>
    panel
      .getByRole('list', { name: 'Print order' })
      .getByRole('listitem')
      .evaluateAll((items) => items.map((i) => i.getAttribute('aria-label')));
  await expect.poll(names, wait).toEqual(['Eric Habimana', 'Aline Uwase']);
  await panel.getByRole('button', { name: 'Move Eric Habimana (arrow keys)' }).press('ArrowDown');
  await expect.poll(names, wait).toEqual(['Aline Uwase', 'Eric Habimana']);

  await panel.getByText('Pages', { exact: true }).click();
  await panel.getByLabel('Pages to print').fill('3-1, 12, x');
  await panel.getByText('6/20 pages').waitFor();
  await panel.getByRole('button', { name: 'Print', exact: true }).click();
  await expect.poll(async () => (await printed(page)).map((p) => p.sheets), wait).toEqual([6]);

  await panel.getByRole('button', { name: 'Close' }).click();
  await panel.waitFor({ state: 'detached' });
  panel = await openPanel(page, 'Print Papers…');
  await expect.poll(names, wait).toEqual(['Aline Uwase', 'Eric Habimana']);

  await panel.getByRole('button', { name: 'By name' }).click();
  await expect.poll(names, wait).toEqual(['Eric Habimana', 'Aline Uwase']);
  expect(
    await page.evaluate(() => Object.keys(localStorage).filter((k) => k.startsWith('gradewise.print.order.'))),
  ).toEqual([]);
});

it('shows why nothing would print', async () => {
  const { page } = browser;
  await openPhysics(page);
  const panel = await openPanel(page, 'Print Papers…');
  const print = panel.getByRole('button', { name: 'Print', exact: true });

  await panel.getByText('Pages', { exact: true }).click();
  await panel.getByText('No pages match “…”.').waitFor();
  await panel.getByLabel('Pages to print').fill('11-40');
  await panel.getByText('No pages match “11-40”.').waitFor();
  expect(await print.isDisabled()).toBe(true);
  await panel.getByText('All pages', { exact: true }).click();

  await panel.getByRole('button', { name: 'Clear' }).click();
  await panel.getByText('Tick the students to print.').first().waitFor();
  await panel.getByText('Tick the students to print below.').waitFor();
  expect(await print.isDisabled()).toBe(true);
  await panel.getByRole('checkbox', { name: /Aline Uwase/ }).check();
  await panel.getByText('Marked Pages').waitFor();
  await panel.getByText('10/10 pages').waitFor();
  expect(await print.isDisabled()).toBe(false);
});

it('prints the results table in landscape with its header row', async () => {
  const { page } = browser;
  await openPhysics(page);
  const panel = await openPanel(page, 'Print Results…');
  await panel.getByRole('heading', { name: 'Results' }).waitFor();
  const rows = await panel.getByRole('table').locator('tbody tr').count();
  // The preview shows the printed pages, one table with its header row on each.
  const pages = await panel.getByRole('table').count();
  expect(rows).toBeGreaterThan(2);
  await panel.getByRole('button', { name: 'Print', exact: true }).click();
  await expect.poll(async () => (await printed(page)).length, wait).toBe(1);
  const [job] = await printed(page);
  expect(job!.title).toBe('Gradewise - Results - Physics Paper 1');
  expect(job!.pageRule).toContain('size: A4 landscape');
  expect(job!.pageRule).toContain('margin: 12mm 12mm 12mm 12mm');
  expect(job!.headers).toEqual(
    Array.from({ length: pages }, () => ['#', 'Student', 'Score', 'Gradewise', 'Status', 'Comment']),
  );
  expect(job!.tableRows).toBe(rows);
});

it("prints one pupil's result report from the paper view", async () => {
  const { page } = browser;
  await openPhysics(page);
  await page.getByRole('list', { name: 'Students' }).getByRole('listitem').filter({ hasText: 'Aline Uwase' }).click();
  await page.getByLabel('Result summary').getByText('Gradewise result').waitFor();
  await page.getByRole('button', { name: 'Print', exact: true }).last().click();
  await page.getByRole('menuitem', { name: 'Print Results' }).click();
  const panel = page.getByRole('dialog');
  await panel.getByRole('heading', { name: 'Result', exact: true }).waitFor();
  await panel.getByText('Aline Uwase', { exact: true }).first().waitFor();
  const report = panel.getByRole('article', { name: 'Result report of Aline Uwase' });
  await report.getByText('Gradewise result report').waitFor();
  await report.getByText('Question by question').waitFor();

  await panel.getByRole('button', { name: 'Print', exact: true }).click();
  await expect.poll(async () => (await printed(page)).length, wait).toBe(1);
  const [job] = await printed(page);
  expect(job!.title).toBe('Gradewise - Result - Physics Paper 1');
  expect(job!.pageRule).toContain('margin: 14mm 14mm 16mm 14mm');

  // Wherever the page breaks fall, no page ends on a heading: it goes over with what follows it.
  const headings = await report.locator('h2, h3').allTextContents();
  expect(headings).toEqual(expect.arrayContaining(['Question by question', 'Section A', 'Section B']));
  for (let shift = 0; shift < 270; shift += 6) {
    const pages = await printedPages(page, job!.html, shift);
    const endings = pages.slice(0, -1).map((lines) => lines.at(-1));
    expect(
      endings.filter((line) => headings.includes(line!)),
      `${shift} mm further down`,
    ).toEqual([]);
  }
});

it('shows the whole name of the print buttons inside the desktop shell at every desktop width', async () => {
  const { page } = browser;
  await asInTheShell(page);
  await openPhysics(page);
  const panel = await openPanel(page, 'Print Papers…');
  await panel.getByRole('button', { name: 'Printer' }).getByText('Office').waitFor();
  const clipped = () =>
    panel.getByRole('button').evaluateAll((buttons) =>
      buttons
        .filter((b) => b.closest('[aria-label="Students to print"]') === null)
        .flatMap((b) =>
          [...b.querySelectorAll<HTMLElement>('.mantine-Button-label')].map((label) => ({
            text: label.textContent,
            label,
          })),
        )
        .filter(({ label }) => label.scrollWidth > label.clientWidth || label.getBoundingClientRect().width < 1)
        .map(({ text }) => text),
    );
  for (const width of [1024, 1280, 1440, 1920]) {
    await page.setViewportSize({ width, height: 900 });
    await panel.getByRole('button', { name: 'Print', exact: true }).waitFor();
    await expect.poll(clipped, wait).toEqual([]);
    await panel.getByRole('checkbox', { name: 'One-sided printer (manual duplex)' }).check();
    await panel.getByRole('button', { name: 'Print fronts' }).waitFor();
    await expect.poll(clipped, wait).toEqual([]);
    await panel.getByRole('checkbox', { name: 'One-sided printer (manual duplex)' }).uncheck();
  }
});

it('prints the class insights report with no heading left at the foot of a page', async () => {
  const { page } = browser;
  await openPhysics(page);
  await page.getByRole('button', { name: 'Insights' }).click();
  const insights = page.getByRole('dialog', { name: 'Class insights' });
  const analysis = insights.getByRole('region', { name: 'AI analysis' });
  await analysis.getByRole('button', { name: 'Generate analysis' }).click();
  await analysis.getByRole('button', { name: 'Regenerate' }).waitFor({ timeout: 30_000 });
  await insights.getByRole('button', { name: 'Export' }).click();
  const panel = page
    .getByRole('dialog')
    .filter({ has: page.getByRole('heading', { name: 'Class Insights', exact: true }) });
  const report = panel.getByRole('article', { name: 'Class insights report' });
  await report.getByRole('region', { name: 'Suggested next steps' }).waitFor();
  const headings = await report.locator('h2').allTextContents();
  expect(headings).toEqual(
    expect.arrayContaining(['Score distribution', 'Students who need help', 'Question by question', 'Who missed what']),
  );

  await panel.getByRole('button', { name: 'Print', exact: true }).click();
  await expect.poll(async () => (await printed(page)).length, wait).toBe(1);
  const [job] = await printed(page);
  for (let shift = 0; shift < 270; shift += 6) {
    const pages = await printedPages(page, job!.html, shift);
    const endings = pages.slice(0, -1).map((lines) => lines.at(-1));
    expect(
      endings.filter((line) => headings.includes(line!)),
      `${shift} mm further down`,
    ).toEqual([]);
  }
});
