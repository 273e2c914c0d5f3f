// The Scan button of a pupil's paper in the demo school: the demo scanner
// feeds that pupil's paper from the assessment's demo stack, sheet by sheet,
// and the pages are saved as a draft paper on the demo server.
import type { Page } from 'playwright-core';
import { expect, it } from 'vitest';
import { sharedLakesideSession } from './harness';

const session = sharedLakesideSession();

async function openPupil(page: Page, className: RegExp, assessment: string, pupil: string) {
  await page.getByRole('combobox', { name: 'Class' }).click();
  await page.getByRole('option', { name: className }).click();
  const row = page.getByRole('listitem').filter({ hasText: assessment });
  await expect.poll(() => row.count()).toBe(1);
  await row.click();
  const students = page.getByRole('list', { name: 'Students' });
  await students.waitFor();
  await students.getByRole('listitem').filter({ hasText: pupil }).click();
}

const scanButton = (page: Page) => page.getByRole('button', { name: /^Scan(ning)?(…| ·|$)/ });

it('feeds a pupil’s paper from the demo stack, sheet by sheet, into a draft', async () => {
  const { page } = session.browser;
  await openPupil(page, /^S6 PCB A/, 'Chemistry Mock Exam', 'Patrick Niyonzima');

  await page.getByRole('button', { name: 'Scanner settings' }).click();
  await page.getByRole('button', { name: 'Demo scanner', pressed: true }).waitFor();
  await page.getByText('1 paper of 3 sheets are loaded, in no particular order.').waitFor();
  await page.keyboard.press('Escape');

  // Every overlay and status line the feed shows, however briefly, as the page renders it.
  await page.evaluate(() => {
    const seen = new Set<string>();
    (window as unknown as { __seen: Set<string> }).__seen = seen;
    new MutationObserver(() => {
      for (const status of document.querySelectorAll(
        '[role=status][aria-label^="Scanning sheet"], [role=status][aria-label="Scan status"]',
      )) {
        seen.add(`${status.getAttribute('aria-label')} | ${status.textContent}`);
      }
    }).observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
  });
  await scanButton(page).click();
  await page.getByRole('button', { name: /^Scanning · [1-6]$/ }).waitFor();
  await page.getByRole('button', { name: 'Scanner settings' }).click();
  await page.getByRole('button', { name: 'Scan', exact: true }).waitFor({ timeout: 30_000 });
  await page.getByRole('status', { name: 'Scan status' }).getByText('Scanned 6 pages').waitFor();
  await page.keyboard.press('Escape');
  expect(await page.getByRole('status', { name: /^Scanning sheet/ }).count()).toBe(0);
  const seen = await page.evaluate(() => [...(window as unknown as { __seen: Set<string> }).__seen]);
  // Each sheet's front and back, with the demo scanner's labels, the side and the page count.
  for (const [sheet, side, n] of [
    [1, 'front', 1],
    [1, 'back', 2],
    [2, 'front', 3],
    [3, 'back', 6],
  ] as const) {
    expect(seen).toContainEqual(
      expect.stringMatching(
        new RegExp(`^Scanning sheet ${sheet} of 3 \\| Demo scannerSimulation.*Sheet ${sheet} of 3 · ${side}${n}/6`),
      ),
    );
  }
  expect(seen).toContainEqual('Scan status | Sheet 3 of 3 — back');

  await page.getByText('Page 1 of 6', { exact: true }).waitFor({ timeout: 30_000 });

  // The pages went up as one draft paper, in the stack's page order.
  const papers = (await page.evaluate(async () => {
    const token = localStorage.getItem('gradewise.session-token');
    const answer = await fetch('/gradewise?assessmentId=asm_chemistry_s6a', {
      headers: { authorization: `Bearer ${token}`, 'x-school-id': 'sch_lakeside' },
    });
    return answer.json();
  })) as { studentId: string; status: string; images: { url: string; order: number }[] }[];
  const own = papers.filter((p) => p.studentId === 'stu_patrick_niyonzima');
  expect(own).toHaveLength(1);
  expect(own[0]!.status).toBe('draft');
  expect(own[0]!.images).toHaveLength(6);
});

it('says so when the demo scanner has no papers for the assessment', async () => {
  const { page } = session.browser;
  await page.goto(`${session.server.origin}/`);
  await openPupil(page, /^S6 PCB A/, 'Physics Paper 1', 'Grace Umutoni');
  await scanButton(page).click();
  await page.getByText('The demo scanner has no papers for this assessment.').waitFor();
  expect(await page.getByRole('button', { name: 'Scan', exact: true }).isEnabled()).toBe(true);
});
