// Works the print panel and its queue of the real client inside the real
// host, for the end-to-end script beside it (case "print-queue"). The
// script's private print scheduler has one printer, "office", that holds
// every job, and already holds a job of another user, "mwangi". The driver
// opens the class results of "Physics Paper 1" at Lakeside in the print
// panel, prints them twice, and checks that:
//   1. the first print is found in office's queue and followed there (held,
//      so "Paused"), beside mwangi's job, which shows "From mwangi" and has no
//      buttons;
//   2. cancelling the first from its row takes it out of the queue and the list;
//   3. the second, once the script releases it ("e2e: held"), prints and
//      leaves the queue, and its row turns "Sent".
// It reports "e2e: <step>" lines on the console, then "e2e: PASS" or
// "e2e: FAIL <reason>".
import { all, field, labelled, log, openPhysics, signIn, until, withText } from './page.js';

async function openResultsPanel() {
  await openPhysics();
  (
    await until("the pupil list's print menu", () => all('button[aria-label="Print"]').find((b) => !b.disabled))
  ).click();
  (await until('Print Results…', () => withText('[role=menuitem]', /Print Results…/))).click();
  const panel = await until('the print panel', () => all('[role=dialog]').find((d) => withText('h2', /^Results$/, d)));
  await until('office chosen', () => withText('button', /office/, panel));
  log('the print panel is open on office');
  return panel;
}

async function print(panel) {
  const button = await until('Print to be ready', () => {
    const found = withText('button', /^Print$/, panel);
    return found && !found.disabled && found;
  });
  button.click();
}

const row = (title) => all('li').find((li) => li.getAttribute('aria-label') === title);
const rowWith = (title, text) => {
  const found = row(title);
  return found && found.textContent.includes(text) && found;
};

(async () => {
  try {
    await until('the page to start', () => document.querySelector('#root')?.childElementCount);
    await until('the header or the sign-in form', () => labelled('Switch school') || field('Email'));
    if (!labelled('Switch school')) await signIn();
    const panel = await openResultsPanel();

    await print(panel);
    const first = await until(
      'the first job followed in the queue',
      () => rowWith('#1 · Results table', 'Paused'),
      60_000,
    );
    log(`followed: ${first.textContent}`);
    const other = await until("mwangi's job", () => rowWith('Staff rota', 'From mwangi'));
    if (other.querySelector('button')) throw new Error("mwangi's job has a button");
    log(`other user's job: ${other.textContent}`);

    labelled('Cancel #1 · Results table').click();
    await until('the cancelled job to leave the list', () => !row('#1 · Results table'), 30_000);
    log('cancelled');

    await print(panel);
    await until('the second job followed in the queue', () => rowWith('#2 · Results table', 'Paused'), 60_000);
    log('held');
    const sent = await until(
      'the released job to leave the queue',
      () => rowWith('#2 · Results table', 'Sent'),
      60_000,
    );
    log(`left the queue: ${sent.textContent}`);
    log('PASS');
  } catch (error) {
    const rows = all('li').map((li) => `[${li.getAttribute('aria-label')}: ${li.textContent}]`);
    log(
      `FAIL ${error instanceof Error ? error.message : String(error)}; the queue shows ${rows.join(' ') || 'no rows'}`,
    );
  }
})();
