// The page viewer of the Auto view: a page looked at closely is where the
// teacher fixes the cut of the stack. Joining a paper to the one before and
// starting a new paper at a page change the papers on the screen, and the
// viewer follows its page through both, and moves on when a page is removed.
// A paper nobody's name was read on is kept on the server, and the class
// overview leads back to Auto to say whose it is.
import { expect, it, vi } from 'vitest';
import {
  addPages,
  assigning,
  drawnPage,
  openClassAssessment,
  paperOf,
  sharedLakesideSession,
  thumbnails,
  turnOnAuto,
} from './harness';

// Signing in and fingerprinting the stack take long on a loaded machine.
vi.setConfig({ hookTimeout: 120_000 });
const session = sharedLakesideSession();

const paperFile = (paper: string, n: number) => drawnPage(session.server.origin, paper, n);

it('joins a paper to the one before and starts a new paper at a page, from the viewer', async () => {
  const { page } = session.browser;
  await openClassAssessment(page, /^S6 PCB A/, 'Physics Quiz');
  await page.getByRole('switch', { name: 'Auto' }).check();
  await page.getByText('4-page paper', { exact: true }).waitFor();

  // Two short papers: none is complete, so both stay in the stack to be worked on.
  const files = [
    await paperFile('physics-quiz-aline-uwase', 1),
    await paperFile('physics-quiz-samuel-bizimana', 1),
    await paperFile('physics-quiz-samuel-bizimana', 2),
  ];
  await addPages(page, files);
  await page.getByText('3 pages scanned.', { exact: false }).waitFor({ timeout: 60_000 });
  // The teacher leaves the stack and comes back: it is whole, so every paper is cut and read.
  await page.getByRole('switch', { name: 'Auto' }).uncheck();
  await turnOnAuto(page);
  const status = assigning(page).getByRole('status', { name: 'Stack status' });
  // Short papers next to each other are cuts to check as well.
  await status
    .getByText(/^0 students ready · 2 papers need checking( · \d+ cuts? to check)?$/)
    .waitFor({ timeout: 180_000 });
  expect(await thumbnails(paperOf(page, 'Aline Uwase')).count()).toBe(1);
  expect(await thumbnails(paperOf(page, 'Samuel Bizimana')).count()).toBe(2);

  // Samuel's first page joins Aline's paper.
  await thumbnails(paperOf(page, 'Samuel Bizimana')).first().click();
  let viewer = page.getByRole('dialog', { name: 'Samuel Bizimana' });
  await viewer.getByText('Page 1 of 2 (expected 4) · page 2 of 3 in the stack', { exact: true }).waitFor();
  await viewer.getByText(/^Name read on this page: .+ \(\d+%\)$/).waitFor();
  await viewer.getByRole('button', { name: 'Join the paper before' }).click();
  viewer = page.getByRole('dialog', { name: 'Aline Uwase' });
  await viewer.getByText('Page 2 of 3 (expected 4) · page 2 of 3 in the stack', { exact: true }).waitFor();
  await expect.poll(() => thumbnails(paperOf(page, 'Aline Uwase')).count()).toBe(3);
  expect(await paperOf(page, 'Samuel Bizimana').count()).toBe(0);
  expect(await viewer.getByRole('button', { name: 'Join the paper before' }).count()).toBe(0);

  // A new paper starts at the same page again: it is Samuel's, as read on it.
  await viewer.getByRole('button', { name: 'A new paper starts here' }).click();
  viewer = page.getByRole('dialog', { name: 'Samuel Bizimana' });
  await viewer.getByText('Page 1 of 2 (expected 4) · page 2 of 3 in the stack', { exact: true }).waitFor();
  await expect.poll(() => thumbnails(paperOf(page, 'Samuel Bizimana')).count()).toBe(2);
  expect(await thumbnails(paperOf(page, 'Aline Uwase')).count()).toBe(1);

  // Removing the last page of the stack shows the page before it.
  await page.keyboard.press('ArrowRight');
  await viewer.getByText('Page 2 of 2 (expected 4) · page 3 of 3 in the stack', { exact: true }).waitFor();
  await viewer.getByRole('button', { name: 'Remove this page' }).click();
  await viewer.getByText('Page 1 of 1 (expected 4) · page 2 of 2 in the stack', { exact: true }).waitFor();
  await expect.poll(() => thumbnails(paperOf(page, 'Samuel Bizimana')).count()).toBe(1);
  await page.keyboard.press('Escape');
  await viewer.waitFor({ state: 'detached' });
  await page.getByText('2 pages scanned.', { exact: false }).waitFor();
}, 400_000);

it('leads from the class overview to Auto for a paper kept without a pupil', async () => {
  const { page } = session.browser;
  const unassigned = page.getByRole('region', { name: 'Unassigned papers' });
  const files = [];
  for (let p = 1; p <= 4; p++) files.push(await paperFile('physics-quiz-unnamed', p));
  await addPages(page, files);
  // The two pages left from the viewer's work and these four.
  await page.getByText('6 pages scanned.', { exact: false }).waitFor({ timeout: 60_000 });
  // Leaving the stack says it is whole: the paper need wait for no further load.
  await page.getByRole('switch', { name: 'Auto' }).uncheck();
  await turnOnAuto(page);
  await expect
    .poll(() => unassigned.getByRole('list', { name: 'Unassigned papers' }).getByRole('listitem').count(), {
      timeout: 180_000,
    })
    .toBe(1);

  await page.getByRole('switch', { name: 'Auto' }).uncheck();
  const overview = page.getByLabel('Class overview');
  await overview.getByRole('button', { name: '1 unassigned paper — say whose it is' }).click();
  expect(await page.getByRole('switch', { name: 'Auto' }).isChecked()).toBe(true);
  await unassigned.waitFor();
}, 400_000);
