import type { Page, Route } from 'playwright-core';
import { expect, it } from 'vitest';
import { launchBrowser, openLakeside, sharedLakesideSession, signIn } from './harness';

const session = sharedLakesideSession();

async function fillPhysicsForThree(page: Page, name: string, group = false) {
  await page.getByRole('button', { name: 'Create assessment' }).first().click();
  const dialog = page.getByRole('dialog', { name: 'New assessment' });
  await dialog.getByLabel('Name').fill(name);
  await dialog.getByRole('combobox', { name: 'Subject' }).click();
  await page.getByRole('option', { name: 'Physics', exact: true }).click();
  for (const cls of ['S6 PCB A', 'S6 PCB B', 'S5 PCB']) await dialog.getByText(cls).click();
  if (group) await dialog.getByLabel('Each group').check();
  return dialog;
}

/** Holds a route's request until the test lets it go, recording its body. */
function hold(page: Page, path: string) {
  const seen: { body: unknown; route: Route }[] = [];
  let arrived: () => void = () => {};
  const first = new Promise<void>((r) => (arrived = r));
  void page.route(`${session.server.origin}${path}`, (route) => {
    if (route.request().method() !== 'POST') return route.fallback();
    seen.push({ body: route.request().postDataJSON(), route });
    arrived();
  });
  return { seen, first };
}

it('checks the form rules after the first attempt', async () => {
  const { page } = session.browser;
  await page.getByRole('button', { name: 'Create assessment' }).first().click();
  const dialog = page.getByRole('dialog', { name: 'New assessment' });
  await dialog.getByLabel('Out of').fill('12a');
  expect(await dialog.getByLabel('Out of').inputValue()).toBe('12');
  await dialog.getByLabel('Out of').fill('1001');
  await dialog.getByLabel('Pages per student').fill('55');
  expect(await dialog.getByLabel('Pages per student').inputValue()).toBe('40');
  await dialog.getByRole('button', { name: 'Create assessment' }).click();
  await dialog.getByText('Enter a name.').waitFor();
  await dialog.getByText('Use 1 to 1000.').waitFor();
  await dialog.getByText('Pick at least one class.').waitFor();
  await dialog.getByLabel('Out of').fill('50');
  await expect.poll(() => dialog.getByText('Use 1 to 1000.').count()).toBe(0);
  await dialog.getByRole('button', { name: 'Cancel' }).click();
});

it('creates for three classes in one request with client-made ids, opening the first copy before the answer', async () => {
  const { page } = session.browser;
  const held = hold(page, '/assessments/group');
  const dialog = await fillPhysicsForThree(page, 'Forces quiz');
  await dialog.getByRole('button', { name: 'Create assessment' }).click();
  await held.first;
  await page
    .getByTestId('assessment-detail')
    .getByText(/^Saving…/)
    .waitFor();
  await page.getByRole('heading', { name: 'Forces quiz' }).waitFor();
  const body = held.seen[0]!.body as { ids: string[]; groupId: string; classIds: string[] };
  expect(body.ids).toHaveLength(3);
  for (const id of body.ids) expect(id).toMatch(/^asm_[0-9A-Z]{26}$/);
  expect(body.groupId).toMatch(/^asg_[0-9A-Z]{26}$/);
  expect(body.classIds).toHaveLength(3);
  expect(page.url()).toContain(`/assessments/${body.ids[0]}`);
  await held.seen[0]!.route.continue();
  await page.getByText('Assessment added for 3 classes.').waitFor();
  await expect.poll(() => page.getByTestId('assessment-detail').textContent()).not.toContain('Saving…');
  await page.unroute(`${session.server.origin}/assessments/group`);
  expect(held.seen).toHaveLength(1);
});

