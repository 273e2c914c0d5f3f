// Works the print queue of the real client inside the real host, for the
// end-to-end script beside it (case "print-queue"). The script's private
// print scheduler has one printer, "office", that holds every job, and
// already holds a job of another user, "mwangi". The driver hands two prints
// to the queue the way the print panel does, and checks that:
//   1. the first is found in office's queue and followed there (held, so
//      "Paused"), beside mwangi's job, which shows "From mwangi" and has no
//      buttons;
//   2. cancelling the first from its row takes it out of the queue and the list;
//   3. the second, once the script releases it ("e2e: held"), prints and
//      leaves the queue, and its row turns "Sent".
// It reports "e2e: <step>" lines on the console, then "e2e: PASS" or
// "e2e: FAIL <reason>".
import { all, labelled, field, log, signIn, until } from './page.js';

function send(target, content, documentName) {
  const job = {
    target,
    content,
    duplex: null,
    document: documentName,
    fileName: `${documentName}.pdf`,
    printer: 'office',
    copies: 1,
    blackInk: false,
    title: documentName,
    landscape: false,
    margins: [0, 0, 0, 0],
    place: async () => {
      const root = document.createElement('div');
      root.id = 'print-root';
      root.textContent = `${documentName}: a page for the print queue check`;
      document.body.append(root);
      return () => root.remove();
    },
    sentAt: Date.now(),
  };
  window.dispatchEvent(new CustomEvent('gradewise:print-sent', { detail: [job] }));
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

    send('print', { kind: 'marks', pages: 1, students: 1 }, 'Gradewise - Marked Pages - Physics Paper 1');
    const first = await until('the first job followed in the queue', () => rowWith('#1 · 1 page', 'Paused'), 60_000);
    log(`followed: ${first.textContent}`);
    const other = await until("mwangi's job", () => rowWith('Staff rota', 'From mwangi'));
    if (other.querySelector('button')) throw new Error("mwangi's job has a button");
    log(`other user's job: ${other.textContent}`);

    labelled('Cancel #1 · 1 page').click();
    await until('the cancelled job to leave the list', () => !row('#1 · 1 page'), 30_000);
    log('cancelled');

    send('print', { kind: 'table' }, 'Gradewise - Results - Physics Paper 1');
    await until('the second job followed in the queue', () => rowWith('#2 · Results table', 'Paused'), 60_000);
    log('held');
    const sent = await until('the released job to leave the queue', () => rowWith('#2 · Results table', 'Sent'), 60_000);
    log(`left the queue: ${sent.textContent}`);
    log('PASS');
  } catch (error) {
    const rows = all('li').map((li) => `[${li.getAttribute('aria-label')}: ${li.textContent}]`);
    log(`FAIL ${error instanceof Error ? error.message : String(error)}; the queue shows ${rows.join(' ') || 'no rows'}`);
  }
})();
