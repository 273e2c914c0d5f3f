import type { Locator, Page } from 'playwright-core';
import { expect, it, vi } from 'vitest';
import { openClassAssessment, sharedLakesideSession } from './harness';

vi.setConfig({ testTimeout: 120_000, hookTimeout: 120_000 });

// The tests share one signed-in page on S6 PCB A's Physics Paper 1.
const session = sharedLakesideSession();
async function onPhysicsA(page: Page) {
  if (await page.getByRole('list', { name: 'Students' }).isVisible()) return;
  await openClassAssessment(page, /^S6 PCB A/, 'Physics Paper 1');
}
const students = (page: Page) => page.getByRole('list', { name: 'Students' }).getByRole('listitem');
const row = (page: Page, name: string) => students(page).filter({ hasText: name });

/** The text as the screen shows it, after the styles (capitals included) are applied. */
const shown = (locator: Locator) => locator.evaluate((e: HTMLElement) => e.innerText);

it('shows the words of the pills as they are written', async () => {
  const { page } = session.browser;
  await onPhysicsA(page);
  // Eric Habimana's paper is applied, the pupils without a paper are not marked.
  const pills = await students(page).locator('.mantine-Badge-root').all();
  const words = new Set(await Promise.all(pills.map(shown)));
  expect(words).toContain('Not marked');
  for (const word of words) expect(word).not.toMatch(/^[A-Z\s]{4,}$/);
});

it('rings the pupil row that the keyboard reaches, inside the list', async () => {
  const { page } = session.browser;
  await onPhysicsA(page);
  await students(page).first().focus();
  await page.keyboard.press('Tab');
  const ring = await page.evaluate(() => {
    const focused = document.activeElement as HTMLElement;
    const style = getComputedStyle(focused);
    let scroller = focused.parentElement;
    while (scroller && !['auto', 'scroll', 'hidden'].includes(getComputedStyle(scroller).overflowX))
      scroller = scroller.parentElement;
    const box = focused.getBoundingClientRect();
    const clip = (scroller ?? document.documentElement).getBoundingClientRect();
    const reach = Number.parseFloat(style.outlineWidth) + Number.parseFloat(style.outlineOffset);
    return {
      row: focused.getAttribute('role'),
      style: style.outlineStyle,
      width: Number.parseFloat(style.outlineWidth),
      inside: box.left - reach >= clip.left && box.right + reach <= clip.right,
    };
  });
  expect(ring).toEqual({ row: 'listitem', style: 'solid', width: 2, inside: true });
});

it('keeps a paper’s results in view and the client in place whatever its feedback holds', async () => {
  const { page } = session.browser;
  await onPhysicsA(page);
  await row(page, 'Aline Uwase').click();
  const questions = page.getByRole('group', { name: 'Questions' }).or(page.locator('[aria-label="Questions"]'));
  await questions.getByTestId('result-question').first().waitFor();
  const first = questions.getByTestId('result-question').first();
  await first.getByRole('button', { name: 'Edit feedback' }).click();
  const away = 'http://127.0.0.1:9/notes';
  await first
    .getByRole('textbox', { name: /^Feedback for question / })
    .fill(
      `Huge $\\rule{400em}{400em}$ box. [Run](javascript:location.reload()) it, [sign in](/login) again, read [the notes](${away}).`,
    );
  await first.getByRole('button', { name: 'Save feedback' }).click();
  const feedback = first.locator('.gw-formatted').filter({ hasText: 'box.' });
  await feedback.waitFor();

  // The rule is capped at a few lines: the feedback stays about as tall as a paragraph.
  const height = await feedback.evaluate((e) => e.getBoundingClientRect().height);
  expect(height).toBeLessThan(200);
  await questions.getByTestId('result-question').nth(1).scrollIntoViewIfNeeded();
  expect(await questions.getByTestId('result-question').nth(1).isVisible()).toBe(true);

  // Neither the script nor the address inside the client lead anywhere.
  const address = page.url();
  await page.evaluate(() => ((window as unknown as { stillHere: boolean }).stillHere = true));
  await feedback.getByText('Run').click();
  await feedback.getByText('sign in').click();
  expect(await feedback.locator('a').count()).toBe(1);
  expect(page.url()).toBe(address);
  expect(await page.evaluate(() => (window as unknown as { stillHere?: boolean }).stillHere)).toBe(true);

  // A web address opens beside the client, which stays as it was.
  await page.context().route(away, (route) => route.fulfill({ contentType: 'text/html', body: '<p>Notes</p>' }));
  const [opened] = await Promise.all([
    page.waitForEvent('popup'),
    feedback.getByRole('link', { name: 'the notes' }).click(),
  ]);
  expect(opened.url()).toBe(away);
  expect(await opened.evaluate(() => window.opener)).toBeNull();
  await opened.close();
  expect(page.url()).toBe(address);
  expect(await page.evaluate(() => (window as unknown as { stillHere?: boolean }).stillHere)).toBe(true);
});
