import type { Locator, Page, Response } from 'playwright-core';
import { afterAll, afterEach, beforeEach, expect, it } from 'vitest';
import {
  type Browser,
  type DemoServer,
  closeChromium,
  launchBrowser,
  openClassAssessment,
  openLakeside,
  readPersistedCache,
  signIn,
  startDemoServer,
} from './harness';

let server: DemoServer;
let browser: Browser;

// Every test starts from the seeded papers: a server of its own, so that a
// moved mark or a styled TOTAL does not leak into the next test.
beforeEach(async () => {
  server = await startDemoServer({ paceMs: 100 });
  browser = await launchBrowser();
});
afterEach(async () => {
  await browser?.close();
  await server?.stop();
});
afterAll(closeChromium);

const physics = async (page: Page) => {
  await signIn(page, server.origin);
  await openLakeside(page);
  await openClassAssessment(page, /^S6 PCB A/, 'Physics Paper 1');
};
const openPupil = async (page: Page, name: string) => {
  await page.getByRole('list', { name: 'Students' }).getByRole('listitem').filter({ hasText: name }).click();
  await page
    .getByTestId('page-position')
    .getByText(/^Page 1 of/)
    .waitFor();
};
const shownPage = (page: Page, name: string, n: number) => page.getByRole('img', { name: `${name} — page ${n}` });
const marks = (page: Page) => page.getByRole('group', { name: 'Marks' });
const firstMark = (page: Page) => marks(page).getByRole('button', { name: /^Question 1a:/ });
const stamp = (page: Page) => marks(page).getByRole('button', { name: /^TOTAL/ });

/** Where an item's middle sits on the shown page, as fractions of the page. */
async function spotOf(item: Locator, image: Locator): Promise<{ x: number; y: number }> {
  const [a, b] = await Promise.all([item.boundingBox(), image.boundingBox()]);
  return { x: (a!.x + a!.width / 2 - b!.x) / b!.width, y: (a!.y + a!.height / 2 - b!.y) / b!.height };
}

/** Presses the item's middle and lets go at a spot of the page, travelling in steps as a hand would. */
async function drag(page: Page, item: Locator, image: Locator, to: { x: number; y: number }) {
  const [a, b] = await Promise.all([item.boundingBox(), image.boundingBox()]);
  await page.mouse.move(a!.x + a!.width / 2, a!.y + a!.height / 2);
  await page.mouse.down();
  await page.mouse.move(b!.x + to.x * b!.width, b!.y + to.y * b!.height, { steps: 8 });
  await page.mouse.up();
}

const saved = (page: Page, method: string, path: RegExp) =>
  page.waitForResponse((r) => r.request().method() === method && path.test(new URL(r.url()).pathname) && r.ok());

/** Aline's marked paper at its first page, with its first mark drawn. */
async function openAline(page: Page): Promise<Locator> {
  await physics(page);
  await openPupil(page, 'Aline Uwase');
  await firstMark(page).waitFor();
  return shownPage(page, 'Aline Uwase', 1);
}

/** Drags Aline's first mark to a spot of the shown page and waits until the server has it. */
async function moveFirstMark(page: Page, image: Locator, to: { x: number; y: number }) {
  const patch = saved(page, 'PATCH', /^\/gradewise\/sub_seed_aline$/);
  await drag(page, firstMark(page), image, to);
  return patch;
}

const sentMarkers = (response: Response) =>
  (response.request().postDataJSON() as { questions: { marker: unknown }[] }).questions.map((q) => q.marker);

/** The paper as the page's stored copy of its reads holds it. */
async function storedPaper(page: Page, id: string): Promise<{ questions?: unknown } | undefined> {
  const record = (await readPersistedCache(page)) as
    | { clientState?: { queries?: { state: { data?: unknown } }[] } }
    | undefined;
  for (const query of record?.clientState?.queries ?? []) {
    const found = Array.isArray(query.state.data)
      ? query.state.data.find((p: { id?: string }) => p?.id === id)
      : undefined;
    if (found) return found;
  }
  return undefined;
}

/**
 * Reloads and opens the pupil again. A reload first shows the stored copy of
 * the page's reads, which is written a moment after each change, so it waits
 * until that copy holds the paper the server answered with `saved`.
 */
async function reloadPupil(page: Page, name: string, saved: Response) {
  const paper = (await saved.json()) as { id: string; questions: unknown };
  await expect
    .poll(async () => (await storedPaper(page, paper.id))?.questions, { timeout: 20_000 })
    .toEqual(paper.questions);
  await page.reload();
  await page.getByRole('list', { name: 'Students' }).waitFor();
  await openPupil(page, name);
}

// Each flow signs in, opens a paper and reloads it; on a loaded machine that outlasts the default.
const flow = 90_000;

it(
  'drags a mark to a new spot, and it stays there after a reload',
  async () => {
    const { page } = browser;
    const page1 = await openAline(page);
    const move = await moveFirstMark(page, page1, { x: 0.3, y: 0.6 });
    expect(sentMarkers(move)[0]).toMatchObject({ page: 1 });
    const moved = await spotOf(firstMark(page), page1);
    expect(moved.x).toBeCloseTo(0.3, 1);
    expect(moved.y).toBeCloseTo(0.6, 1);

    await reloadPupil(page, 'Aline Uwase', move);
    await firstMark(page).waitFor();
    const kept = await spotOf(firstMark(page), page1);
    expect(kept.x).toBeCloseTo(0.3, 1);
    expect(kept.y).toBeCloseTo(0.6, 1);
  },
  flow,
);

