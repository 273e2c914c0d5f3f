import type { Locator, Page } from 'playwright-core';
import { expect, it } from 'vitest';
import { launchBrowser, openLakeside, sharedLakesideSession, signIn } from './harness';

const session = sharedLakesideSession();

// Physics Paper 1 is set for S6 PCB A (10 pupils) and S6 PCB B (8), worked on together. Seeded: Aline Uwase
// graded, Eric Habimana applied, Divine Ingabire draft, Samuel Bizimana failed, Kevin Manzi a gradebook mark only.
const rowNames = (list: Locator) => list.getByTestId('student-name').allTextContents();

async function openPhysics(page: Page) {
  await page.getByRole('listitem').filter({ hasText: 'Physics Paper 1' }).first().click();
  const students = page.getByRole('list', { name: 'Students' });
  await expect.poll(() => students.getByRole('listitem').count()).toBe(18);
  return students;
}

it('lists the pupils with tabs, sort and search, shows the class overview, and opens the next pupil to mark', async () => {
  const { page } = session.browser;
  await page.goto(session.server.origin);
  const students = await openPhysics(page);

  for (const [tab, count] of [
    ['All', 18],
    ['Marked', 3],
    ['Unmarked', 15],
  ] as const) {
    expect(await page.getByRole('tab', { name: new RegExp(`^${tab}`) }).textContent()).toBe(`${tab} ${count}`);
  }
  await page.getByRole('tab', { name: /^Marked/ }).click();
  expect((await rowNames(students)).sort()).toEqual(['Aline Uwase', 'Eric Habimana', 'Kevin Manzi']);
  await students.getByRole('listitem').filter({ hasText: 'Kevin Manzi' }).getByText('41/50').waitFor();
  await page.getByRole('tab', { name: /^All/ }).click();

  // Name order by last name: Bizimana first, Uwimana last.
  const byName = await rowNames(students);
  expect([byName[0], byName.at(-1)]).toEqual(['Samuel Bizimana', 'Ange Uwimana']);
  await page.getByRole('button', { name: 'Name' }).click();
  const down = await rowNames(students);
  await page.getByRole('button', { name: 'Marks ↓' }).click();
  const up = await rowNames(students);
  // The three scored rows lead both ways, in opposite orders; the rest follow by name.
  expect(down.slice(0, 3).sort()).toEqual(['Aline Uwase', 'Eric Habimana', 'Kevin Manzi']);
  expect(up.slice(0, 3)).toEqual(down.slice(0, 3).reverse());
  expect(down.slice(3)).toEqual(byName.filter((n) => !down.slice(0, 3).includes(n)));
  await page.getByRole('button', { name: 'Marks ↑' }).click();
  await page.getByRole('button', { name: 'Name' }).waitFor();

  const search = page.getByPlaceholder('Search students…');
  await search.fill('S6 PCB B');
  await expect.poll(() => students.getByRole('listitem').count()).toBe(8);
  await search.fill('nobody here');
  await students.getByText('No students match these filters.').waitFor();
  await search.fill('');

  const overview = page.getByLabel('Class overview');
  await overview.getByText('3 of 18 marked').waitFor();
  expect(await overview.getByLabel('Still to mark').getByText(/./).allTextContents()).toEqual([
    '1 ready to mark',
    '1 need checking',
    '13 with no pages yet',
  ]);
  await overview.getByRole('button', { name: 'Mark Samuel Bizimana' }).waitFor();

  // After Eric Habimana (applied) the next pupil by name not yet marked is Divine Ingabire.
  const openRow = page.locator('[role="listitem"][aria-current="true"]');
  await students.getByRole('listitem').filter({ hasText: 'Eric Habimana' }).click();
  await page.getByRole('button', { name: 'Next', exact: true }).click();
  await expect.poll(() => openRow.getByTestId('student-name').textContent()).toBe('Divine Ingabire');
  // Clicking the open pupil closes it and brings the overview back.
  await openRow.click();
  await overview.waitFor();
});

