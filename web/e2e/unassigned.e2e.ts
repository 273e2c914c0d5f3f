import type { Page } from 'playwright-core';
import { expect, it } from 'vitest';
import { openClassAssessment, sharedLakesideSession } from './harness';

const session = sharedLakesideSession({ paceMs: 250 });

/** Keeps a paper nobody was found for on the Chemistry mock, as the scan session does. */
async function keep(page: Page, paper: { sample: string; readName?: string; readCode: string }) {
  const status = await page.evaluate(async ({ sample, readName, readCode }) => {
    const token = localStorage.getItem('gradewise.session-token');
    const pages = ['01', '02'].map((n) => ({
      url: `${location.origin}/demo/gradewise-papers/${sample}/page_${n}.jpg`,
    }));
    const answer = await fetch('/gradewise/unassigned', {
      method: 'POST',
      headers: { authorization: `Bearer ${token}`, 'x-school-id': 'sch_lakeside', 'content-type': 'application/json' },
      body: JSON.stringify({
        assessmentId: 'asm_chemistry_s6a',
        images: pages,
        readName: readName ?? null,
        readCode,
        suggestedStudentId: null,
      }),
    });
    return answer.status;
  }, paper);
  expect(status).toBe(201);
}

const keptRow = (page: Page, readAs: string) =>
  page
    .getByRole('list', { name: 'Unassigned papers' })
    .getByRole('listitem')
    .filter({ hasText: `Read as “${readAs}”` });
const pupilRow = (page: Page, name: string) =>
  page.getByRole('list', { name: 'Students' }).getByRole('listitem').filter({ hasText: name });

it('assigns a kept paper to a pupil, whose marking runs to the end; re-identifies the rest and removes one', async () => {
  const { page } = session.browser;
  await keep(page, { sample: 'chemistry-mock-unnamed', readCode: 'first' });
  await keep(page, { sample: 'chemistry-mock-aline-uwase', readCode: 'second' });
  await keep(page, { sample: 'chemistry-mock-unnamed', readName: 'Jean Mugisha', readCode: 'third' });
  await keep(page, { sample: 'chemistry-mock-unnamed', readCode: 'fourth' });
  await openClassAssessment(page, /^S6 PCB A/, 'Chemistry Mock Exam');
  // Papers kept without a pupil are listed under the Auto view's steps.
  await page.getByRole('switch', { name: 'Auto' }).check();

  const papers = page.getByRole('region', { name: 'Unassigned papers' });
  await papers.getByText('Kept on the assessment until you say whose they are').waitFor();
  await expect
    .poll(() => papers.getByRole('list', { name: 'Unassigned papers' }).getByRole('listitem').count())
    .toBe(4);

  // The first paper's pages, one of them seen larger.
  await keptRow(page, 'first').getByRole('button', { name: 'See page 2' }).click();
  await page.getByRole('img', { name: 'Page 2' }).waitFor();
  await page.keyboard.press('Escape');

  // Given to Jean Mugisha from the list: a new paper whose marking starts and ends marked.
  await keptRow(page, 'first').getByRole('button', { name: 'Assign to… (2)' }).click();
  const picker = page.getByRole('dialog', { name: 'Assign to… (2)' });
  await picker.getByRole('textbox', { name: 'Search students' }).fill('mugisha');
  await picker.getByRole('button', { name: /^Jean Mugisha/ }).click();
  await page.getByText("Marking Jean Mugisha's paper.").waitFor();
  await expect.poll(() => keptRow(page, 'first').count()).toBe(0);
  await pupilRow(page, 'Jean Mugisha').getByText('Marked').waitFor({ timeout: 90_000 });

  // Re-identified: Aline's pages go to her; the paper read as Jean's stays, pointing at him; the unnamed one is nobody's.
  await papers.getByRole('button', { name: 'Re-identify' }).first().click();
  await page
    .getByText(
      '1 paper found and marking · 1 student already has a marked paper — see "Looks like…" · 1 paper still nobody\'s.',
    )
    .waitFor({ timeout: 30_000 });
  await expect.poll(() => keptRow(page, 'second').count()).toBe(0);
  await keptRow(page, 'Jean Mugisha').getByRole('button', { name: 'Looks like Jean Mugisha (S6 PCB A)?' }).waitFor();
  await pupilRow(page, 'Aline Uwase')
    .getByText(/Marking…|Marked/)
    .waitFor({ timeout: 30_000 });

  // Removed after confirming.
  await keptRow(page, 'fourth').getByRole('button', { name: 'Remove this paper' }).click();
  await page
    .getByRole('dialog', { name: 'Remove this paper? Its pages are deleted.' })
    .getByRole('button', { name: 'Remove paper' })
    .click();
  await page.getByText('Paper removed.').waitFor();
  await expect
    .poll(() => papers.getByRole('list', { name: 'Unassigned papers' }).getByRole('listitem').count())
    .toBe(1);
  await papers.getByLabel('1 unassigned').waitFor();
}, 240_000);
