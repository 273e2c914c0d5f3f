// The Auto view over a whole class's stack: pages from the demo scanner and
// from files are cut into papers by the expected paper, names are read on
// first pages only, complete papers go up as they become ready, problems are
// shown on their rows, and one Mark starts everyone.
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

// Signing in and fingerprinting a whole stack take long on a loaded machine.
vi.setConfig({ hookTimeout: 120_000 });
const session = sharedLakesideSession();

/** Counts the client's calls to the server by kind, as the browser sends them. */
function countCalls(page: Page) {
  const calls = { identify: 0, create: 0, images: 0, start: [] as string[][], keep: 0 };
  const onRequest = (request: Request) => {
    if (request.method() !== 'POST') return;
    const path = new URL(request.url()).pathname;
    if (path === '/gradewise/identify') calls.identify += 1;
    else if (path === '/gradewise') calls.create += 1;
    else if (path === '/gradewise/start-batch') calls.start.push((request.postDataJSON() as { ids: string[] }).ids);
    else if (path === '/gradewise/unassigned') calls.keep += 1;
    else if (/^\/gradewise\/[^/]+\/images$/.test(path)) calls.images += 1;
  };
  page.on('request', onRequest);
  return { calls, stop: () => page.off('request', onRequest) };
}

/** The teacher leaves the Auto view and comes back, which says the stack is whole. */
async function leaveAndReturn(page: Page) {
  await page.getByRole('switch', { name: 'Auto' }).uncheck();
  await page.getByRole('region', { name: 'Pages' }).waitFor({ state: 'detached' });
  await turnOnAuto(page);
}

async function serverGet<T>(page: Page, path: string): Promise<T> {
  return (await page.evaluate(async (p) => {
    const token = localStorage.getItem('gradewise.session-token');
    const answer = await fetch(p, { headers: { authorization: `Bearer ${token}`, 'x-school-id': 'sch_lakeside' } });
    return answer.json();
  }, path)) as T;
}

it('cuts a stack from the demo scanner and then from files into papers and names them', async () => {
  const { page } = session.browser;
  await openClassAssessment(page, /^S6 PCB A/, 'Chemistry Mock Exam');
  await turnOnAuto(page);
  await page.getByText('Scan a stack of papers').waitFor();
  await page.getByText(/^Gradewise cuts the stack into 6-page papers/).waitFor();

  // The demo scanner feeds the assessment's stack: seven papers of six
  // pages, one without a name. Named papers go up as soon as they are
  // complete and leave the stack for the results; the unnamed one is kept as
  // an unassigned paper.
  await page.getByRole('button', { name: /^Scan(ning)?(…| ·|$)/ }).click();
  // Once the feeder is empty the last paper may still go on in another load; leaving the stack says it will not.
  await stackStatus(page)
    .getByText(/the last (paper waits|\d+ papers wait) for the next load$/)
    .waitFor({ timeout: 240_000 });
  await leaveAndReturn(page);
  const results = page.getByRole('region', { name: 'Results' });
  for (const name of [
    'Eric Habimana',
    'Aline Uwase',
    'Patrick Niyonzima',
    'Nadia Keza',
    'Jean Mugisha',
    'Divine Ingabire',
  ]) {
    await results.getByRole('group', { name: `Result of ${name}` }).waitFor({ timeout: 120_000 });
  }
  await expect
    .poll(
      () => serverGet<unknown[]>(page, '/gradewise/unassigned?assessmentId=asm_chemistry_s6a').then((l) => l.length),
      { timeout: 60_000 },
    )
    .toBe(1);
  await page.getByText('Scan a stack of papers').waitFor({ timeout: 60_000 });

  // Pages chosen from disk are cut the same way: two papers, each read as its pupil, already sent from this stack.
  const files: PageFile[] = [];
  for (const paper of ['chemistry-mock-jean-mugisha', 'chemistry-mock-nadia-keza'])
    for (let p = 1; p <= 6; p++) files.push(await drawnPage(session.server.origin, paper, p));
  await addPages(page, files);
  await page.getByText('12 pages scanned.', { exact: false }).waitFor({ timeout: 60_000 });
  await leaveAndReturn(page);
  // They are the very sheets the feeder sent up: second scans, which wait for the teacher instead of going up again.
  for (const name of ['Jean Mugisha', 'Nadia Keza']) {
    const paper = paperOf(page, name);
    await paper.getByText('Already sent for this student').waitFor({ timeout: 120_000 });
    await paper.getByText('Scanned twice').waitFor();
    await paper.getByRole('button', { name: 'Set this copy aside' }).waitFor();
    expect(await paper.getByRole('list', { name: 'Pages' }).getByRole('listitem').count()).toBe(6);
  }
  expect(
    await assigning(page)
      .getByRole('group', { name: /^Paper/ })
      .count(),
  ).toBe(2);
  await stackStatus(page).getByText('0 students ready · 2 papers need checking', { exact: true }).waitFor();
}, 400_000);

