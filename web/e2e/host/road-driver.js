// A whole class's stack along the main road, through the real client inside
// the real host, for the end-to-end script beside it (case "road"), at
// Hillview Academy (not a demo school, so the scan folder is offered):
//   1. the Auto view of "Algebra Quiz" (a three-page expected paper) watches
//      the scan folder; the script drops a copier's stack of three pupils'
//      drawn papers into it in two batches, the first cut in the middle of a
//      paper;
//   2. the stack is cut into papers and each is named after its pupil, and
//      every complete paper goes up on its own, the last once the teacher
//      has left the stack and so said no more of it is coming;
//   3. one Mark starts everyone; a paper opened from the Results step shows
//      its live view (or its marks, when the marker was quicker), and every
//      result row ends with its score.
// It reports "e2e: <step>" lines on the console, then "e2e: PASS" or
// "e2e: FAIL <reason>"; "e2e: watching" tells the script to drop the first
// batch and "e2e: first batch taken" the second.
import { all, field, labelled, log, signIn, until, withText } from './page.js';

const stageKey = 'gradewise.e2e-road-stage';
const scanFolder = '/tmp/gradewise-e2e-road-folder';
const pupils = ['Ruth Achieng', 'Sam Otieno', 'Tom Okello'];
const minute = 60_000;

// Every notice the page showed, for the failure report: a step that times out
// has usually been told why in a notice.
const notices = new Set();
new MutationObserver(() => {
  for (const n of all('.mantine-Notification-root')) notices.add(n.textContent.trim());
}).observe(document.documentElement, { subtree: true, childList: true, characterData: true });

const region = (name) => document.querySelector(`section[aria-label="${name}"]`);
const resultRow = (name) => labelled(`Result of ${name}`);
const notice = (pattern) => withText('.mantine-Notification-description, [role=alert]', pattern);
const scoreOf = (element) => /\d+(\.\d+)?\/20\b/.exec(element?.textContent ?? '')?.[0];

async function openHillview() {
  labelled('Switch school').click();
  (await until('the Hillview menu item', () => withText('[role=menuitem]', /Hillview Academy/))).click();
  await until('Hillview as the active school', () => withText('[data-testid=active-school]', /Hillview Academy/));
}

async function openAutoView() {
  const list = await until('the assessment list', () => labelled('Assessment list'));
  (await until('Algebra Quiz', () => withText('[role=listitem]', /Algebra Quiz/, list))).click();
  const auto = await until('the Auto switch', () => field('Auto'));
  if (!auto.checked) auto.click();
  await until('the empty stack', () => withText('p, h3, h4', /^Scan a stack of papers$/));
  await until('the expected paper', () => withText('p', /^Gradewise cuts the stack into 3-page papers/));
  log('the Auto view of Algebra Quiz is open');
}

async function watchScanFolder() {
  if (!labelled('Scanners')) labelled('Scanner settings').click();
  await until('the scanner menu', () => labelled('Scanners'));
  const watch = await until('the folder switch', () => field('Take new scans from the folder'));
  if (!watch.checked) watch.click();
  await until('the folder watch line', () =>
    withText('p', /^New scans there go into this stack\. Taken files move to its Imported folder\.$/),
  );
  labelled('Scanner settings').click();
  await until('the menu to close', () => !labelled('Scanners'));
  await until('the watching dot', () => labelled('Watching the scan folder'));
}

/** The teacher leaves the Auto view and comes back, which says the stack is whole. */
async function leaveAndReturn() {
  field('Auto').click();
  await until('the Auto view to close', () => !region('Pages'));
  (await until('the Auto switch', () => field('Auto'))).click();
  await until('the Auto view again', () => region('Pages') || region('Results'));
  log('left the stack and came back');
}

/** Every paper row the Assigning step shows while the stack is worked, by its label. */
function watchPapers() {
  const named = new Set();
  const look = () => {
    const step = region('Assigning');
    if (!step) return;
    for (const row of all('[role=group][aria-label^="Paper"]', step)) named.add(row.getAttribute('aria-label'));
  };
  const observer = new MutationObserver(look);
  observer.observe(document.body, {
    subtree: true,
    childList: true,
    attributes: true,
    attributeFilter: ['aria-label'],
  });
  return { named, stop: () => observer.disconnect() };
}

/** The papers of the open assessment as the server lists them. */
async function serverPapers() {
  const token = localStorage.getItem('gradewise.session-token');
  const answer = await fetch('http://127.0.0.1:8787/gradewise?assessmentId=asm_hill_algebra', {
    headers: { authorization: `Bearer ${token}`, 'x-school-id': 'sch_hillview' },
  });
  return answer.json();
}

