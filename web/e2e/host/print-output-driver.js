// Prints from the print panel of the real client inside the real host, for
// the end-to-end script beside it (case "print-output"). The script's private
// print scheduler has one printer, "pdfwriter", whose backend keeps every
// job's document as a file, and it reads those files once the driver is done.
// In "Physics Paper 1" at Lakeside (Eric Habimana's and Aline Uwase's papers
// marked) the driver prints, each through the panel as a teacher would:
//   1. the marks of pages 1-2 of both papers (one job of 4 sheets);
//   2. the class's results table;
//   3. Aline Uwase's result report, from her paper;
//   4. the class insights report, from the insights view's Export;
// and saves the marks of Aline's page 1 as a PDF through "Print this page's
// markers" and the PDF button, then prints them through the System button;
// the script answers the save dialog when the driver reports "e2e: saving"
// and the view's print dialog when it reports "e2e: system dialog".
// Each print waits until its row says "Sent", which it does once the job has
// left the printer's queue, so the backend has written it. It reports
// "e2e: <step>" lines on the console, then "e2e: PASS" or "e2e: FAIL <reason>".
import { all, field, labelled, log, openPhysics, signIn, sleep, type, until, withText } from './page.js';

const panelTitled = (heading) =>
  until(`the ${heading} panel`, () => all('[role=dialog]').find((d) => withText('h2', new RegExp(`^${heading}$`), d)));

/**
 * Opens the menu behind `target` and picks `item`. A menu opened while the
 * screen under it re-renders (a paper applied as it opens) may close again,
 * so it is opened again until the item shows.
 */
async function pick(what, target, item) {
  const found = await until(
    `${item} in ${what}`,
    async () => {
      const button = target();
      if (!button || button.disabled) return null;
      button.click();
      for (let i = 0; i < 20; i++) {
        const entry = withText('[role=menuitem]', new RegExp(item));
        if (entry) return entry;
        await sleep(100);
      }
      return null;
    },
    60_000,
  );
  found.click();
}

const fromClassMenu = (item) =>
  pick("the pupil list's print menu", () => all('button[aria-label="Print"]').find((b) => !b.disabled), item);

const enabledButton = (panel, pattern) => {
  const found = all('button', panel).find((b) => pattern.test(b.textContent.trim()));
  return found && !found.disabled && found;
};

/** Presses the panel's button and waits until its job's row, which starts with `label`, shows `done`. */
async function printAndWait(panel, button, label, done = 'Sent') {
  await until('the pdfwriter printer', () => withText('button', /pdfwriter/, panel));
  (await until(`${button.source} to be ready`, () => enabledButton(panel, button), 60_000)).click();
  const row = await until(
    `the row ${label} to say ${done}`,
    () =>
      all('li', panel).find(
        (li) => (li.getAttribute('aria-label') ?? '').startsWith(label) && li.textContent.includes(done),
      ),
    120_000,
  );
  log(`printed: ${row.textContent}`);
}

async function close(panel) {
  (
    await until('the close button', () => {
      const button = panel.querySelector('button[aria-label="Close"]');
      return button && !button.disabled && button;
    })
  ).click();
  await until('the panel to close', () => !panel.isConnected || !document.body.contains(panel));
}

(async () => {
  try {
    await until('the page to start', () => document.querySelector('#root')?.childElementCount);
    await until('the header or the sign-in form', () => labelled('Switch school') || field('Email'));
    if (!labelled('Switch school')) await signIn();
    await openPhysics();

    // 1. Both marked papers, their first two pages.
    await fromClassMenu('Print Papers…');
    let panel = await panelTitled('Marked Papers');
    await until('the pages to be measured', () => withText('*', /^20\/20 pages$/, panel), 60_000);
    (await until('the Pages choice', () => all('label', panel).find((l) => l.textContent.trim() === 'Pages'))).click();
    type(await until('the page field', () => panel.querySelector('input[aria-label="Pages to print"]')), '1-2');
    await until('4 of 20 pages chosen', () => withText('*', /^4\/20 pages$/, panel));
    await printAndWait(panel, /^Print$/, '#1 · 4 pages · 2 students');
    await close(panel);

    // 2. The results table of the whole class.
    await fromClassMenu('Print Results…');
    panel = await panelTitled('Results');
    await printAndWait(panel, /^Print$/, '#1 · Results table');
    await close(panel);

    // 3. One pupil's result report, and 4. one page's marks saved as a PDF, from her paper.
    (
      await until("Aline Uwase's row", () =>
        all('[data-testid=student-name]').find((n) => n.textContent === 'Aline Uwase'),
      )
    ).click();
    await pick(
      "her paper's print menu",
      () => all('button').find((b) => b.textContent.trim() === 'Print' && !b.getAttribute('aria-label')),
      'Print Results$',
    );
    panel = await panelTitled('Result');
    await printAndWait(panel, /^Print$/, '#1 · Result · Aline Uwase');
    await close(panel);

    (await until("her page 1's print button", () => labelled("Print this page's markers"))).click();
    panel = await panelTitled('Marked Pages');
    await until('page 1 alone', () => withText('*', /^1\/10 pages$/, panel), 60_000);
    log('saving');
    await printAndWait(panel, /PDF$/, '#1 · PDF · 1 page', 'Saved ');

    // 5. The same page's marks through the System button: the view's own
    // print dialog, which the script answers with pdfwriter. print() returns
    // once the dialog has closed and the page has printed.
    let dialogClosed = false;
    const viewPrint = window.print;
    window.print = function print() {
      try {
        return viewPrint.call(window);
      } finally {
        dialogClosed = true;
        window.print = viewPrint;
      }
    };
    log('system dialog');
    (await until('System to be ready', () => enabledButton(panel, /System$/), 60_000)).click();
    await until('the print dialog to close', () => dialogClosed, 120_000);
    log('system dialog closed');
    await close(panel);

    // 6. The class insights report.
    (await until('the Insights button', () => all('button').find((b) => b.textContent.trim() === 'Insights'))).click();
    const named = (d) =>
      d.getAttribute('aria-label') ??
      document.getElementById(d.getAttribute('aria-labelledby') ?? '')?.textContent.trim();
    const insights = await until('the insights dialog', () =>
      all('[role=dialog]').find((d) => named(d) === 'Class insights'),
    );
    (await until('Export', () => enabledButton(insights, /^Export$/), 60_000)).click();
    panel = await panelTitled('Class Insights');
    await printAndWait(panel, /^Print$/, '#1 · Class insights');
    await close(panel);
    log('PASS');
  } catch (error) {
    const rows = all('li[aria-label]').map((li) => `[${li.getAttribute('aria-label')}: ${li.textContent}]`);
    log(`FAIL ${error instanceof Error ? error.message : String(error)}; rows: ${rows.join(' ') || 'none'}`);
  }
})();
