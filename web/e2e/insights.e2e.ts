import { expect, it } from 'vitest';
import { sharedLakesideSession } from './harness';

const session = sharedLakesideSession();

// Physics Paper 1 is set for S6 PCB A (10 pupils, Aline Uwase graded and Eric Habimana applied) and S6 PCB B.
it('shows the insights of the marked papers, writes the AI analysis, and says when a re-mark leaves it behind', async () => {
  const { page } = session.browser;
  await page.goto(session.server.origin);
  await page.getByRole('listitem').filter({ hasText: 'Physics Paper 1' }).first().click();
  await page.getByRole('list', { name: 'Students' }).waitFor();

  await page.getByRole('button', { name: 'Insights' }).click();
  const dialog = page.getByRole('dialog', { name: 'Class insights' });
  await dialog.getByText('Physics Paper 1 · How the class did, and who needs help.').waitFor();
  expect(await dialog.getByRole('radio', { name: 'S6 PCB A' }).isChecked()).toBe(true);
  await dialog.getByRole('group', { name: 'Marked' }).getByText('2 of 10').waitFor();
  await dialog.getByRole('button', { name: /^Aline Uwase · [\d.]+%$/ }).waitFor();
  const panel = dialog.getByRole('region', { name: 'AI analysis' });
  await panel.getByRole('button', { name: 'Generate analysis' }).click();
  await panel.getByText('Analysing 2 marked papers…').waitFor();
  // Read again by itself until the analysis is written.
  await panel.getByRole('button', { name: 'Regenerate' }).waitFor({ timeout: 30_000 });
  await dialog
    .getByRole('region', { name: 'Suggested next steps' })
    .getByText('Practise stating units in every answer.')
    .waitFor();
  expect(await panel.getByText('Papers were marked or changed since. Regenerate to include them.').count()).toBe(0);

  // Export lays the insights out as the print panel's report.
  await dialog.getByRole('button', { name: 'Export' }).click();
  const printPanel = page
    .getByRole('dialog')
    .filter({ has: page.getByRole('heading', { name: 'Class Insights', exact: true }) });
  await printPanel.getByText('Physics Paper 1 — S6 PCB A').waitFor();
  const preview = printPanel.getByRole('region', { name: 'Preview' });
  await preview.getByText('Gradewise class insights').waitFor();
  await preview.getByText(/^AI analysis generated /).waitFor();
  await preview
    .getByRole('region', { name: 'Suggested next steps' })
    .getByText('Practise stating units in every answer.')
    .waitFor();
  expect(await printPanel.getByRole('button', { name: 'Print', exact: true }).isDisabled()).toBe(false);
  await printPanel.getByRole('button', { name: 'Close' }).click();
  await printPanel.waitFor({ state: 'hidden' });

  // A pupil clicked in the view opens their paper.
  await dialog.getByRole('region', { name: 'Who missed what' }).getByRole('button', { name: 'Aline Uwase' }).click();
  await dialog.waitFor({ state: 'hidden' });
  const openRow = page.locator('[role="listitem"][aria-current="true"]');
  await expect.poll(() => openRow.getByTestId('student-name').textContent()).toBe('Aline Uwase');

  await page.getByRole('button', { name: 'Re-mark' }).click();
  await page.getByRole('button', { name: 'Stop marking' }).waitFor();
  await page.getByRole('button', { name: 'Re-mark' }).waitFor({ timeout: 60_000 });

  await page.getByRole('button', { name: 'Insights' }).click();
  await panel.getByText('Papers were marked or changed since. Regenerate to include them.').waitFor();
  await panel.getByRole('button', { name: 'Regenerate' }).click();
  await panel.getByText('Analysing 2 marked papers…').waitFor();
  await panel.getByRole('button', { name: 'Regenerate' }).waitFor({ timeout: 30_000 });
  await expect
    .poll(() => panel.getByText('Papers were marked or changed since. Regenerate to include them.').count())
    .toBe(0);
}, 180_000);
