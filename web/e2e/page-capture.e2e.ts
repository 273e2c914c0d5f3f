import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, beforeEach, expect, it } from 'vitest';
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
import { makeBmp, makeTiff } from '../src/capture/testCopierFiles';
import { makePdf } from './pdfFixture';

let server: DemoServer;
let browser: Browser;
let files: string;

beforeAll(async () => {
  server = await startDemoServer({ paceMs: 100 });
  files = mkdtempSync(join(tmpdir(), 'gw-e2e-capture-'));
  writeFileSync(join(files, 'Unit test three.pdf'), makePdf([{}, {}, {}]));
  writeFileSync(join(files, 'two.PDF'), makePdf([{}, {}]));
  writeFileSync(
    join(files, 'Copier 7.tif'),
    makeTiff([
      { width: 1800, height: 2400, grey: 230 },
      { width: 1200, height: 900, grey: 120 },
    ]),
  );
  writeFileSync(join(files, 'scan 8.bmp'), makeBmp(900, 1200, [250, 248, 240]));
  writeFileSync(join(files, 'half.tif'), makeTiff([{ width: 600, height: 800, grey: 200 }]).slice(0, 4000));
});
afterAll(async () => {
  await closeChromium();
  await server?.stop();
  rmSync(files, { recursive: true, force: true });
});
beforeEach(async () => {
  browser = await launchBrowser();
});
afterEach(async () => {
  await browser?.close();
});

async function openPhysicsB(page: Page) {
  await signIn(page, server.origin);
  await openLakeside(page);
  await openClassAssessment(page, /^S6 PCB B/, 'Physics Paper 1');
}

const openPupil = (page: Page, name: string) =>
  page.getByRole('list', { name: 'Students' }).getByRole('listitem').filter({ hasText: name }).click();

/** Every "Reading …" notice text the page shows from now on, however briefly. */
async function recordReadingNotices(page: Page) {
  await page.evaluate(() => {
    const seen: string[] = [];
    (window as unknown as { readingNotices: string[] }).readingNotices = seen;
    const look = () => {
      for (const match of document.body.innerText.matchAll(/Reading [^\n]+ — page \d+ of \d+/g)) {
        if (seen.at(-1) !== match[0]) seen.push(match[0]);
      }
    };
    new MutationObserver(look).observe(document.body, { subtree: true, childList: true, characterData: true });
  });
  return () => page.evaluate(() => (window as unknown as { readingNotices: string[] }).readingNotices);
}

async function choosePdf(page: Page, name: string) {
  const chooser = page.waitForEvent('filechooser');
  await page.getByLabel('Pages').getByRole('button', { name: 'Add pages' }).first().click();
  const picked = await chooser;
  expect(await picked.element().getAttribute('accept')).toBe('image/*,application/pdf,.pdf');
  expect(picked.isMultiple()).toBe(true);
  await picked.setFiles(join(files, name));
}

it('expands a chosen PDF into its pages, with the reading notice only for more than two pages', async () => {
  const { page } = browser;
  await openPhysicsB(page);

  await openPupil(page, 'Diane Iradukunda');
  const notices = await recordReadingNotices(page);
  await choosePdf(page, 'Unit test three.pdf');
  await page.getByText('Pages saved as a draft.').waitFor();
  await page.getByTestId('page-position').getByText('Page 1 of 3', { exact: true }).waitFor({ timeout: 20_000 });
  expect(await notices()).toEqual([
    'Reading Unit test three.pdf — page 1 of 3',
    'Reading Unit test three.pdf — page 2 of 3',
    'Reading Unit test three.pdf — page 3 of 3',
  ]);
  // The notice goes once the PDF is read.
  await expect.poll(() => page.getByText(/Reading Unit test three\.pdf/).count()).toBe(0);
  // An A4 page rendered 1650 × 2335 goes up scaled to 2000 px on its longer side.
  const first = page.getByRole('img', { name: 'Diane Iradukunda — page 1' });
  await expect
    .poll(() => first.evaluate((img: HTMLImageElement) => `${img.naturalWidth} × ${img.naturalHeight}`))
    .toBe('1413 × 2000');

  await openPupil(page, 'Ange Uwimana');
  const quiet = await recordReadingNotices(page);
  await choosePdf(page, 'two.PDF');
  await page.getByTestId('page-position').getByText('Page 1 of 2', { exact: true }).waitFor({ timeout: 20_000 });
  expect(await quiet()).toEqual([]);
});

