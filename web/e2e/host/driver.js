// Works the real web client inside the real host as a teacher would, for the
// end-to-end script beside it: signs in, opens a pupil's draft paper in
// "Physics Paper 1" at Lakeside, starts the marking and watches the live view
// fill question by question until the paper is marked. It reports on the
// console, which the test build of the host writes to standard output:
// "e2e: <step>" lines, then "e2e: PASS" or "e2e: FAIL <reason>".
import { all, labelled, log, signIn, until, withText } from './page.js';

async function openLakeside() {
  labelled('Switch school').click();
  (await until('the Lakeside menu item', () => withText('[role=menuitem]', /Lakeside Demo School/))).click();
  await until('Lakeside as the active school', () => withText('[data-testid=active-school]', /Lakeside Demo School/));
  log('Lakeside is the active school');
}

async function openDraftPaper() {
  const list = await until('the assessment list', () => labelled('Assessment list'));
  (await until('Physics Paper 1', () => withText('[role=listitem]', /Physics Paper 1/, list))).click();
  const students = await until('the pupil list', () => labelled('Students'));
  const draft = await until('a pupil with a draft paper', () => withText('[role=listitem]', /Draft/, students));
  draft.click();
  log('opened a draft paper');
  return draft;
}

async function markLive(row) {
  (await until('Start Marking', () => withText('button', /^Start Marking$/))).click();
  const seen = new Set();
  await until(
    'the live view to fill and the marking to end',
    () => {
      const shown = all('[data-testid=live-question]').length;
      if (shown > 0) seen.add(shown);
      return seen.size >= 2 && !labelled('Live marking');
    },
    120_000,
  );
  log(`live view showed ${[...seen].sort((a, b) => a - b).join(', ')} marked questions`);
  // The pupil's row keeps its element while the list re-sorts; a marked paper shows "Marked" or its score.
  await until(
    "the pupil's row to show the paper marked",
    () => row.isConnected && /Marked|\d+\/\d+/.test(row.textContent) && !/Draft|Marking/.test(row.textContent),
  );
  log('the paper is marked');
}

(async () => {
  try {
    await until('the page to start', () => document.querySelector('#root')?.childElementCount);
    if (!labelled('Switch school')) await signIn();
    await openLakeside();
    await markLive(await openDraftPaper());
    log('PASS');
  } catch (error) {
    log(`FAIL ${error instanceof Error ? error.message : String(error)}`);
  }
})();