it('removes the previews and closes the copy when the create fails', async () => {
  const { page } = session.browser;
  await page.goto(session.server.origin);
  await page.getByRole('list', { name: 'Assessment list' }).waitFor();
  const held = hold(page, '/assessments/group');
  const dialog = await fillPhysicsForThree(page, 'Doomed test');
  await dialog.getByRole('button', { name: 'Create assessment' }).click();
  await held.first;
  await page
    .getByTestId('assessment-detail')
    .getByText(/^Saving…/)
    .waitFor();
  await held.seen[0]!.route.abort('connectionrefused');
  await page.getByRole('list', { name: 'Assessment list' }).waitFor();
  await page
    .getByText(/Couldn't add the assessment|connection/i)
    .first()
    .waitFor();
  await expect.poll(() => page.getByRole('listitem').filter({ hasText: 'Doomed test' }).count()).toBe(0);
  await page.unroute(`${session.server.origin}/assessments/group`);
});

it('leaves the teacher on the assessment they moved on to when the create fails', async () => {
  const { page } = session.browser;
  await page.goto(session.server.origin);
  const list = page.getByRole('list', { name: 'Assessment list' });
  await list.waitFor();
  const held = hold(page, '/assessments/group');
  const dialog = await fillPhysicsForThree(page, 'Stray test');
  await dialog.getByRole('button', { name: 'Create assessment' }).click();
  await held.first;
  await page
    .getByTestId('assessment-detail')
    .getByText(/^Saving…/)
    .waitFor();
  await page.getByRole('button', { name: 'Assessments' }).click();
  await list.getByRole('listitem').filter({ hasText: 'Stray test' }).waitFor();
  await list.getByRole('listitem').filter({ hasNotText: 'Stray test' }).first().click();
  await page.waitForURL(/\/assessments\/asm_/);
  const movedTo = page.url();
  expect(movedTo).not.toContain((held.seen[0]!.body as { ids: string[] }).ids[0]);
  await expect.poll(() => page.getByTestId('assessment-detail').textContent()).not.toContain('Saving…');

  await held.seen[0]!.route.abort('connectionrefused');
  await page
    .getByText(/Couldn't add the assessment|connection/i)
    .first()
    .waitFor();
  expect(page.url()).toBe(movedTo);
  await page.getByTestId('assessment-detail').waitFor();
  await page.unroute(`${session.server.origin}/assessments/group`);
});

it.each([
  ['en-GB', 'DD/MM/YYYY', '4/1/2027', '04/01/2027', '4 Jan'],
  ['en-US', 'MM/DD/YYYY', '1/4/2027', '01/04/2027', 'Jan 4'],
])('takes and shows the date the %s way', async (locale, pattern, typed, shown, header) => {
  const context = await session.browser.context
    .browser()!
    .newContext({ locale, viewport: { width: 1280, height: 800 } });
  try {
    const page = await context.newPage();
    await signIn(page, session.server.origin);
    await openLakeside(page);
    await page.getByRole('button', { name: 'Create assessment' }).first().click();
    const dialog = page.getByRole('dialog', { name: 'New assessment' });
    await dialog.getByLabel('Name').fill(`Dated quiz ${locale}`);
    await dialog.getByRole('combobox', { name: 'Subject' }).click();
    await page.getByRole('option', { name: 'Physics', exact: true }).click();
    await dialog.getByText('S6 PCB A').click();
    const date = dialog.getByRole('textbox', { name: 'Date' });
    expect(await date.getAttribute('placeholder')).toBe(pattern);
    await date.fill('31/31/2027');
    await dialog.getByRole('button', { name: 'Create assessment' }).click();
    await dialog.getByText(`Enter the date as ${pattern}.`).waitFor();
    await date.fill(typed);
    await date.blur();
    expect(await date.inputValue()).toBe(shown);
    const sent = page.waitForRequest((r) => r.method() === 'POST' && new URL(r.url()).pathname === '/assessments');
    await dialog.getByRole('button', { name: 'Create assessment' }).click();
    expect((await sent).postDataJSON()).toMatchObject({ administeredOn: '2027-01-04' });
    await page.getByText('Assessment added.').waitFor();
    await expect.poll(() => page.getByTestId('assessment-detail').textContent()).toContain(header);
  } finally {
    await context.close();
  }
});

it('creates group work split into groups at once', async () => {
  const { page } = session.browser;
  await page.goto(session.server.origin);
  await page.getByRole('list', { name: 'Assessment list' }).waitFor();
  const dialog = await fillPhysicsForThree(page, 'Group lab', true);
  await dialog.getByLabel('Put the class in groups of').check();
  // Groups of 5 instead of 4: S6 PCB A's ten pupils make two groups.
  await dialog.getByRole('button', { name: 'More per group' }).click();
  await expect.poll(() => dialog.getByLabel('Group size').textContent()).toBe('5');
  await dialog.getByRole('button', { name: 'Create assessment' }).click();
  await page.getByText('Assessment added for 3 classes.').waitFor();
  await page.getByTestId('group-line').getByText('Group work · 2 groups').waitFor({ timeout: 15_000 });
  await page.getByTestId('group-line').getByText('Everyone is in a group').waitFor();

  // Taking a member out of a group without a paper just sends the others.
  await page.getByTestId('group-line').click();
  const groups = page.getByRole('dialog', { name: 'Groups' });
  // The dialog lists the members once the class's papers and groups are read.
  await groups
    .getByRole('button', { name: /^Take .* out of / })
    .first()
    .waitFor();
  const before = await groups.getByRole('button', { name: /^Take .* out of / }).count();
  await groups
    .getByRole('button', { name: /^Take .* out of / })
    .first()
    .click();
  await page
    .getByText(/ saved\.$/)
    .first()
    .waitFor();
  await expect.poll(() => groups.getByRole('button', { name: /^Take .* out of / }).count()).toBe(before - 1);
  await groups.getByText('Not in a group · they hand in papers of their own').waitFor();
});

it('sets an assessment for another class, then deletes one copy while the other keeps its own', async () => {
  const { page } = session.browser;
  await page.goto(session.server.origin);
  await page.getByRole('listitem').filter({ hasText: 'Chemistry Mock Exam' }).click();
  await page.getByRole('button', { name: 'Set for more classes' }).click();
  const dialog = page.getByRole('dialog', { name: 'Set for more classes' });
  await dialog.getByLabel(/^S6 PCB B/).check();
  await dialog.getByRole('button', { name: 'Add class' }).click();
  await page.getByText('Class added.').waitFor();

  await page.getByRole('button', { name: 'Chemistry Mock Exam', exact: true }).click();
  await page.getByRole('dialog', { name: 'Edit assessment' }).getByRole('button', { name: 'Delete' }).click();
  const confirm = page.getByRole('dialog', { name: 'Delete Chemistry Mock Exam?' });
  await confirm
    .getByText('It goes from S6 PCB A only — S6 PCB B keeps theirs. Its scores leave the gradebook and report cards.')
    .waitFor();
  await confirm.getByRole('button', { name: 'Delete' }).click();
  await page.getByText('Assessment deleted.').waitFor();
  await page.getByRole('list', { name: 'Assessment list' }).waitFor();
  const rows = page.getByRole('listitem').filter({ hasText: 'Chemistry Mock Exam' });
  await expect
    .poll(async () => (await rows.count()) === 1 && !(await rows.textContent())?.includes('S6 PCB A'))
    .toBe(true);
});

it('says when the school years cannot be read, and Try again brings the list', async () => {
  // A fresh browser: the shared one keeps the years it read in its stored query cache.
  const { page, close } = await launchBrowser();
  try {
    const yearsRead = (url: URL) => url.pathname === '/academic/years';
    await page.route(yearsRead, (route) =>
      route.fulfill({ status: 503, json: { type: 'api_error', code: 'unavailable', message: 'Years are resting.' } }),
    );
    await signIn(page, session.server.origin);
    await openLakeside(page);
    await page.getByText("Couldn't load assessments").waitFor();
    await page.getByText('Years are resting.').waitFor();
    await page.unroute(yearsRead);
    await page.getByRole('button', { name: 'Try again' }).click();
    await page
      .getByRole('list', { name: 'Assessment list' })
      .getByRole('listitem')
      .filter({ hasText: 'Physics Paper 1' })
      .first()
      .waitFor();
  } finally {
    await close();
  }
});

it('keeps the list and the assessments loading when a new and an existing assessment get a page count, also after a restart', async () => {
  const { page } = session.browser;
  const list = page.getByRole('list', { name: 'Assessment list' });
  const row = (name: string) => list.getByRole('listitem').filter({ hasText: name });
  await page.goto(session.server.origin);
  await list.waitFor();

  await page.getByRole('button', { name: 'Create assessment' }).first().click();
  const create = page.getByRole('dialog', { name: 'New assessment' });
  await create.getByLabel('Name').fill('Two-page test');
  await create.getByRole('combobox', { name: 'Subject' }).click();
  await page.getByRole('option', { name: 'Physics', exact: true }).click();
  await create.getByText('S6 PCB A').click();
  await create.getByLabel('Pages per student').fill('2');
  await create.getByRole('button', { name: 'Create assessment' }).click();
  await page.getByText('Assessment added.').waitFor();
  await expect.poll(() => page.getByTestId('assessment-detail').textContent()).not.toContain('Saving…');
  await page.getByRole('list', { name: 'Students' }).getByRole('listitem').first().waitFor();

  // An assessment with papers and marks, set for two classes: both copies get the count.
  await page.goto(session.server.origin);
  await row('Physics Paper 1').first().click();
  await page.getByRole('list', { name: 'Students' }).getByRole('listitem').filter({ hasText: 'Aline Uwase' }).waitFor();
  await page.getByRole('button', { name: 'Physics Paper 1', exact: true }).click();
  const edit = page.getByRole('dialog', { name: 'Edit assessment' });
  await edit.getByLabel('Pages per student').fill('4');
  await edit.getByRole('button', { name: 'Save', exact: true }).click();
  await page.getByText('Assessment updated.').waitFor();

  // A restart reads everything from the server again.
  await page.goto(session.server.origin);
  await row('Two-page test')
    .getByText(/2-page paper/)
    .waitFor();
  await row('Physics Paper 1')
    .getByText(/4-page paper/)
    .waitFor();
  expect(await page.getByText("Couldn't load assessments").count()).toBe(0);
  for (const [name, pupil] of [
    ['Physics Paper 1', 'Aline Uwase'],
    ['Two-page test', 'Aline Uwase'],
  ] as const) {
    await page.goto(session.server.origin);
    await row(name).first().click();
    await page.getByRole('list', { name: 'Students' }).getByRole('listitem').filter({ hasText: pupil }).waitFor();
    expect(await page.getByText("Couldn't load the assessment").count()).toBe(0);
  }
});