it('tells a PDF it cannot read and still adds the other chosen files', async () => {
  const { page } = browser;
  await openPhysicsB(page);
  await openPupil(page, 'Moses Tuyisenge');
  writeFileSync(join(files, 'broken.pdf'), '%PDF-1.4\nnot really a PDF\n');
  const chooser = page.waitForEvent('filechooser');
  await page.getByLabel('Pages').getByRole('button', { name: 'Add pages' }).first().click();
  await (await chooser).setFiles([join(files, 'broken.pdf'), join(files, 'two.PDF')]);
  await page.getByText("Couldn't read broken.pdf. Check it's a scanned PDF and try again.").waitFor();
  await page.getByTestId('page-position').getByText('Page 1 of 2', { exact: true }).waitFor({ timeout: 20_000 });
});

it('turns copier TIFF pages and a BMP into JPEG pages, and names a file it cannot read instead of keeping it', async () => {
  const { page } = browser;
  await openPhysicsB(page);
  await openPupil(page, 'Kevin Manzi');
  const chooser = page.waitForEvent('filechooser');
  await page.getByLabel('Pages').getByRole('button', { name: 'Add pages' }).first().click();
  await (await chooser).setFiles([join(files, 'Copier 7.tif'), join(files, 'half.tif'), join(files, 'scan 8.bmp')]);
  await page.getByText("Couldn't read half.tif.").waitFor();
  await page.getByText('Pages saved as a draft.').waitFor({ timeout: 20_000 });
  await page.getByTestId('page-position').getByText('Page 1 of 3', { exact: true }).waitFor({ timeout: 20_000 });
  // The server took each page as a JPEG; the first, larger than 2000 px, went up scaled down.
  const sizes = ['1500 × 2000', '1200 × 900', '900 × 1200'];
  for (const [i, size] of sizes.entries()) {
    if (i > 0) await page.getByRole('button', { name: 'Next page' }).click();
    const shown = page.getByRole('img', { name: `Kevin Manzi — page ${i + 1}` });
    await expect
      .poll(() => shown.evaluate((img: HTMLImageElement) => `${img.naturalWidth} × ${img.naturalHeight}`))
      .toBe(size);
  }
});

/** A photo of a light sheet turned 12° on a dark desk, as a JPEG drawn in the page. */
async function tiltedPagePhoto(page: Page): Promise<Buffer> {
  const base64 = await page.evaluate(async () => {
    const canvas = new OffscreenCanvas(1600, 1200);
    const ctx = canvas.getContext('2d')!;
    ctx.fillStyle = '#2d2a26';
    ctx.fillRect(0, 0, 1600, 1200);
    ctx.translate(800, 600);
    ctx.rotate((12 * Math.PI) / 180);
    ctx.fillStyle = '#f1eee6';
    ctx.fillRect(-340, -480, 680, 960);
    ctx.fillStyle = '#223';
    ctx.font = '28px serif';
    for (let line = 0; line < 20; line++) ctx.fillText('Answer: the current doubles', -300, -420 + line * 44);
    const blob = await canvas.convertToBlob({ type: 'image/jpeg', quality: 0.9 });
    const bytes = new Uint8Array(await blob.arrayBuffer());
    let text = '';
    for (const b of bytes) text += String.fromCharCode(b);
    return btoa(text);
  });
  return Buffer.from(base64, 'base64');
}

it('flattens a photographed page chosen in the compact layout and adds it; Photos takes images as they are', async () => {
  const { page } = browser;
  await openPhysicsB(page);
  await openPupil(page, 'Sandrine Mutesi');
  await page.setViewportSize({ width: 600, height: 900 });
  const footer = page.getByLabel('Paper actions');

  const photos = page.waitForEvent('filechooser');
  await footer.getByRole('button', { name: 'Photos' }).click();
  const picked = await photos;
  expect(await picked.element().getAttribute('accept')).toBe('image/*');
  await picked.setFiles([]);

  await footer.getByRole('button', { name: 'Camera' }).click();
  const dialog = page.getByRole('dialog', { name: 'Photograph pages' });
  await dialog.waitFor();
  // No camera here: the dialog offers the system's camera picker instead.
  await dialog.getByText('Take each page with your camera — Gradewise crops and flattens it for you.').waitFor();
  expect(await dialog.getByRole('button', { name: 'Take a photo of each page' }).isDisabled()).toBe(true);

  const photo = await tiltedPagePhoto(page);
  const chooser = page.waitForEvent('filechooser');
  await dialog.getByRole('button', { name: 'Choose from photos' }).click();
  await (await chooser).setFiles({ name: 'IMG_0412.jpg', mimeType: 'image/jpeg', buffer: photo });
  await dialog.getByRole('button', { name: 'Page 1 — adjust' }).waitFor();
  await dialog.getByRole('button', { name: 'Add 1 page' }).click();
  await dialog.waitFor({ state: 'detached' });

  const added = page.getByRole('img', { name: 'Sandrine Mutesi — page 1' });
  await added.waitFor({ timeout: 20_000 });
  await expect
    .poll(() => added.evaluate((img: HTMLImageElement) => `${img.naturalWidth} × ${img.naturalHeight}`))
    .toBe('1240 × 1754');
});
