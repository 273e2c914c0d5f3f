import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import {
  type Browser,
  type DemoServer,
  closeChromium,
  launchBrowser,
  openClassAssessment,
  openLakeside,
  signIn,
  startDemoServer,
} from './harness';

let server: DemoServer;
let browser: Browser;
let pages: string;

beforeAll(async () => {
  server = await startDemoServer({ paceMs: 250 });
  browser = await launchBrowser();
  pages = mkdtempSync(join(tmpdir(), 'gw-e2e-pages-'));
  for (const n of ['01', '02']) {
    const answer = await fetch(`${server.origin}/demo/gradewise-papers/aline-uwase/page_${n}.jpg`);
    writeFileSync(join(pages, `page_${n}.jpg`), Buffer.from(await answer.arrayBuffer()));
  }
});
afterAll(async () => {
  await browser?.close();
  await closeChromium();
  await server?.stop();
  rmSync(pages, { recursive: true, force: true });
});

/** The built client names the demo profile's job-service address; this server's jobs port is a free one. */
async function routeJobService(page: Page, jobsOrigin: string) {
  await page.route('http://127.0.0.1:8788/**', (route) =>
    route.continue({ url: route.request().url().replace('http://127.0.0.1:8788', jobsOrigin) }),
  );
}

const openPhysicsB = (page: Page) => openClassAssessment(page, /^S6 PCB B/, 'Physics Paper 1');

async function addPages(page: Page, pupil: string) {
  await page.getByRole('listitem').filter({ hasText: pupil }).click();
  const chooser = page.waitForEvent('filechooser');
  await page.getByRole('button', { name: 'Add pages' }).click();
  await (await chooser).setFiles([join(pages, 'page_01.jpg'), join(pages, 'page_02.jpg')]);
  await page.getByText('Ready to mark').waitFor();
}

it('adds image pages to a pupil, marks the draft live question by question and shows the result', async () => {
  const { page } = browser;
  await routeJobService(page, server.jobsOrigin);
  await signIn(page, server.origin);
  await openLakeside(page);
  await openPhysicsB(page);
  await addPages(page, 'Yves Gatete');
  await expect.poll(() => page.getByRole('button', { name: /^Go to page \d$/ }).count()).toBe(2);

  await page.getByRole('button', { name: 'Start Marking' }).first().click();
  await page.getByText('Marking started.').waitFor();
  // The live view fills from the job-service stream; the count of marked questions grows.
  await page.getByText('Marking in progress').waitFor({ timeout: 20_000 });
  const seen = new Set<number>();
  await expect
    .poll(
      async () => {
        const n = await page.getByTestId('live-question').count();
        seen.add(n);
        return (await page.getByTestId('paper-total').count()) > 0;
      },
      { timeout: 40_000, interval: 100 },
    )
    .toBe(true);
  expect([...seen].filter((n) => n > 0).length).toBeGreaterThan(1);
  await page.getByTestId('paper-total').getByText(/\/ 50/).waitFor();

  // Stop and re-mark: re-marking starts a new run that can be stopped.
  await page.getByRole('button', { name: 'Re-mark' }).click();
  await page.getByText('Re-marking started.').waitFor();
  await page.getByRole('button', { name: 'Stop marking' }).click();
  await page.getByText('Marking stopped.').waitFor();
  await page.getByText('Marking was stopped').waitFor({ timeout: 15_000 });
});

it('follows the new run after Retry from the summary bar, not the stopped one it followed before', async () => {
  const { page } = browser;
  // Yves Gatete's stopped paper is still open, its live view's handle that of the stopped run.
  const calls: string[] = [];
  const record = (request: import('playwright-core').Request) => {
    const path = new URL(request.url()).pathname;
    if (path === '/gradewise/start-batch' || path.endsWith('/realtime')) calls.push(`${request.method()} ${path}`);
  };
  page.on('request', record);
  const summary = page.getByLabel('Marking summary');
  await summary.getByRole('button', { name: /^Retry/ }).click();
  await page.getByText(/^Marking started for \d+ papers?\.$/).waitFor();
  const handleReadAfterStart = () => {
    const started = calls.indexOf('POST /gradewise/start-batch');
    return started >= 0 && calls.slice(started + 1).some((c) => c.startsWith('GET '));
  };
  await expect.poll(handleReadAfterStart, { timeout: 15_000 }).toBe(true);
  await page.getByTestId('paper-total').getByText(/\/ 50/).waitFor({ timeout: 40_000 });
  page.off('request', record);
});

