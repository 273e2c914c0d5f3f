import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, beforeEach, expect, it } from 'vitest';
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
let pages: string;

beforeAll(async () => {
  server = await startDemoServer({ paceMs: 100 });
  pages = mkdtempSync(join(tmpdir(), 'gw-e2e-pages-'));
  for (const n of ['01', '02']) {
    const answer = await fetch(`${server.origin}/demo/gradewise-papers/aline-uwase/page_${n}.jpg`);
    writeFileSync(join(pages, `page_${n}.jpg`), Buffer.from(await answer.arrayBuffer()));
  }
});
afterAll(async () => {
  await closeChromium();
  await server?.stop();
  rmSync(pages, { recursive: true, force: true });
});
beforeEach(async () => {
  browser = await launchBrowser();
});
afterEach(async () => {
  await browser?.close();
});

async function openAssessment(page: Page, className: RegExp, assessment: string) {
  await signIn(page, server.origin);
  await openLakeside(page);
  await openClassAssessment(page, className, assessment);
}

const openPupil = (page: Page, name: string) =>
  page.getByRole('list', { name: 'Students' }).getByRole('listitem').filter({ hasText: name }).click();

it('shows a graded paper (summary, questions with typeset maths, pages turned with the arrow keys) and a gradebook-only mark', async () => {
  const { page } = browser;
  // The demo marker writes plain questions; give the first question of every marked paper some maths.
  await page.route(
    (url) => url.pathname === '/gradewise' && url.searchParams.has('assessmentId'),
    async (route) => {
      const answer = await route.fetch();
      const papers = (await answer.json()) as { questions?: { questionText: string }[] }[];
      for (const p of papers)
        if (p.questions?.[0]) p.questions[0].questionText = 'Find $v = \\frac{d}{t}$ for the car.';
      await route.fulfill({ response: answer, json: papers });
    },
  );
  await openAssessment(page, /^S6 PCB A/, 'Physics Paper 1');
  await openPupil(page, 'Aline Uwase');

  const summary = page.getByLabel('Result summary');
  await summary.getByText('Gradewise result').waitFor();
  const total = (await summary.getByTestId('paper-total').textContent()) ?? '';
  const [earned, max] = total.split(' / ').map(Number);
  expect(max).toBe(50);
  const percent = Math.round((earned! / max!) * 100);
  expect(await summary.getByTestId('paper-percent').textContent()).toBe(`${percent}%`);
  await summary.getByText(percent >= 50 ? 'Pass' : 'Below 50%', { exact: true }).waitFor();

  const questions = page.getByLabel('Questions');
  await questions.getByRole('heading', { name: 'Section A' }).waitFor();
  // The maths typesetter loads with the first formula.
  const formula = questions.locator('.katex').first();
  await formula.waitFor();
  expect(await formula.textContent()).toContain('v=');
  await page.getByLabel('Overall feedback').getByText('Strengths').waitFor();

  const at = (text: string) => page.getByTestId('page-position').getByText(text, { exact: true }).waitFor();
  await at('Page 1 of 10');
  const viewer = page.getByRole('group', { name: 'Pages — use the arrow keys to turn' });
  await viewer.focus();
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowRight');
  await at('Page 3 of 10');
  await viewer.getByRole('img', { name: 'Aline Uwase — page 3' }).waitFor();
  await page.keyboard.press('ArrowLeft');
  await at('Page 2 of 10');
  await page.getByRole('button', { name: 'Go to page 10' }).click();
  await at('Page 10 of 10');

  // A pupil with only a gradebook mark shows that mark, not a Gradewise result.
  await openPupil(page, 'Kevin Manzi');
  const recorded = page.getByLabel('Results');
  await recorded.getByText('Recorded score').waitFor();
  expect(await recorded.getByTestId('recorded-score').textContent()).toBe('41');
  await recorded.getByText('Entered directly in the gradebook — not marked with Gradewise.').waitFor();
});

it('saves, shows and removes a work-group member’s adjustment, refuses one out of range, and tells a pupil in no group', async () => {
  const { page } = browser;
  await openAssessment(page, /^S5 PCB/, 'Biology Field Project');
  await openPupil(page, 'Group 1');
  const band = page.getByLabel('Work group');
  await band.getByText("· every member gets this paper's marks (3 students)").waitFor();

  const total = Number(((await page.getByTestId('paper-total').textContent()) ?? '').split(' / ')[0]);
  const chip = band.getByTestId('member-chip').filter({ hasText: 'Bella' });
  await chip.getByText(`${total}/30`).waitFor();

  await chip.click();
  await page.getByLabel('Points').fill('2');
  await page.getByLabel('Reason (optional)').fill('led the practical');
  await page
    .getByTestId('adjustment-preview')
    .getByText(`${total} for the group + 2 = ${Math.min(total + 2, 30)}/30`)
    .waitFor();
  await page.getByLabel('Reason (optional)').press('Enter');
  await page.getByText('Adjustment saved.').waitFor();
  await chip.getByTestId('member-adjustment').getByText('+2', { exact: true }).waitFor();
  await chip.getByText(`${Math.min(total + 2, 30)}/30`).waitFor();
  await page.getByLabel("Members' marks").getByText('+2 · led the practical').waitFor();

  await chip.click();
  await page.getByLabel('Points').fill('1001');
  await page.getByText('Enter a number from -1000 to 1000.').waitFor();
  expect(await page.getByRole('button', { name: 'Save' }).isDisabled()).toBe(true);

  await page.getByRole('button', { name: 'Remove', exact: true }).click();
  await page.getByText('Adjustment removed.').waitFor();
  await expect.poll(() => chip.getByTestId('member-adjustment').count(), { timeout: 10_000 }).toBe(0);
  await chip.getByText(`${total}/30`).waitFor();

  await openPupil(page, 'Paul Kagame');
  await band.getByText('Not in a group — this paper counts for Paul Kagame only.').waitFor();
});

