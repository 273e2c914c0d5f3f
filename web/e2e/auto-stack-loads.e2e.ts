// A class's stack as a duplex feeder hands it over: every sheet followed by
// its blank back (with a trace of show-through), one sheet fed twice, and the
// stack in two loads that break in the middle of a pupil's paper. Through the
// Auto view against the demo server, every pupil's paper goes up whole and in
// its pages' order, and only the paper without a name goes to Unassigned.
import type { Page, Request } from 'playwright-core';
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
  turnOnAuto,
} from './harness';

vi.setConfig({ hookTimeout: 120_000 });
const session = sharedLakesideSession();

const drawn = (name: string, sheet: number) =>
  `/demo/gradewise-papers/physics-quiz-${name}/page_${String(sheet).padStart(2, '0')}.jpg`;

/** The back of a sheet as a scanner sees it: off-white paper, noise and the front showing faintly through. */
async function blankBack(page: Page, front: string, n: number): Promise<PageFile> {
  const data = await page.evaluate(async (src) => {
    const image = new Image();
    image.src = src;
    await image.decode();
    const canvas = document.createElement('canvas');
    canvas.width = 1240;
    canvas.height = 1754;
    const g = canvas.getContext('2d')!;
    g.fillStyle = '#f7f5ef';
    g.fillRect(0, 0, canvas.width, canvas.height);
    g.globalAlpha = 0.05;
    g.setTransform(-1, 0, 0, 1, canvas.width, 0);
    g.drawImage(image, 0, 0, canvas.width, canvas.height);
    g.setTransform(1, 0, 0, 1, 0, 0);
    g.globalAlpha = 1;
    const pixels = g.getImageData(0, 0, canvas.width, canvas.height);
    for (let i = 0; i < pixels.data.length; i += 4) {
      const d = ((i * 2654435761) >>> 24) % 9;
      for (let c = 0; c < 3; c++) pixels.data[i + c] = pixels.data[i + c]! - d;
    }
    g.putImageData(pixels, 0, 0);
    return canvas.toDataURL('image/jpeg', 0.7).split(',')[1]!;
  }, front);
  return { name: `back-${n}.jpg`, mimeType: 'image/jpeg', buffer: Buffer.from(data, 'base64') };
}

/** The page images the client sends for each pupil, in the order it sends them. */
function uploadsByPupil(page: Page) {
  const sent = new Map<string, string[]>();
  const submissionOwner = new Map<string, string>();
  const onRequest = (request: Request) => {
    if (request.method() !== 'POST') return;
    const path = new URL(request.url()).pathname;
    const body = request.postDataJSON() as { studentId?: string; images?: { data?: string }[] } | null;
    const images = (body?.images ?? []).map((i) => i.data ?? '');
    if (path === '/gradewise' && body?.studentId)
      sent.set(body.studentId, [...(sent.get(body.studentId) ?? []), ...images]);
    const added = /^\/gradewise\/([^/]+)\/images$/.exec(path);
    if (added) {
      const owner = submissionOwner.get(added[1]!) ?? added[1]!;
      sent.set(owner, [...(sent.get(owner) ?? []), ...images]);
    }
  };
  page.on('request', onRequest);
  return { sent, stop: () => page.off('request', onRequest) };
}

/** Which of a pupil's drawn sheets each sent image is, by its picture at thumbnail size. */
function sheetsOf(page: Page, name: string, images: string[]): Promise<number[]> {
  return page.evaluate(
    async ({ images, sheets }) => {
      const thumb = async (src: string) => {
        const image = new Image();
        image.src = src;
        await image.decode();
        const canvas = document.createElement('canvas');
        canvas.width = 32;
        canvas.height = 45;
        const g = canvas.getContext('2d')!;
        g.drawImage(image, 0, 0, 32, 45);
        return g.getImageData(0, 0, 32, 45).data;
      };
      const known = await Promise.all(sheets.map(thumb));
      const order: number[] = [];
      for (const image of images) {
        const t = await thumb(image);
        let best = 0;
        let least = Infinity;
        known.forEach((k, i) => {
          let d = 0;
          for (let p = 0; p < k.length; p += 4) d += Math.abs(k[p]! - t[p]!);
          if (d < least) {
            least = d;
            best = i + 1;
          }
        });
        order.push(best);
      }
      return order;
    },
    { images, sheets: [1, 2, 3, 4].map((s) => drawn(name, s)) },
  );
}