it('takes a 12-pupil stack in three batches, sends complete papers as they are ready and marks everyone with one Mark', async () => {
  const { page } = session.browser;
  await page.goto(`${session.server.origin}/`);
  await openClassAssessment(page, /^S6 PCB A/, 'Physics Quiz');
  await turnOnAuto(page);
  await page.getByText('4-page paper', { exact: true }).waitFor();

  const pupils = [
    'samuel-bizimana',
    'aline-uwase',
    'diane-iradukunda',
    'grace-umutoni',
    'eric-habimana',
    'olivier-nshimiyimana',
    'jean-mugisha',
    'claudine-mukamana',
    'nadia-keza',
    'patrick-niyonzima',
    'divine-ingabire',
  ];
  // Eleven complete papers, one pupil's second sheet missing, and last a
  // paper whose name cannot be read, with its second sheet fed twice.
  const stack: PageFile[] = [];
  const paper = async (name: string, pages: number[]) => {
    for (const p of pages) stack.push(await drawnPage(session.server.origin, `physics-quiz-${name}`, p));
  };
  for (const name of pupils.slice(0, 5)) await paper(name, [1, 2, 3, 4]);
  await paper('kevin-manzi', [1, 2]);
  for (const name of pupils.slice(5)) await paper(name, [1, 2, 3, 4]);
  await paper('unnamed', [1, 2, 3, 4, 3, 4]);
  expect(stack).toHaveLength(52);

  const { calls, stop } = countCalls(page);
  // Three batches, each cut in the middle of a paper.
  await addPages(page, stack.slice(0, 18));
  // Papers go up while the rest of the stack is still to come.
  await expect.poll(() => calls.create, { timeout: 240_000 }).toBeGreaterThanOrEqual(3);
  await addPages(page, stack.slice(18, 35));
  await expect.poll(() => calls.create, { timeout: 240_000 }).toBeGreaterThanOrEqual(6);
  await addPages(page, stack.slice(35));

  // Everyone complete went up on their own; the short paper waits to be checked, and the unread one went to Unassigned papers.
  await expect.poll(() => calls.create, { timeout: 240_000 }).toBe(11);
  // The unread paper comes last: it waits for a next load until Mark says the stack is whole.
  const short = paperOf(page, 'Kevin Manzi');
  await short.getByText('2 of 4 pages').waitFor({ timeout: 60_000 });
  await stackStatus(page)
    .getByText(
      /^0 students ready · 1 paper needs checking( · \d+ cuts? to check)? · the last (paper waits|\d+ papers wait) for the next load$/,
    )
    .waitFor({ timeout: 60_000 });
  await assigning(page).getByRole('button', { name: 'Mark 11' }).waitFor();
  // Kevin did hand in only two sheets: the teacher says so, and his paper is ready.
  await short.getByRole('button', { name: 'Pages are right' }).click();
  await stackStatus(page)
    .getByText(/^1 student ready( · \d+ cuts? to check)? · the last (paper waits|\d+ papers wait) for the next load$/)
    .waitFor();

  // One Mark uploads the checked short paper, starts every ready paper in one batch, and keeps the unread one.
  await page.getByRole('button', { name: 'Mark 12' }).click();
  await page.getByText('Marking started for 12 students.').waitFor({ timeout: 60_000 });
  expect(calls.create).toBe(12);
  // All six pages of the unread paper are kept on the server, its sheet fed twice cut off as a paper of its own or not.
  const keptPages = async () =>
    (await serverGet<{ images: unknown[] }[]>(page, '/gradewise/unassigned?assessmentId=asm_quiz_s6a')).reduce(
      (n, p) => n + p.images.length,
      0,
    );
  await expect.poll(keptPages, { timeout: 60_000 }).toBe(6);
  // Names are read on the first page of each paper only: 52 pages make 13
  // papers, or 14 when the sheet fed twice is cut off as a paper of its own.
  expect(calls.identify).toBeGreaterThanOrEqual(13);
  expect(calls.identify).toBeLessThanOrEqual(14);
  expect(calls.start).toHaveLength(1);
  expect(new Set(calls.start[0])).toHaveProperty('size', 12);
  const results = page.getByRole('region', { name: 'Results' });
  await expect.poll(() => results.getByRole('group', { name: /^Result of / }).count()).toBe(12);
  await results.getByRole('group', { name: 'Result of Diane Iradukunda' }).waitFor();
  await page.getByText('Scan a stack of papers').waitFor();
  stop();

  // The pupils of both classes got their papers on their own class's copy.
  const s6b = await serverGet<{ studentId: string; images: unknown[] }[]>(page, '/gradewise?assessmentId=asm_quiz_s6b');
  expect(s6b.map((p) => [p.studentId, p.images.length]).sort()).toEqual([
    ['stu_diane_iradukunda', 4],
    ['stu_kevin_manzi', 2],
  ]);
}, 600_000);

