// Works the real web client inside the real host as a teacher would, for the
// end-to-end script beside it: signs in, opens a pupil's draft paper in
// "Physics Paper 1" at Lakeside, starts the marking and watches the live view
// fill question by question until the paper is marked. It reports on the
// console, which the test build of the host writes to standard output:
// "e2e: <step>" lines, then "e2e: PASS" or "e2e: FAIL <reason>".
const teacher = { email: 'teacher@host-e2e.demo', password: 'host-e2e-pass-5310' };

const log = (message) => console.log(`e2e: ${message}`);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function until(what, probe, ms = 30_000) {
  const end = Date.now() + ms;
  for (;;) {
    const found = probe();
    if (found) return found;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

const all = (selector, root = document) => [...root.querySelectorAll(selector)];
const withText = (selector, pattern, root = document) => all(selector, root).find((e) => pattern.test(e.textContent.trim()));
const labelled = (label) => document.querySelector(`[aria-label="${label}"]`);

// React reads what a person types from input events, not from the value alone.
function type(input, value) {
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, value);
  input.dispatchEvent(new Event('input', { bubbles: true }));
}

function field(label) {
  const tag = withText('label', new RegExp(`^${label}`));
  return tag && document.getElementById(tag.htmlFor);
}

async function signIn() {
  type(await until('the e-mail field', () => field('Email')), teacher.email);
  type(field('Password'), teacher.password);
  withText('button[type=submit]', /Sign in/).click();
  await until('the signed-in header', () => labelled('Switch school'));
  log('signed in');
}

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
  await until('the pupil\'s row to show the paper marked', () => row.isConnected && /Marked|\d+\/\d+/.test(row.textContent) && !/Draft|Marking/.test(row.textContent));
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
