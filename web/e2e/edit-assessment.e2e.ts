import type { Locator, Page } from 'playwright-core';
import { expect, it } from 'vitest';
import { sharedLakesideSession } from './harness';

const session = sharedLakesideSession();

/**
 * Moves within the app (history back) rather than reloading, so the page never
 * starts from a persisted cache written before the last change.
 */
async function toBrowser(page: Page) {
  const list = page.getByRole('list', { name: 'Assessment list' });
  if (!(await list.isVisible())) await page.goBack();
  await list.waitFor();
}

async function openFromBrowser(page: Page, name: string) {
  await toBrowser(page);
  await browserRows(page, name).first().click();
  await page.getByRole('heading', { name }).waitFor();
}

async function editForm(page: Page, name: string) {
  await page.getByRole('button', { name, exact: true }).click();
  return page.getByRole('dialog', { name: 'Edit assessment' });
}

/** Clicks and waits for the notice that click brings; an earlier one with the same text is let go first. */
async function clickForNotice(page: Page, button: Locator, text: string) {
  const notices = page.getByText(text, { exact: true });
  await expect.poll(() => notices.count(), { timeout: 15_000 }).toBe(0);
  await button.click();
  await notices.first().waitFor();
}

const browserRows = (page: Page, name: string) =>
  page.getByRole('list', { name: 'Assessment list' }).getByRole('listitem').filter({ hasText: name });

it('saves a new name and maximum, and the header shows them', async () => {
  const { page } = session.browser;
  await openFromBrowser(page, 'Chemistry Mock Exam');
  const dialog = await editForm(page, 'Chemistry Mock Exam');
  expect(await dialog.getByLabel('Name').inputValue()).toBe('Chemistry Mock Exam');
  await dialog.getByLabel('Name').fill('Chemistry Final');
  await dialog.getByLabel('Out of').fill('6o0');
  await clickForNotice(page, dialog.getByRole('button', { name: 'Save', exact: true }), 'Assessment updated.');
  await page.getByRole('heading', { name: 'Chemistry Final' }).waitFor();
  await expect.poll(() => page.getByTestId('assessment-detail').textContent()).toContain('out of 60');
});