it('offers "Add pages to mark" in the compact footer until pages are added, then "Start Marking"', async () => {
  const { page } = browser;
  await openAssessment(page, /^S6 PCB B/, 'Physics Paper 1');
  await openPupil(page, 'Yves Gatete');
  await page.setViewportSize({ width: 600, height: 900 });

  const footer = page.getByLabel('Paper actions');
  const main = footer.getByRole('button', { name: 'Add pages to mark' });
  await main.waitFor();
  expect(await main.isDisabled()).toBe(true);
  await page.getByText("Use Scan or Add pages to put this student's paper here.").waitFor();

  const chooser = page.waitForEvent('filechooser');
  await footer.getByRole('button', { name: 'Photos' }).click();
  await (await chooser).setFiles([join(pages, 'page_01.jpg'), join(pages, 'page_02.jpg')]);
  const start = footer.getByRole('button', { name: 'Start Marking' });
  await start.waitFor();
  await expect.poll(() => start.isEnabled(), { timeout: 10_000 }).toBe(true);
  await expect
    .poll(() => page.getByRole('img', { name: /^Yves Gatete — page \d$/ }).count(), { timeout: 10_000 })
    .toBe(2);

  await start.click();
  await page.getByText('Marking started.').waitFor();
  await footer.getByRole('button', { name: 'Stop marking' }).waitFor();
});

/** Whether any part of a button's label is cut off by the space it was given. */
const clipped = (button: import('playwright-core').Locator) =>
  button.evaluate((el) =>
    [el, ...el.querySelectorAll('*')].some((n) => n.scrollWidth > n.clientWidth + 1 && n.clientWidth > 0),
  );

it('shows the compact footer’s buttons whole on a phone-sized window', async () => {
  const { page } = browser;
  await openAssessment(page, /^S6 PCB A/, 'Physics Paper 1');
  await openPupil(page, 'Aline Uwase');
  await page.setViewportSize({ width: 320, height: 640 });
  const footer = page.getByLabel('Paper actions');
  await footer.getByRole('button', { name: 'Re-mark' }).waitFor();
  for (const name of ['Camera', 'Photos', 'Re-mark'])
    expect(await clipped(footer.getByRole('button', { name })), name).toBe(false);
});

it('asks before a re-mark replaces the teacher’s changed points, and keeps them when told to', async () => {
  const { page } = browser;
  await openAssessment(page, /^S6 PCB A/, 'Physics Paper 1');
  await openPupil(page, 'Aline Uwase');
  const summary = page.getByLabel('Result summary');
  await summary.getByText('Click a score to change it, or drag a mark on the paper.').waitFor();
  const remarks: string[] = [];
  page.on('request', (r) => void (r.method() === 'POST' && r.url().endsWith('/remark') && remarks.push(r.url())));

  const cards = page.getByTestId('result-question');
  const pointsName = /^[\d.]+ \/ [\d.]+$/;
  const shown = await cards.getByRole('button', { name: pointsName }).allTextContents();
  const card = cards.nth(shown.findIndex((t) => Number(t.split(' / ')[0]) > 0));
  const label = (await card.getByTestId('question-label').textContent()) ?? '';
  await card.getByRole('button', { name: pointsName }).click();
  await page.getByLabel(`Points for question ${label}`).getByRole('button', { name: 'None' }).click();
  await summary.getByText('1 question adjusted by you').waitFor();
  await page.keyboard.press('Escape');

  const ask = page.getByRole('dialog', { name: 'Re-mark this paper?' });
  await page.getByRole('button', { name: 'Re-mark' }).click();
  expect(await ask.getByLabel('Changes that will be lost').getByRole('listitem').allTextContents()).toEqual([
    'Points you changed on 1 question',
  ]);
  await ask.getByRole('button', { name: 'Keep my changes' }).click();
  await ask.waitFor({ state: 'hidden' });
  await summary.getByText('1 question adjusted by you').waitFor();
  expect(remarks).toEqual([]);

  await page.getByRole('button', { name: 'Re-mark' }).click();
  await ask.getByRole('button', { name: 'Re-mark anyway' }).click();
  await page.getByText('Re-marking started.').waitFor();
  expect(remarks).toHaveLength(1);
});

it('takes pages for a pupil again after the paper made from their first pages was removed', async () => {
  const { page } = browser;
  await openAssessment(page, /^S6 PCB B/, 'Physics Paper 1');
  await openPupil(page, 'Diane Iradukunda');
  const addOne = async () => {
    const chooser = page.waitForEvent('filechooser');
    await page.getByRole('button', { name: 'Add pages' }).first().click();
    await (await chooser).setFiles([join(pages, 'page_01.jpg')]);
    await page.getByText('Pages saved as a draft.').waitFor();
    await page.getByTestId('page-position').getByText('Page 1 of 1').waitFor();
  };
  await addOne();
  await page.getByRole('button', { name: 'Remove the whole paper' }).click();
  await page.getByText('Paper removed.').waitFor();
  await page.getByText("Add Diane Iradukunda's paper").waitFor();
  await addOne();
});
