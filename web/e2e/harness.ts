/**
 * What the end-to-end tests stand on: a demo server started on free loopback
 * ports with a fresh data folder and the built web client, and a headless
 * Chromium with a fresh profile. Both are stopped by the tests that start them.
 */
import { type ChildProcess, spawn } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { type BrowserContext, type Locator, type Page, chromium } from 'playwright-core';
import { afterAll, beforeAll, expect } from 'vitest';

export const teacher = { email: 'teacher@e2e.demo', password: 'e2e-pass-4821' };
/** The built client the demo server serves; GRADEWISE_WEB_DIST names another build (one per working copy). */
export const distDir = process.env.GRADEWISE_WEB_DIST ?? fileURLToPath(new URL('../dist', import.meta.url));

export interface DemoServer {
  origin: string;
  /** The job service's origin (its live streams). */
  jobsOrigin: string;
  stop(): Promise<void>;
}

export async function startDemoServer(options: { paceMs?: number } = {}): Promise<DemoServer> {
  const binary = process.env.GRADEWISE_DEMO_SERVER;
  if (!binary || !existsSync(binary)) {
    throw new Error('Set GRADEWISE_DEMO_SERVER to the built gradewise-demo-server program.');
  }
  if (!existsSync(join(distDir, 'index.html'))) throw new Error('Build the web client first (npm run build).');
  const data = mkdtempSync(join(tmpdir(), 'gw-e2e-data-'));
  const child: ChildProcess = spawn(
    binary,
    [
      '--data',
      data,
      '--port',
      '0',
      '--jobs-port',
      '0',
      '--client',
      distDir,
      '--teacher-email',
      teacher.email,
      '--teacher-password',
      teacher.password,
      '--pace-ms',
      String(options.paceMs ?? 700),
    ],
    { stdio: ['ignore', 'pipe', 'pipe'] },
  );
  let output = '';
  let jobsOrigin = '';
  const origin = await new Promise<string>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`Demo server did not start within 20 s:\n${output}`)), 20_000);
    const onData = (chunk: Buffer) => {
      output += chunk.toString();
      const found = /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(output);
      if (found) {
        jobsOrigin = /jobs on (http:\/\/127\.0\.0\.1:\d+)/.exec(output)?.[1] ?? '';
        clearTimeout(timer);
        resolve(found[1]!);
      }
    };
    child.stdout?.on('data', onData);
    child.stderr?.on('data', onData);
    child.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`Demo server exited with ${code}:\n${output}`));
    });
  });
  return {
    origin,
    jobsOrigin,
    stop: async () => {
      if (child.exitCode === null) {
        const exited = new Promise((r) => child.once('exit', r));
        child.kill('SIGTERM');
        const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
        await exited;
        clearTimeout(timer);
      }
      rmSync(data, { recursive: true, force: true });
    },
  };
}

export interface Browser {
  context: BrowserContext;
  page: Page;
  close(): Promise<void>;
}

let shared: Promise<import('playwright-core').Browser> | null = null;

/** One Chromium per test file (started on first use, stopped by `closeChromium`); every test gets a fresh context. */
function chromiumInstance() {
  shared ??= chromium.launch({
    executablePath: process.env.GRADEWISE_CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--no-first-run',
    ],
  });
  return shared;
}

export async function closeChromium(): Promise<void> {
  const instance = shared;
  shared = null;
  if (instance) await (await instance).close();
}

/**
 * A fresh browser context: its own storage, IndexedDB and cache. Closing it
 * fails when the client refused one of the demo server's answers, since the
 * screens then show an error the test may never look at.
 */
export async function launchBrowser(): Promise<Browser> {
  const context = await (await chromiumInstance()).newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  const refused: string[] = [];
  page.on('console', (message) => {
    if (message.type() === 'error' && message.text().startsWith('[gradewise] unexpected server answer'))
      refused.push(message.text());
  });
  return {
    context,
    page,
    close: async () => {
      await context.close();
      if (refused.length > 0) throw new Error(`The client refused answers of the demo server:\n${refused.join('\n')}`);
    },
  };
}

export async function signIn(
  page: Page,
  origin: string,
  email = teacher.email,
  password = teacher.password,
): Promise<void> {
  await page.goto(`${origin}/login`);
  await page.getByLabel('Email').fill(email);
  await page.getByLabel('Password', { exact: true }).fill(password);
  await page.getByRole('button', { name: 'Sign in' }).click();
  await page.getByRole('button', { name: 'Account menu' }).waitFor();
}

