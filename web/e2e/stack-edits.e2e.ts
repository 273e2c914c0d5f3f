// Correcting a stack by hand in the Auto view: a page dragged to another
// paper stays there as the stack settles and after a reload; starting the
// stack again first keeps the paper nobody was given online, and clears
// nothing while that cannot be done.
import type { Locator, Page } from 'playwright-core';
import { expect, it, vi } from 'vitest';
import {
  type PageFile,
  addPages,
  assigning,
  drawnPage,
  openClassAssessment,
  paperOf,
  sharedLakesideSession,
  stackStatus,
  thumbnails,
  turnOnAuto,
} from './harness';

// Signing in and fingerprinting a stack take long on a loaded machine.
vi.setConfig({ hookTimeout: 120_000 });
const session = sharedLakesideSession();

async function pagesOf(paper: string, numbers: number[]): Promise<PageFile[]> {
  const files: PageFile[] = [];
  for (const n of numbers) files.push(await drawnPage(session.server.origin, paper, n));
  return files;
}

/** Drags with the mouse in small steps, as a hand does, from the centre of `from` to `to`. */
async function drag(page: Page, from: Locator, to: { x: number; y: number }) {
  const box = (await from.boundingBox())!;
  const start = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  await page.mouse.move(start.x, start.y);
  await page.mouse.down();
  await page.mouse.move(start.x + 10, start.y + 10, { steps: 5 });
  await page.mouse.move(to.x, to.y, { steps: 20 });
  await page.getByTestId('drop-bar').waitFor();
  await page.mouse.up();
}

/** The start flags of a session's pages as its stored copy holds them. */
function storedStarts(page: Page, assessmentId: string): Promise<(boolean | null)[] | null> {
  return page.evaluate(
    (id) =>
      new Promise((resolve, reject) => {
        const open = indexedDB.open('gradewise-automark');
        open.onerror = () => reject(open.error);
        open.onsuccess = () => {
          const get = open.result.transaction('sessions').objectStore('sessions').get(id);
          get.onsuccess = () => {
            const record = get.result as { pages: { start?: boolean }[] } | undefined;
            resolve(record ? record.pages.map((p) => p.start ?? null) : null);
            open.result.close();
          };
          get.onerror = () => reject(get.error);
        };
      }),
    assessmentId,
  );
}

async function serverGet<T>(page: Page, path: string): Promise<T> {
  return (await page.evaluate(async (p) => {
    const token = localStorage.getItem('gradewise.session-token');
    const answer = await fetch(p, { headers: { authorization: `Bearer ${token}`, 'x-school-id': 'sch_lakeside' } });
    return answer.json();
  }, path)) as T;
}

/**
 * Once the stack holds its pages, the teacher leaves the Auto view and comes
 * back: the stack is whole, so its papers are cut and read though they are
 * too few to settle while more could come.
 */
async function leaveWhenIn(page: Page, pages: number) {
  await page.getByText(`${pages} pages scanned.`, { exact: false }).waitFor({ timeout: 60_000 });
  await page.getByRole('switch', { name: 'Auto' }).uncheck();
  await page.getByRole('region', { name: 'Pages' }).waitFor({ state: 'detached' });
  await turnOnAuto(page);
}