it('takes a duplex stack in two loads with a sheet fed twice and sends every paper whole and in order', async () => {
  const { page } = session.browser;
  await openClassAssessment(page, /^S6 PCB A/, 'Physics Quiz');
  await turnOnAuto(page);
  await page.getByText('4-page paper', { exact: true }).waitFor();

  const pupils = [
    ['samuel-bizimana', 'stu_samuel_bizimana', [1, 2, 3, 4]],
    ['aline-uwase', 'stu_aline_uwase', [1, 2, 3, 4]],
    // Grace's second sheet went through the feeder twice.
    ['grace-umutoni', 'stu_grace_umutoni', [1, 2, 2, 3, 4]],
    ['eric-habimana', 'stu_eric_habimana', [1, 2, 3, 4]],
    ['unnamed', null, [1, 2, 3, 4]],
  ] as const;
  const stack: PageFile[] = [];
  for (const [name, , sheets] of pupils)
    for (const sheet of sheets) {
      stack.push(await drawnPage(session.server.origin, `physics-quiz-${name}`, sheet));
      stack.push(await blankBack(page, drawn(name, sheet), stack.length));
    }
  expect(stack).toHaveLength(42);

  const uploads = uploadsByPupil(page);
  // The first load ends in the middle of Aline's paper.
  await addPages(page, stack.slice(0, 12));
  await stackStatus(page)
    .getByText(/the last (paper waits|\d+ papers wait) for the next load$/)
    .waitFor({ timeout: 240_000 });
  await assigning(page).getByText('6 blank pages set aside').waitFor();
  // Aline's first half is neither sent nor kept as a paper of its own.
  expect([...uploads.sent.keys()].filter((s) => s !== 'stu_samuel_bizimana')).toEqual([]);
  expect(await page.getByText(/unassigned paper/).count()).toBe(0);

  await addPages(page, stack.slice(12));
  await assigning(page).getByText('21 blank pages set aside').waitFor({ timeout: 240_000 });
  const grace = paperOf(page, 'Grace Umutoni');
  await grace.getByText('5 of 4 pages').waitFor({ timeout: 240_000 });
  // The repeated sheet is Grace's: she is the one to check, and the teacher keeps it as it is (it goes up with Mark).
  await grace.getByRole('button', { name: 'Pages are right' }).click();
  // Aline's paper, whole across the two loads, goes up on its own.
  await expect.poll(() => uploads.sent.has('stu_aline_uwase'), { timeout: 240_000 }).toBe(true);
  await stackStatus(page)
    .getByText(/the last (paper waits|\d+ papers wait) for the next load$/)
    .waitFor({ timeout: 240_000 });
  expect(await page.getByText(/unassigned paper/).count()).toBe(0);

  // The last paper waited for more pages; Mark says the stack is whole, and it goes to Unassigned papers.
  await assigning(page)
    .getByRole('button', { name: /^Mark \d+$/ })
    .click();
  await page.getByText('Marking started for 4 students.').waitFor({ timeout: 120_000 });
  expect([...uploads.sent.keys()].sort()).toEqual([
    'stu_aline_uwase',
    'stu_eric_habimana',
    'stu_grace_umutoni',
    'stu_samuel_bizimana',
  ]);
  await page.getByText('1 unassigned paper kept for later — assign it under Unassigned papers.').waitFor({
    timeout: 120_000,
  });
  uploads.stop();

  for (const [name, studentId, sheets] of pupils) {
    if (!studentId) continue;
    expect(await sheetsOf(page, name, uploads.sent.get(studentId)!)).toEqual(sheets);
  }
  const kept = (await page.evaluate(async () => {
    const token = localStorage.getItem('gradewise.session-token');
    const answer = await fetch('/gradewise/unassigned?assessmentId=asm_quiz_s6a', {
      headers: { authorization: `Bearer ${token}`, 'x-school-id': 'sch_lakeside' },
    });
    return answer.json();
  })) as { images: unknown[] }[];
  expect(kept.map((p) => p.images.length)).toEqual([4]);
  // The blank backs stay on this device, set aside; nothing else is left in the stack.
  expect(
    await assigning(page)
      .getByRole('group', { name: /^Paper/ })
      .count(),
  ).toBe(0);
}, 600_000);
