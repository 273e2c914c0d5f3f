import type { Page, Request } from 'playwright-core';
import { afterEach, expect, it, vi } from 'vitest';
import { openClassAssessment, sharedLakesideSession } from './harness';

// Each test walks a whole review flow; on a busy two-core machine one can outlast the usual limit.
vi.setConfig({ testTimeout: 120_000, hookTimeout: 120_000 });

// The tests share one signed-in page on S6 PCB A's Physics Paper 1, each with its own pupils.
const session = sharedLakesideSession();
async function onPhysicsA(page: Page) {
  if (await page.getByRole('list', { name: 'Students' }).isVisible()) return;
  await openClassAssessment(page, /^S6 PCB A/, 'Physics Paper 1');
}
let stopWatching = () => {};
afterEach(() => stopWatching());

const row = (page: Page, name: string) =>
  page.getByRole('list', { name: 'Students' }).getByRole('listitem').filter({ hasText: name });
const total = async (page: Page) =>
  Number(((await page.getByTestId('paper-total').textContent()) ?? '').split(' / ')[0]);

/** Counts the paper's apply calls and keeps their bodies. */
function watchApplies(page: Page, paperId: string) {
  const bodies: unknown[] = [];
  const record = (request: Request) => {
    if (request.method() === 'POST' && new URL(request.url()).pathname === `/gradewise/${paperId}/apply`)
      bodies.push(request.postDataJSON());
  };
  page.on('request', record);
  stopWatching = () => page.off('request', record);
  return bodies;
}

it('applies a freshly graded paper once on opening, and not again when it is opened again', async () => {
  const { page } = session.browser;
  await onPhysicsA(page);
  const applies = watchApplies(page, 'sub_seed_aline');
  await row(page, 'Aline Uwase').click();
  await page.getByText('Marks applied to the gradebook.').waitFor();
  expect(applies).toEqual([{}]);
  const score = await total(page);
  await row(page, 'Aline Uwase').getByText(`${score}/50`).waitFor();

  await row(page, 'Eric Habimana').click();
  await page.getByRole('heading', { name: 'Eric Habimana' }).waitFor();
  await row(page, 'Aline Uwase').click();
  await page.getByRole('heading', { name: 'Aline Uwase' }).waitFor();
  await page.getByTestId('paper-total').waitFor();
  await page.waitForLoadState('networkidle');
  expect(applies).toHaveLength(1);
});

it('changed points move the total and the gradebook, and Undo puts them back', async () => {
  const { page } = session.browser;
  await onPhysicsA(page);
  // Aline Uwase's applied paper is open.
  await page
    .getByLabel('Result summary')
    .getByText('Click a score to change it, or drag a mark on the paper.')
    .waitFor();
  const before = await total(page);
  await row(page, 'Aline Uwase').getByText(`${before}/50`).waitFor();

  // The first question with points to take away loses them all.
  const cards = page.getByTestId('result-question');
  const pointsName = /^[\d.]+ \/ [\d.]+$/;
  const shown = await cards.getByRole('button', { name: pointsName }).allTextContents();
  const card = cards.nth(shown.findIndex((t) => Number(t.split(' / ')[0]) > 0));
  const points = card.getByRole('button', { name: pointsName });
  const [earned, possible] = ((await points.textContent()) ?? '').split(' / ').map(Number);
  const label = (await card.getByTestId('question-label').textContent()) ?? '';
  await points.click();
  const editor = page.getByLabel(`Points for question ${label}`);
  await editor.getByRole('button', { name: 'None' }).click();
  await page.getByText(`Question ${label}: 0/${possible}`).waitFor();

  const after = Math.round((before - earned!) * 100) / 100;
  await expect.poll(() => total(page)).toBe(after);
  await card.getByText(`Gradewise: ${earned}`).waitFor();
  await page.getByLabel('Result summary').getByText('1 question adjusted by you').waitFor();
  await row(page, 'Aline Uwase').getByText(`${after}/50`).waitFor();

  await page.getByRole('button', { name: 'Undo' }).click();
  await expect.poll(() => total(page)).toBe(before);
  await row(page, 'Aline Uwase').getByText(`${before}/50`).waitFor();
  await expect.poll(() => card.getByText(/^Gradewise: /).count()).toBe(0);
});