it('starts several drafts from the summary bar', async () => {
  const { page } = browser;
  await page.goto(server.origin);
  await openPhysicsB(page);
  await addPages(page, 'Diane Iradukunda');
  await addPages(page, 'Sandrine Mutesi');
  const summary = page.getByLabel('Marking summary');
  // Both classes' copies are worked on together; the other class has a seeded draft too.
  await summary.getByText('3 papers saved, not marked').waitFor();
  await summary.getByRole('button', { name: 'Mark 3' }).click();
  await page.getByText('Marking started for 3 papers.').waitFor();
  const students = page.getByRole('list', { name: 'Students' });
  await expect.poll(() => students.getByText('Draft', { exact: true }).count(), { timeout: 15_000 }).toBe(0);
});

it('shows "Marking… (live view unavailable)" when the stream fails before sending anything', async () => {
  const { page } = browser;
  await page.unroute('http://127.0.0.1:8788/**');
  await page.route('http://127.0.0.1:8788/**', (route) => route.abort('connectionrefused'));
  await page.goto(server.origin);
  await openPhysicsB(page);
  await addPages(page, 'Fabrice Ndayisaba');
  await page.getByRole('button', { name: 'Start Marking' }).first().click();
  await page.getByText('Marking… (live view unavailable)').waitFor({ timeout: 20_000 });
  await page.getByText('Working…').waitFor();
});

it('keeps the work area where the teacher scrolled it while the reasoning panel follows the stream', async () => {
  // Slow marking, so that the reasoning goes on growing while the test looks at it.
  const slow = await startDemoServer({ paceMs: 1500 });
  const own = await launchBrowser();
  try {
    const { page } = own;
    await routeJobService(page, slow.jobsOrigin);
    await page.setViewportSize({ width: 1280, height: 560 });
    await signIn(page, slow.origin);
    await openLakeside(page);
    await openPhysicsB(page);
    await addPages(page, 'Yves Gatete');
    await page.getByRole('button', { name: 'Start Marking' }).first().click();
    await expect.poll(() => page.getByTestId('live-question').count(), { timeout: 20_000 }).toBeGreaterThan(0);
    await page.getByText("Gradewise's reasoning").click();

    const live = page.getByLabel('Live marking');
    /** Where the work area and the reasoning panel are scrolled; `scrollDown` first takes the work area to its end. */
    const look = (scrollDown = false) =>
      live.evaluate((el, down) => {
        let work = el.parentElement;
        while (work && getComputedStyle(work).overflowY !== 'auto') work = work.parentElement;
        if (down) work!.scrollTop = work!.scrollHeight;
        const reasoning = el.querySelector('.mantine-ScrollArea-viewport')!;
        return {
          workTop: work!.scrollTop,
          text: reasoning.textContent!.length,
          reasoningAtEnd: reasoning.scrollTop + reasoning.clientHeight >= reasoning.scrollHeight - 1,
        };
      }, scrollDown);
    const before = await look(true);
    // Scrolled down past the reasoning panel, where following its text would move the work area.
    expect(before.workTop).toBeGreaterThan(0);
    await expect.poll(async () => (await look()).text, { timeout: 15_000 }).toBeGreaterThan(before.text);
    const after = await look();
    expect(after.workTop).toBe(before.workTop);
    expect(after.reasoningAtEnd).toBe(true);
  } finally {
    await own.close();
    await slow.stop();
  }
});