async function takeStack() {
  const papers = watchPapers();
  log('watching');
  await until(
    'the first batch from the scan folder',
    () => notice(/^5 pages taken from the scan folder\.$/),
    2 * minute,
  );
  log('first batch taken');
  await until(
    'the second batch from the scan folder',
    () => notice(/^4 pages taken from the scan folder\.$/),
    2 * minute,
  );
  log('second batch taken');
  // Complete papers go up on their own and leave the stack for the Results step. The last one
  // might still go on in another load, so it waits until the teacher says the stack is whole,
  // here by leaving the Auto view and coming back.
  const last = pupils.at(-1);
  for (const name of pupils.slice(0, -1)) {
    await until(`${name}'s paper in the results`, () => resultRow(name), 4 * minute);
  }
  await until(
    'the last paper to wait for the next load',
    () => withText('[aria-label="Stack status"]', /the last paper waits for the next load$/),
    2 * minute,
  );
  log(`${last}'s paper waits for the next load`);
  await leaveAndReturn();
  await until(`${last}'s paper in the results`, () => resultRow(last), 4 * minute);
  papers.stop();
  // A row reads "Paper" alone while nobody is given it yet.
  const named = [...papers.named].filter((n) => n !== 'Paper').sort();
  const strangers = named.filter((n) => !pupils.some((p) => n === `Paper of ${p}`));
  if (strangers.length > 0) throw new Error(`the Assigning step showed ${strangers.join(', ')}`);
  log(`the Assigning step showed ${named.join(', ') || 'no named paper (each went up before a render)'}`);
  const uploaded = await serverPapers();
  const pages = Object.fromEntries(uploaded.map((p) => [p.studentId, p.images.length]));
  const expected = { stu_ruth_achieng: 3, stu_sam_otieno: 3, stu_tom_okello: 3 };
  if (JSON.stringify(pages, Object.keys(expected).sort()) !== JSON.stringify(expected) || uploaded.length !== 3) {
    throw new Error(`the server holds these papers' pages: ${JSON.stringify(pages)}`);
  }
  if (!uploaded.every((p) => p.status === 'draft')) throw new Error('a paper was started before Mark');
  log('three papers of three pages each went up as drafts');
  await until('the stack to be empty', () => withText('p, h3, h4', /^Scan a stack of papers$/), minute);
  await until('the ready line', () => withText('[aria-label="Stack status"]', /^3 papers uploaded and ready to mark$/));
}

async function markEveryone() {
  // The stack's own Mark, not the pupil list's, which counts the same drafts.
  const mark = await until(
    'the Mark 3 button',
    () => region('Assigning') && withText('button', /^Mark 3$/, region('Assigning')),
  );
  if (mark.disabled) throw new Error('Mark 3 is disabled');
  mark.click();
  await until('marking to start', () => notice(/^Marking started for 3 students\.$/), 2 * minute);
  // Nothing is left to assign or to mark from this stack.
  await until('the Assigning step to close', () => !region('Assigning'), minute);
  log('marking started for 3 students');
}

async function openFromResults(name) {
  (await until(`Open paper on ${name}'s result`, () => withText('button', /^Open paper$/, resultRow(name)))).click();
  const title = () => withText('h3', new RegExp(`^${name}$`));
  await until(`${name}'s paper`, title);
  // The live view while the marker works; a paper marked before it showed has its marks instead.
  let liveQuestions = 0;
  const score = await until(
    `${name}'s live view to fill and the paper to be marked`,
    () => {
      if (labelled('Live marking')) liveQuestions = Math.max(liveQuestions, all('[data-testid=live-question]').length);
      return !labelled('Live marking') && scoreOf(title()?.parentElement);
    },
    3 * minute,
  );
  log(
    liveQuestions > 0
      ? `${name}'s live view showed ${liveQuestions} marked questions`
      : `${name}'s paper was marked before its live view showed`,
  );
  log(`${name}'s paper is marked: ${score}`);
  (await until('the way back to Auto', () => withText('button', /^Auto$/))).click();
  await until('the Results step', () => region('Results'));
}

async function everyoneMarked() {
  for (const name of pupils) {
    const score = await until(`${name}'s result to show a score`, () => scoreOf(resultRow(name)), 3 * minute);
    log(`${name}: ${score}`);
  }
  const papers = await serverPapers();
  const unfinished = papers.filter((p) => p.status !== 'graded' && p.status !== 'applied');
  if (papers.length !== 3 || unfinished.length > 0)
    throw new Error(`the server's papers: ${papers.map((p) => `${p.studentId} ${p.status}`).join(', ')}`);
}

(async () => {
  try {
    await until('the page to start', () => document.querySelector('#root')?.childElementCount);
    if (sessionStorage.getItem(stageKey) !== 'folder') {
      // The scan folder is the teacher's stored choice; the chooser itself is the system's dialog.
      const stored = JSON.parse(localStorage.getItem('gradewise.scanner') ?? '{"state":{},"version":0}');
      stored.state.folder = scanFolder;
      localStorage.setItem('gradewise.scanner', JSON.stringify(stored));
      sessionStorage.setItem(stageKey, 'folder');
      location.reload();
      return;
    }
    await until('the header or the sign-in form', () => labelled('Switch school') || field('Email'));
    if (!labelled('Switch school')) await signIn();
    await openHillview();
    await openAutoView();
    await watchScanFolder();
    await takeStack();
    await markEveryone();
    await openFromResults(pupils[0]);
    await everyoneMarked();
    log('PASS');
  } catch (error) {
    const told = notices.size > 0 ? `; notices shown: ${[...notices].map((n) => `"${n}"`).join(', ')}` : '';
    log(`FAIL ${error instanceof Error ? error.message : String(error)}${told}`);
  }
})();