it(
  'moves a mark to the same spot of page 2, and it stays there after a reload',
  async () => {
    const { page } = browser;
    const page1 = await openAline(page);
    const before = await spotOf(firstMark(page), page1);
    // A press without travel opens the mark's panel.
    await firstMark(page).click();
    const toPage2 = saved(page, 'PATCH', /^\/gradewise\/sub_seed_aline$/);
    await page.getByRole('button', { name: 'Move the mark to page 2' }).click();
    const moved = await toPage2;
    expect(sentMarkers(moved)[0]).toMatchObject({ page: 2 });
    await expect.poll(() => firstMark(page).count()).toBe(0);

    await reloadPupil(page, 'Aline Uwase', moved);
    await page
      .getByRole('group', { name: 'Pages — use the arrow keys to turn' })
      .getByRole('button', { name: 'Next page' })
      .click();
    await firstMark(page).waitFor();
    const there = await spotOf(firstMark(page), shownPage(page, 'Aline Uwase', 2));
    expect(there.x).toBeCloseTo(before.x, 1);
    expect(there.y).toBeCloseTo(before.y, 1);
  },
  flow,
);

it(
  'hides a mark: it leaves the page for good and the question keeps its points',
  async () => {
    const { page } = browser;
    await openAline(page);
    await firstMark(page).click();
    const patch = saved(page, 'PATCH', /^\/gradewise\/sub_seed_aline$/);
    await page.getByRole('button', { name: 'Hide' }).click();
    const hidden = await patch;
    expect(hidden.request().postDataJSON().questions[0]).toMatchObject({ index: 0, label: '1a', marker: null });
    await expect.poll(() => firstMark(page).count()).toBe(0);

    await reloadPupil(page, 'Aline Uwase', hidden);
    await stamp(page).waitFor();
    expect(await firstMark(page).count()).toBe(0);
    await page.getByLabel('Questions').getByText('1a', { exact: true }).waitFor();
  },
  flow,
);

/**
 * The TOTAL on `name`'s first page: a blue box at the middle of the page.
 * After a reload the persisted copy shows first and the server's answer
 * follows, so the stamp is watched until it settles there.
 */
async function blueBoxInTheMiddle(page: Page, name: string) {
  await openPupil(page, name);
  const frame = stamp(page).locator('rect[rx]');
  await frame.waitFor();
  await expect
    .poll(async () => {
      const at = await spotOf(stamp(page), shownPage(page, name, 1));
      return Math.max(Math.abs(at.x - 0.5), Math.abs(at.y - 0.5));
    })
    .toBeLessThan(0.05);
  expect(await frame.getAttribute('stroke')).toBe('#1D4ED8');
  expect(await stamp(page).locator('ellipse').count()).toBe(0);
}

it(
  'styles the TOTAL and moves it, and every paper of the assessment shows it so',
  async () => {
    const { page } = browser;
    await physics(page);
    await openPupil(page, 'Aline Uwase');
    const page1 = shownPage(page, 'Aline Uwase', 1);
    await stamp(page).click();
    const panel = page.getByLabel('TOTAL style');
    await panel.getByText("Every student's paper in this assessment shows the TOTAL like this").waitFor();

    await panel.getByRole('button', { name: 'Box' }).click();
    await panel.getByRole('status', { name: 'Saved' }).waitFor();
    await panel.getByRole('button', { name: 'Blue pen' }).click();
    await panel.getByRole('status', { name: 'Saved' }).waitFor();
    await page.keyboard.press('Escape');

    const restyled = saved(page, 'PATCH', /^\/assessments\/asm_physics_s6a$/);
    await drag(page, stamp(page), page1, { x: 0.5, y: 0.5 });
    expect((await (await restyled).request().postDataJSON()).totalStyle).toMatchObject({
      look: 'box',
      color: 'blue',
      at: { page: 1 },
    });

    await blueBoxInTheMiddle(page, 'Eric Habimana');
    await page.reload();
    await page.getByRole('list', { name: 'Students' }).waitFor();
    await blueBoxInTheMiddle(page, 'Aline Uwase');
  },
  flow,
);

it(
  'fixes the markers of a page: the server places them again',
  async () => {
    const { page } = browser;
    const page1 = await openAline(page);
    await moveFirstMark(page, page1, { x: 0.2, y: 0.9 });

    await page.getByRole('button', { name: 'More page actions' }).click();
    const placed = saved(page, 'POST', /^\/gradewise\/sub_seed_aline\/positions$/);
    await page.getByRole('menuitem', { name: 'Fix markers on this page' }).click();
    expect(await (await placed).request().postDataJSON()).toEqual({ page: 1 });
    await page.getByText('Marks re-placed on page 1.').waitFor();
    await expect.poll(async () => (await spotOf(firstMark(page), page1)).x, { timeout: 10_000 }).toBeGreaterThan(0.8);
  },
  flow,
);