it('files a cover page naming pupils who are in no group as nobody’s, until the teacher makes them a group', async () => {
  const { page } = session.browser;
  await page.goto(`${session.server.origin}/`);
  // Group 3 is taken apart, so its cover names three pupils who are in no group.
  const removed = await page.evaluate(async () => {
    const token = localStorage.getItem('gradewise.session-token');
    const headers = { authorization: `Bearer ${token}`, 'x-school-id': 'sch_lakeside' };
    return (await fetch('/assessments/asm_biology_s5/work-groups/wg_biology_3', { method: 'DELETE', headers })).status;
  });
  expect(removed).toBe(204);
  await openClassAssessment(page, /^S5 PCB/, 'Biology Field Project');
  await turnOnAuto(page);

  const { calls, stop } = countCalls(page);
  const files: PageFile[] = [];
  for (let p = 1; p <= 6; p++) files.push(await drawnPage(session.server.origin, 'biology-field-project-group-3', p));
  await addPages(page, files);
  const make = assigning(page).getByRole('button', {
    name: 'Make a group of Irene Kamikazi, Joel Nkurunziza and Linda Uwamahoro',
  });
  await make.waitFor({ timeout: 120_000 });
  await stackStatus(page)
    .getByText('0 students ready · 6 pages unassigned · the last paper waits for the next load', { exact: true })
    .waitFor();
  // Neither filed as the first pupil's own paper nor sent off to Unassigned papers.
  expect(calls.create).toBe(0);
  expect(calls.keep).toBe(0);

  await make.click();
  await stackStatus(page)
    .getByText('1 student ready · the last paper waits for the next load', { exact: true })
    .waitFor({ timeout: 60_000 });
  // The group's paper goes up once the teacher leaves the stack: no more of its pages are coming.
  await leaveAndReturn(page);
  await expect.poll(() => calls.create, { timeout: 120_000 }).toBe(1);
  stop();
  const groups = await serverGet<{ id: string; name: string; members: { studentId: string }[] }[]>(
    page,
    '/assessments/asm_biology_s5/work-groups',
  );
  const formed = groups.find((g) => g.members.some((m) => m.studentId === 'stu_irene_kamikazi'))!;
  expect(formed.members.map((m) => m.studentId).sort()).toEqual([
    'stu_irene_kamikazi',
    'stu_joel_nkurunziza',
    'stu_linda_uwamahoro',
  ]);
  const papers = await serverGet<{ studentId: string; workGroupId?: string | null; images: unknown[] }[]>(
    page,
    '/gradewise?assessmentId=asm_biology_s5',
  );
  const irene = papers.filter((p) => p.studentId === 'stu_irene_kamikazi' || p.workGroupId === formed.id);
  expect(irene.map((p) => [p.workGroupId, p.images.length])).toEqual([[formed.id, 6]]);
}, 300_000);