it('attaches a marking guide, which then shows as saved and opens in its own dialog', async () => {
  const { page } = session.browser;
  await page.getByRole('heading', { name: 'Chemistry Final' }).waitFor();
  let dialog = await editForm(page, 'Chemistry Final');
  await dialog
    .locator('input[type=file]')
    .setInputFiles({ name: 'key.pdf', mimeType: 'application/pdf', buffer: Buffer.from('%PDF-1.4\n%%EOF\n') });
  await dialog.getByText('key.pdf · 1 KB').waitFor();
  await dialog.getByText('Papers already marked keep their marks — mark them again to use the change.').waitFor();
  await clickForNotice(page, dialog.getByRole('button', { name: 'Save', exact: true }), 'Assessment updated.');

  dialog = await editForm(page, 'Chemistry Final');
  await dialog.getByText('key.pdf', { exact: true }).waitFor();
  await dialog.getByRole('button', { name: 'Replace' }).waitFor();
  await dialog.getByRole('button', { name: '1 KB · attached' }).click();
  const viewer = page.getByRole('dialog', { name: 'key.pdf' });
  await viewer.getByText('The marking guide Gradewise marks every paper with.').waitFor();
  expect(await viewer.locator('iframe').getAttribute('src')).toMatch(/^http:\/\/127\.0\.0\.1:\d+\//);
  // Escape closes the guide's dialog only, leaving the form open. Chromium's
  // PDF viewer takes the keyboard focus once it has loaded, and keys pressed
  // there stay in the frame, so the focus is put back on the dialog's own text.
  await expect
    .poll(async () => {
      if ((await viewer.count()) > 0) {
        await viewer
          .getByText('The marking guide Gradewise marks every paper with.')
          .click({ timeout: 2_000 })
          .catch(() => {});
        await page.keyboard.press('Escape');
        await viewer.waitFor({ state: 'detached', timeout: 2_000 }).catch(() => {});
      }
      return viewer.count();
    })
    .toBe(0);
  await dialog.getByText('key.pdf', { exact: true }).waitFor();
  await dialog.getByRole('button', { name: 'Cancel' }).click();
});

it('unticking the opened class warns about its marked students, removes its copy and opens the one that stays', async () => {
  const { page } = session.browser;
  await toBrowser(page);
  await page.getByRole('combobox', { name: 'Class' }).click();
  await page.getByRole('option', { name: /^S6 PCB A/ }).click();
  // With a class filter each copy is its own row; the list stays until the filtered one arrives.
  await browserRows(page, 'Physics Paper 1').filter({ hasText: 'also S6 PCB B' }).click();
  await page.getByRole('heading', { name: 'Physics Paper 1' }).waitFor();
  const dialog = await editForm(page, 'Physics Paper 1');
  await dialog.getByText('S6 PCB A', { exact: false }).first().click();
  await dialog
    .getByText(
      "S6 PCB A's copy is deleted when you save — with 2 marked students. Their scores leave the gradebook and report cards.",
    )
    .waitFor();
  await dialog.getByText('Changes apply to S6 PCB B too, except the date.').waitFor();
  await clickForNotice(page, dialog.getByRole('button', { name: 'Save and remove S6 PCB A' }), 'Assessment updated.');
  await expect.poll(() => page.url()).toContain('/assessments/asm_physics_s6b');
  await expect.poll(() => page.getByTestId('assessment-classes').textContent()).toBe('ClassS6 PCB B');

  await toBrowser(page);
  await page.getByRole('combobox', { name: 'Class' }).click();
  await page.getByRole('option', { name: 'All classes' }).click();
  const rows = browserRows(page, 'Physics Paper 1');
  await rows.first().waitFor();
  await expect
    .poll(async () => (await rows.count()) === 1 && !(await rows.textContent())?.includes('S6 PCB A'))
    .toBe(true);
});

it('switching to group work splits the class and shows the group-work line', async () => {
  const { page } = session.browser;
  await openFromBrowser(page, 'Chemistry Final');
  expect(await page.getByTestId('group-line').count()).toBe(0);
  const dialog = await editForm(page, 'Chemistry Final');
  await dialog.getByLabel('Each group').check();
  await dialog.getByLabel('Put the class in groups of').check();
  await clickForNotice(page, dialog.getByRole('button', { name: 'Save', exact: true }), 'This is group work now.');
  await page.getByTestId('group-line').getByText('Group work · 3 groups').waitFor({ timeout: 15_000 });
  await page.getByTestId('group-line').getByText('Everyone is in a group').waitFor();
});

it('keeps group work once a group has handed in a paper', async () => {
  const { page } = session.browser;
  await openFromBrowser(page, 'Biology Field Project');
  const dialog = await editForm(page, 'Biology Field Project');
  await dialog.getByText('Groups have handed in papers, so it stays group work.').waitFor();
  expect(await dialog.getByLabel('Each student').isDisabled()).toBe(true);
  await dialog.getByRole('button', { name: 'Cancel' }).click();
  await expect.poll(() => page.getByRole('dialog', { name: 'Edit assessment' }).count()).toBe(0);
});

it('deletes from the edit form', async () => {
  const { page } = session.browser;
  await openFromBrowser(page, 'Chemistry Final');
  const dialog = await editForm(page, 'Chemistry Final');
  await dialog.getByRole('button', { name: 'Delete' }).click();
  const confirm = page.getByRole('dialog', { name: 'Delete Chemistry Final?' });
  await confirm.getByText('Its scores leave the gradebook and report cards.').waitFor();
  await clickForNotice(page, confirm.getByRole('button', { name: 'Delete' }), 'Assessment deleted.');
  await page.getByRole('list', { name: 'Assessment list' }).waitFor();
  await expect.poll(() => browserRows(page, 'Chemistry Final').count()).toBe(0);
});

it('group work set for several classes offers a chooser of its copies', async () => {
  const { page } = session.browser;
  await openFromBrowser(page, 'Physics Paper 1');
  let dialog = await editForm(page, 'Physics Paper 1');
  await dialog.getByLabel('Each group').check();
  await dialog.getByLabel("I'll make the groups myself").check();
  await clickForNotice(page, dialog.getByRole('button', { name: 'Save', exact: true }), 'This is group work now.');
  await page.getByTestId('group-line').getByText('Group work · no groups yet').waitFor();

  await page.getByRole('button', { name: 'Set for more classes' }).click();
  const more = page.getByRole('dialog', { name: 'Set for more classes' });
  await more.getByLabel(/^S6 PCB A/).check();
  await clickForNotice(page, more.getByRole('button', { name: 'Add class' }), 'Class added.');
  const from = page.url();
  await page.getByRole('combobox', { name: 'Class · 2 sitting it' }).click();
  await page.getByRole('option', { name: 'S6 PCB A' }).click();
  await expect.poll(() => page.url()).not.toBe(from);
  await expect.poll(() => page.getByRole('combobox', { name: 'Class · 2 sitting it' }).inputValue()).toBe('S6 PCB A');

  dialog = await editForm(page, 'Physics Paper 1');
  await dialog.getByLabel('Each student').check();
  await dialog.getByText('The groups will be removed — each student hands in their own paper.').waitFor();
  await dialog.getByText('Changes apply to S6 PCB B too, except the date.').waitFor();
  await dialog.getByRole('button', { name: 'Cancel' }).click();
});
