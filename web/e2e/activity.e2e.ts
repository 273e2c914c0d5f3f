import { afterAll, beforeAll, expect, it } from 'vitest';
import {
  type Browser,
  type DemoServer,
  closeChromium,
  launchBrowser,
  openLakeside,
  signIn,
  startDemoServer,
} from './harness';

let server: DemoServer;
let browser: Browser;

beforeAll(async () => {
  // Slow marking, so that a retried paper is still marking when the panel re-reads the list.
  server = await startDemoServer({ paceMs: 20_000 });
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
  await closeChromium();
  await server?.stop();
});

it('shows recent papers, retries a failed one and stops it while it marks', async () => {
  const { page } = browser;
  await signIn(page, server.origin);
  // The seeded papers belong to the Lakeside school.
  await openLakeside(page);
  await page.getByRole('button', { name: 'Account menu' }).click();
  await page.getByRole('menuitem', { name: 'Marking activity' }).click();
  const dialog = page.getByRole('dialog', { name: /Marking activity/ });
  await dialog.getByText("What's marking across the school, and anything that went wrong.").waitFor();

  // The seeded school has marked papers and one failed paper.
  await expect
    .poll(async () =>
      Number(await dialog.getByText('Marked lately').locator('xpath=following-sibling::*[1]').textContent()),
    )
    .toBeGreaterThan(0);
  await expect.poll(async () => dialog.getByText(/ ms$/).count()).toBe(1);
  await dialog.getByText('Browser', { exact: true }).waitFor();

  const failed = dialog.getByRole('region', { name: 'Failed lately' });
  const row = failed.getByRole('button', { name: 'Retry' }).first();
  await row.waitFor();
  const failedBefore = await failed.getByRole('button', { name: 'Retry' }).count();
  // A paper's title names the pupil and the assessment.
  await failed.getByText(/ · /).first().waitFor();
  // Beside a long title the button keeps its whole label.
  expect(
    await row.evaluate((el) =>
      [el, ...el.querySelectorAll('*')].some((n) => n.scrollWidth > n.clientWidth + 1 && n.clientWidth > 0),
    ),
  ).toBe(false);
  await row.click();

  const now = dialog.getByRole('region', { name: 'Marking now' });
  const stop = now.getByRole('button', { name: 'Stop' }).first();
  await stop.waitFor({ timeout: 15_000 });
  expect(await failed.getByRole('button', { name: 'Retry' }).count()).toBe(failedBefore - 1);
  await stop.click();
  await now.getByText('Nothing is marking right now.').waitFor({ timeout: 15_000 });
});