/**
 * Waits for the client's own sign-in page. A start without a stored session
 * first shows the early sign-in form of index.html, which the page replaces.
 */
export async function clientSignInPage(page: Page): Promise<void> {
  await page.locator('#early-sign-in').waitFor({ state: 'detached' });
  await page.getByRole('heading', { name: 'Welcome back' }).waitFor();
}

/** The persisted query cache record as the page stores it. */
export function readPersistedCache(page: Page): Promise<unknown> {
  return page.evaluate(
    () =>
      new Promise((resolve, reject) => {
        const open = indexedDB.open('keyval-store');
        open.onerror = () => reject(open.error);
        open.onsuccess = () => {
          const db = open.result;
          if (!db.objectStoreNames.contains('keyval')) return resolve(undefined);
          const get = db.transaction('keyval').objectStore('keyval').get('gradewise.query-cache');
          get.onsuccess = () => resolve(get.result);
          get.onerror = () => reject(get.error);
        };
      }),
  );
}

/** Makes the Lakeside demo school (where the seeded assessments and papers are) the active one. */
export async function openLakeside(page: Page): Promise<void> {
  await page.getByRole('button', { name: 'Switch school' }).click();
  await page.getByRole('menuitem', { name: /Lakeside Demo School/ }).click();
  await page.getByTestId('active-school').getByText('Lakeside Demo School').waitFor();
}

/** Opens an assessment of a Lakeside class from the browser and waits for its pupils. */
export async function openClassAssessment(page: Page, className: RegExp, assessment: string): Promise<void> {
  await page.getByRole('combobox', { name: 'Class' }).click();
  await page.getByRole('option', { name: className }).click();
  // The previous list stays on screen, dimmed, until the class's own list arrives.
  const row = page.getByRole('listitem').filter({ hasText: assessment });
  await expect.poll(() => row.count()).toBe(1);
  await row.click();
  await page.getByRole('list', { name: 'Students' }).waitFor();
}

/**
 * For a file whose tests share one page signed in at Lakeside: starts a demo
 * server and a browser before the tests and stops both after them. The
 * fields are set once the file's tests start.
 */
export function sharedLakesideSession(options: { paceMs?: number } = {}): { server: DemoServer; browser: Browser } {
  const session = {} as { server: DemoServer; browser: Browser };
  beforeAll(async () => {
    session.server = await startDemoServer(options);
    session.browser = await launchBrowser();
    await signIn(session.browser.page, session.server.origin);
    await openLakeside(session.browser.page);
  });
  afterAll(async () => {
    await session.browser?.close();
    await closeChromium();
    await session.server?.stop();
  });
  return session;
}

export interface PageFile {
  name: string;
  mimeType: string;
  buffer: Buffer;
}

/** A drawn sample page of the demo school as a scanner would hand it over: a JPEG file. */
export async function drawnPage(origin: string, paper: string, page: number): Promise<PageFile> {
  const kk = String(page).padStart(2, '0');
  const answer = await fetch(`${origin}/demo/gradewise-papers/${paper}/page_${kk}.jpg`);
  expect(answer.status).toBe(200);
  return { name: `${paper}-${kk}.jpg`, mimeType: 'image/jpeg', buffer: Buffer.from(await answer.arrayBuffer()) };
}

/** Feeds files to the Auto view's stack through its " Add pages" chooser. */
export async function addPages(page: Page, files: PageFile[]): Promise<void> {
  const chooser = page.waitForEvent('filechooser');
  await page.getByRole('button', { name: 'Add pages' }).click();
  await (await chooser).setFiles(files);
}

/** The Auto view's parts as a teacher finds them: the stack being assigned, its status line, a pupil's paper and its pages. */
export const assigning = (page: Page): Locator => page.getByRole('region', { name: 'Assigning' });
export const stackStatus = (page: Page): Locator => assigning(page).getByRole('status', { name: 'Stack status' });
export const paperOf = (page: Page, name: string): Locator =>
  assigning(page).getByRole('group', { name: `Paper of ${name}` });
export const thumbnails = (paper: Locator): Locator => paper.getByRole('list', { name: 'Pages' }).getByRole('listitem');

/** Turns the assessment page's Auto switch on and waits for the stack's pages. */
export async function turnOnAuto(page: Page): Promise<void> {
  await page.getByRole('switch', { name: 'Auto' }).check();
  await page.getByRole('region', { name: 'Pages' }).waitFor();
}