it('works as a stack of pages in a small window: sheets for the filters, the pupil page, and going back', async () => {
  const { page } = session.browser;
  await page.setViewportSize({ width: 420, height: 800 });
  await page.goto(session.server.origin);
  await page.getByRole('heading', { name: 'Assessments' }).waitFor();
  await page.getByTestId('active-school').getByText('Lakeside Demo School').waitFor();
  await page.getByRole('button', { name: 'Account' }).waitFor();

  await page.getByRole('button', { name: /^Class/ }).click();
  const sheet = page.getByRole('dialog', { name: 'Class' });
  await sheet.getByRole('option', { name: /^S6 PCB B/ }).click();
  await expect.poll(() => sheet.isVisible()).toBe(false);
  await page.getByRole('button', { name: /^Class\s*S6 PCB B/ }).waitFor();
  const list = page.getByRole('list', { name: 'Assessment list' });
  await expect.poll(() => list.getByRole('listitem').filter({ hasText: 'Chemistry Mock Exam' }).count()).toBe(0);

  const students = await openPhysics(page);
  await students.getByRole('listitem').filter({ hasText: 'Diane Iradukunda' }).click();
  await page.getByRole('button', { name: 'Next student' }).click();
  // The next pupil by name not yet marked; the list beneath marks them as the open one.
  const openName = page.locator('[aria-current="true"]').getByTestId('student-name');
  await expect.poll(() => openName.textContent()).toBe('Nadia Keza');
  await page.getByRole('button', { name: 'Students' }).click();
  await expect.poll(() => page.getByRole('button', { name: 'Next student' }).count()).toBe(0);
  await expect.poll(() => openName.count()).toBe(0);
  await students.getByRole('listitem').first().waitFor();

  const atEdge = () => page.evaluate(() => document.elementFromPoint(8, 400)?.getAttribute('data-testid'));
  await expect.poll(atEdge).toBe('drag-back-edge');
  // Dragging the assessment page from its left edge past a third of the width goes back to the list.
  await page.mouse.move(8, 400);
  await page.mouse.down();
  await page.mouse.move(100, 400, { steps: 4 });
  await page.mouse.move(220, 400, { steps: 4 });
  await page.mouse.up();
  await expect.poll(() => new URL(page.url()).pathname).toBe('/');
  // The class filter is kept.
  await page.getByRole('button', { name: /^Class\s*S6 PCB B/ }).waitFor();
  await page.setViewportSize({ width: 1280, height: 800 });
});

it('says when the papers cannot be read instead of calling everyone unmarked, and shows them once a later poll reads them', async () => {
  // A fresh browser: the shared one would take the papers from its stored query cache without reading them.
  const { page, close } = await launchBrowser();
  try {
    let failing = true;
    await page.route(
      (url) => url.pathname === '/gradewise' && url.searchParams.has('assessmentId'),
      (route) =>
        failing
          ? route.fulfill({
              status: 503,
              json: { type: 'api_error', code: 'unavailable', message: 'Papers are resting.' },
            })
          : route.fallback(),
    );
    await signIn(page, session.server.origin);
    await openLakeside(page);
    await page.getByRole('listitem').filter({ hasText: 'Physics Paper 1' }).first().click();
    await page.getByText('Papers are resting.').waitFor();
    await page.getByRole('button', { name: 'Try again' }).waitFor();
    expect(await page.getByRole('list', { name: 'Students' }).count()).toBe(0);
    expect(await page.getByText('Not marked').count()).toBe(0);

    // No button pressed: the list keeps being read and fills in once a read works.
    failing = false;
    const students = page.getByRole('list', { name: 'Students' });
    await expect.poll(() => students.getByRole('listitem').count(), { timeout: 20_000 }).toBe(18);
    await students.getByRole('listitem').filter({ hasText: 'Aline Uwase' }).getByText('Marked').waitFor();
    expect(await page.getByText('Papers are resting.').count()).toBe(0);
  } finally {
    await close();
  }
});