it('moves a dragged page to another paper, and the cut stays there as the stack settles and after a reload', async () => {
  const { page } = session.browser;
  await openClassAssessment(page, /^S6 PCB A/, 'Chemistry Mock Exam');
  await turnOnAuto(page);
  // Two short papers, so neither goes up on its own: Aline's first three pages and Eric's first four.
  await addPages(page, [
    ...(await pagesOf('chemistry-mock-aline-uwase', [1, 2, 3])),
    ...(await pagesOf('chemistry-mock-eric-habimana', [1, 2, 3, 4])),
  ]);
  await leaveWhenIn(page, 7);
  const aline = paperOf(page, 'Aline Uwase');
  const eric = paperOf(page, 'Eric Habimana');
  await aline.getByText('3 of 6 pages').waitFor({ timeout: 120_000 });
  await eric.getByText('4 of 6 pages').waitFor({ timeout: 120_000 });

  // Eric's first sheet, which the cutting took as the start of his paper, dragged past the end of Aline's.
  const alineLast = (await thumbnails(aline).last().boundingBox())!;
  await drag(page, thumbnails(eric).first(), {
    x: alineLast.x + alineLast.width * 2.5,
    y: alineLast.y + alineLast.height / 2,
  });
  await aline.getByText('4 of 6 pages').waitFor();
  await eric.getByText('3 of 6 pages').waitFor();

  // Settled, the cut is where the teacher put it, though the page looks like a first page; Eric keeps his paper.
  // Both papers are still short: Aline's waits to be checked; Eric's new first page carries his name from the move, the teacher's word.
  await stackStatus(page)
    .getByText('1 student ready · 1 paper needs checking', { exact: true })
    .waitFor({ timeout: 60_000 });
  expect(await thumbnails(aline).count()).toBe(4);
  expect(await thumbnails(eric).count()).toBe(3);
  await expect
    .poll(() => storedStarts(page, 'asm_chemistry_s6a'), { timeout: 30_000 })
    .toEqual([true, false, false, false, true, false, false]);

  await page.reload();
  await page.getByRole('list', { name: 'Students' }).waitFor();
  await turnOnAuto(page);
  await paperOf(page, 'Aline Uwase').getByText('4 of 6 pages').waitFor({ timeout: 60_000 });
  await paperOf(page, 'Eric Habimana').getByText('3 of 6 pages').waitFor();
  await stackStatus(page)
    .getByText('1 student ready · 1 paper needs checking', { exact: true })
    .waitFor({ timeout: 60_000 });
  expect(await thumbnails(paperOf(page, 'Aline Uwase')).count()).toBe(4);
  expect(await thumbnails(paperOf(page, 'Eric Habimana')).count()).toBe(3);
  expect(
    await assigning(page)
      .getByRole('group', { name: /^Paper/ })
      .count(),
  ).toBe(2);
}, 300_000);

it('starts the stack again only once the paper nobody was given is kept online', async () => {
  const { page } = session.browser;
  await page.goto(`${session.server.origin}/`);
  await openClassAssessment(page, /^S6 PCB A/, 'Physics Quiz');
  await turnOnAuto(page);

  // The server cannot be reached for keeping papers, so the unnamed paper stays in the stack.
  const keeps = (url: URL) => url.pathname === '/gradewise/unassigned';
  await page.route(keeps, (route) =>
    route.request().method() === 'POST' ? route.abort('connectionrefused') : route.continue(),
  );
  // Three of Aline's four pages, which wait for the fourth, and a paper without a name.
  await addPages(page, [
    ...(await pagesOf('physics-quiz-aline-uwase', [1, 2, 3])),
    ...(await pagesOf('physics-quiz-unnamed', [1, 2, 3, 4])),
  ]);
  await leaveWhenIn(page, 7);
  await paperOf(page, 'Aline Uwase').getByText('3 of 4 pages').waitFor({ timeout: 120_000 });
  await stackStatus(page)
    .getByText('0 students ready · 1 paper unassigned · 1 paper needs checking')
    .waitFor({ timeout: 120_000 });

  await page.getByRole('button', { name: 'Start this stack again' }).click();
  const dialog = page.getByRole('dialog', { name: 'Start this stack again?' });
  await dialog
    .getByText(
      "The paper nobody's been given goes to Unassigned papers, to assign from any device. The other 3 pages not yet sent for marking leave this device. Papers already sent stay as they are.",
    )
    .waitFor();

  // Unreachable: the dialog says why and the stack stays whole.
  await dialog.getByRole('button', { name: 'Clear the stack' }).click();
  await dialog
    .getByRole('alert')
    .getByText(
      "1 unassigned paper couldn't be kept online — it's still here on this device. Couldn't reach the brightfold server. Check your internet connection and try again. The stack wasn't cleared.",
    )
    .waitFor({ timeout: 30_000 });
  await page.getByText('7 pages scanned.', { exact: false }).waitFor();
  expect(
    await assigning(page)
      .getByRole('group', { name: /^Paper/ })
      .count(),
  ).toBe(2);
  expect(await serverGet<unknown[]>(page, '/gradewise/unassigned?assessmentId=asm_quiz_s6a')).toEqual([]);

  // Reachable again: the unnamed paper goes to Unassigned papers and the stack is cleared.
  await page.unroute(keeps);
  await dialog.getByRole('button', { name: 'Clear the stack' }).click();
  await dialog.waitFor({ state: 'detached', timeout: 30_000 });
  await page.getByText('Scan a stack of papers').waitFor();
  const unassigned = page.getByRole('region', { name: 'Unassigned papers' });
  await expect
    .poll(() => unassigned.getByRole('list', { name: 'Unassigned papers' }).getByRole('listitem').count(), {
      timeout: 30_000,
    })
    .toBe(1);
  const kept = await serverGet<{ images: unknown[] }[]>(page, '/gradewise/unassigned?assessmentId=asm_quiz_s6a');
  expect(kept.map((p) => p.images.length)).toEqual([4]);
}, 300_000);
