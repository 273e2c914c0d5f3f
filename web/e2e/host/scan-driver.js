// Scans into pupils' papers through the real client inside the real host, for
// the end-to-end script beside it (case "scan"), at Hillview Academy (not a
// demo school, so the host's scanners are offered):
//   1. Tom Okello's paper from SANE's test scanner through the Scan button,
//      watching the button count the pages as they arrive;
//   2. Ruth Achieng's paper from a scan folder with booklet on: the script
//      drops two A3 sides into the folder once the watch runs, and the four
//      A4 pages must arrive in the folded sheet's page order.
// It reports "e2e: <step>" lines on the console, then "e2e: PASS" or
// "e2e: FAIL <reason>"; "e2e: watching" tells the script to drop the sides
// into the scan folder, a fixed path the script makes afresh for each run.
import { all, field, labelled, log, signIn, until, withText } from './page.js';

const stageKey = 'gradewise.e2e-scan-stage';
const scanFolder = '/tmp/gradewise-e2e-scan-folder';

async function openHillview() {
  labelled('Switch school').click();
  (await until('the Hillview menu item', () => withText('[role=menuitem]', /Hillview Academy/))).click();
  await until('Hillview as the active school', () => withText('[data-testid=active-school]', /Hillview Academy/));
}

async function openPupil(name) {
  const list = await until('the assessment list', () => labelled('Assessment list'));
  (await until('Algebra Quiz', () => withText('[role=listitem]', /Algebra Quiz/, list))).click();
  const students = await until('the pupil list', () => labelled('Students'));
  (await until(name, () => withText('[role=listitem]', new RegExp(name), students))).click();
  await until(`${name}'s paper`, () => withText('h3', new RegExp(`^${name}$`)));
  log(`opened ${name}'s paper`);
}

const scanButton = () => all('button').find((b) => /^Scan(ning)?(…| ·|$)/.test(b.textContent.trim()));

async function openMenu() {
  if (!labelled('Scanners')) labelled('Scanner settings').click();
  return until('the scanner menu', () => labelled('Scanners'));
}

async function closeMenu() {
  if (labelled('Scanners')) labelled('Scanner settings').click();
  await until('the menu to close', () => !labelled('Scanners'));
}

async function chooseHostScanner() {
  const list = await openMenu();
  const device = await until('a scanner from the host', () =>
    all('button', list).find((b) => !/Demo feeder/.test(b.textContent)),
  );
  device.click();
  await until('the scanner to be chosen', () => device.getAttribute('aria-pressed') === 'true');
  log(`chose ${device.textContent.trim()}`);
}

/** The uploaded pages of the open pupil's paper, as the server lists them, in order. */
async function paperImages(studentId) {
  const token = localStorage.getItem('gradewise.session-token');
  const answer = await fetch('http://127.0.0.1:8787/gradewise?assessmentId=asm_hill_algebra', {
    headers: { authorization: `Bearer ${token}`, 'x-school-id': 'sch_hillview' },
  });
  const papers = await answer.json();
  const paper = papers.find((p) => p.studentId === studentId);
  return paper ? [...paper.images].sort((a, b) => a.order - b.order) : [];
}

/** The colour at the middle of an image, as the nearest of the drawn ones. */
async function middleColour(url) {
  const bitmap = await createImageBitmap(await (await fetch(url)).blob());
  const canvas = document.createElement('canvas');
  canvas.width = bitmap.width;
  canvas.height = bitmap.height;
  const context = canvas.getContext('2d');
  context.drawImage(bitmap, 0, 0);
  const [r, g, b] = context.getImageData(Math.floor(bitmap.width / 2), Math.floor(bitmap.height / 2), 1, 1).data;
  const named = { red: [255, 0, 0], green: [0, 160, 0], blue: [0, 0, 255], yellow: [255, 255, 0] };
  let best = null;
  for (const [name, [cr, cg, cb]] of Object.entries(named)) {
    const d = (r - cr) ** 2 + (g - cg) ** 2 + (b - cb) ** 2;
    if (!best || d < best.d) best = { name, d };
  }
  return { name: best.name, portrait: bitmap.height > bitmap.width };
}