it('applies with a comment, and the gradebook keeps the comment with the score', async () => {
  const { page } = session.browser;
  await onPhysicsA(page);
  const applies = watchApplies(page, 'sub_seed_eric');
  await row(page, 'Eric Habimana').click();
  await page.getByRole('heading', { name: 'Eric Habimana' }).waitFor();
  const score = await total(page);
  // An applied paper is not applied again on opening.
  expect(applies).toEqual([]);

  const scores = page.waitForResponse(
    (r) =>
      r.request().method() === 'GET' &&
      new URL(r.url()).pathname === '/assessments/asm_physics_s6a/scores' &&
      applies.length > 0,
  );
  // The notice of an earlier test's apply must be gone before this apply's own is looked for.
  await expect.poll(() => page.getByText('Marks applied to the gradebook.').count(), { timeout: 20_000 }).toBe(0);
  await page.getByRole('button', { name: 'Comment' }).click();
  const dialog = page.getByRole('dialog', { name: 'Comment for the gradebook' });
  await dialog.getByPlaceholder('Optional note shown with the score').fill('  Strong finish on the circuits.  ');
  await dialog.getByRole('button', { name: 'Apply with comment' }).click();
  await page.getByText('Marks applied to the gradebook.').waitFor();
  expect(applies).toEqual([{ comment: 'Strong finish on the circuits.' }]);

  const gradebook = (await (await scores).json()) as {
    entries: { studentId: string; marks: number | null; comment: string | null }[];
  };
  expect(gradebook.entries.find((e) => e.studentId === 'stu_eric_habimana')).toMatchObject({
    marks: score,
    comment: 'Strong finish on the circuits.',
  });
  await row(page, 'Eric Habimana').getByText(`${score}/50`).waitFor();
});

it('removes pages, a single page, and then the whole paper (in the compact layout)', async () => {
  const { page } = session.browser;
  await onPhysicsA(page);
  await row(page, 'Divine Ingabire').click();
  const position = page.getByTestId('page-position');
  await position.getByText('Page 1 of 10').waitFor();

  await page.getByRole('button', { name: 'More page actions' }).click();
  await page.getByRole('menuitem', { name: 'Remove pages…' }).click();
  const bar = page.getByLabel('Remove pages');
  await bar.getByText('0 of 10 selected').waitFor();
  expect(await bar.getByRole('button', { name: 'Remove' }).isDisabled()).toBe(true);
  await page.getByLabel('Toggle page 2 selected').check();
  await page.getByLabel('Toggle page 3 selected').check();
  await bar.getByText('2 of 10 selected').waitFor();
  await bar.getByRole('button', { name: 'Remove 2' }).click();
  await page.getByText('2 pages removed.').waitFor();
  await position.getByText('Page 1 of 8').waitFor();

  await page.getByRole('button', { name: 'Remove page 8' }).click();
  await page.getByText('Page removed.').waitFor();
  await position.getByText('Page 1 of 7').waitFor();

  // The rest goes in the compact layout, where every page is selected: that removes the paper.
  await page.setViewportSize({ width: 600, height: 900 });
  try {
    await page.getByRole('button', { name: 'Select pages to remove' }).click();
    await bar.getByText('0 of 7 selected').waitFor();
    await bar.getByRole('button', { name: 'Select all' }).click();
    await bar.getByRole('button', { name: 'Remove paper' }).click();
    await page.getByText('Paper removed.').waitFor();
    await page.getByText("Use Scan or Add pages to put this student's paper here.").waitFor();
  } finally {
    await page.setViewportSize({ width: 1280, height: 800 });
  }
  await row(page, 'Divine Ingabire').getByText('Not marked').waitFor();
});