async function scanFromTestScanner() {
  await openPupil('Tom Okello');
  await chooseHostScanner();
  await closeMenu();
  // Every label the button shows, however briefly, as the page renders it.
  const counts = new Set();
  const observer = new MutationObserver(() => {
    const counted = /^Scanning · (\d+)$/.exec(scanButton()?.textContent.trim() ?? '');
    if (counted) counts.add(Number(counted[1]));
  });
  observer.observe(document.body, { subtree: true, childList: true, characterData: true });
  scanButton().click();
  await until('the scan to start', () => scanButton().textContent.trim() !== 'Scan');
  await until('the scan to end', () => scanButton().textContent.trim() === 'Scan', 120_000);
  observer.disconnect();
  if (counts.size < 2) {
    await openMenu();
    const status = labelled('Scan status')?.textContent.trim();
    throw new Error(
      `the button counted ${[...counts].join(', ') || 'no'} pages while scanning; the status line reads "${status}"`,
    );
  }
  log(`the button counted ${[...counts].sort((a, b) => a - b).join(', ')} pages while scanning`);
  await openMenu();
  const status = await until('the scan status', () => labelled('Scan status'));
  const scanned = /^Scanned (\d+) pages$/.exec(status.textContent.trim());
  if (!scanned) throw new Error(`the status line reads "${status.textContent.trim()}"`);
  log(`status: ${status.textContent.trim()}`);
  await closeMenu();
  const images = await until(
    'the scanned pages on the server',
    async () => {
      const list = await paperImages('stu_tom_okello');
      return list.length === Number(scanned[1]) && list;
    },
    60_000,
  );
  await until('the pages in the paper view', () =>
    withText('[data-testid=page-position]', new RegExp(`of ${images.length}$`)),
  );
  log(`${images.length} scanned pages saved to Tom Okello's paper`);
}

async function bookletFromScanFolder() {
  await openPupil('Ruth Achieng');
  await chooseHostScanner();
  const booklet = await until('the booklet switch', () => field('Booklet \\(A3 folded into A4\\)'));
  if (!booklet.checked) booklet.click();
  await until('booklet on', () => booklet.checked);
  const watch = await until('the folder switch', () => field('Take new scans from the folder'));
  if (!watch.checked) watch.click();
  await until('the folder watch line', () => withText('p', /^New scans there go into Ruth Achieng's paper\./));
  await closeMenu();
  await until('the watching dot', () => labelled('Watching the scan folder'));
  log('watching');
  const images = await until(
    'four pages on the server',
    async () => {
      const list = await paperImages('stu_ruth_achieng');
      return list.length >= 4 && list;
    },
    60_000,
  );
  const colours = [];
  for (const image of images) colours.push(await middleColour(image.url));
  // The front side is drawn red | green, the back blue | yellow: pages 1-4 of the folded sheet.
  const order = colours.map((c) => c.name).join(',');
  if (order !== 'green,blue,yellow,red') throw new Error(`the booklet pages arrived as ${order}`);
  if (!colours.every((c) => c.portrait)) throw new Error('a booklet page is not an A4 portrait half');
  log(`booklet pages in order: ${order}`);
}

(async () => {
  try {
    await until('the page to start', () => document.querySelector('#root')?.childElementCount);
    // A signed-in start shows the header; a signed-out one the sign-in form.
    await until('the header or the sign-in form', () => labelled('Switch school') || field('Email'));
    if (!labelled('Switch school')) await signIn();
    await openHillview();
    if (sessionStorage.getItem(stageKey) !== 'folder') {
      await scanFromTestScanner();
      // The scan folder is the teacher's stored choice; the chooser itself is the system's dialog.
      const stored = JSON.parse(localStorage.getItem('gradewise.scanner') ?? '{"state":{},"version":0}');
      stored.state.folder = scanFolder;
      localStorage.setItem('gradewise.scanner', JSON.stringify(stored));
      sessionStorage.setItem(stageKey, 'folder');
      location.assign('/');
      return;
    }
    await bookletFromScanFolder();
    log('PASS');
  } catch (error) {
    log(`FAIL ${error instanceof Error ? error.message : String(error)}`);
  }
})();
