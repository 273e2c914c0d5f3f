// A whole class's stack (S6 PCB C: thirty pupils, 4-page Physics Quiz
// papers, 120 pages) against the demo server: read with one name request per
// paper, and carried through the program being killed outright, over and
// over, while the stack is added, read and uploaded. After every kill the
// browser comes back on the same profile, and every page must be either in
// the stack on disk or on the server, once.
import { type ChildProcess, spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { type Browser, type Page, type Request, chromium } from 'playwright-core';
import { expect, it } from 'vitest';
import { type DemoServer, closeChromium, launchBrowser, openLakeside, signIn, startDemoServer } from './harness';
import { seededRandom as random } from '../src/lib/seededRandom';

const assessment = 'asm_quiz_s6c';
const pupils = [
  ['Alice', 'Mukeshimana'],
  ['Benjamin', 'Habineza'],
  ['Chantal', 'Uwineza'],
  ['David', 'Niyomugabo'],
  ['Emmanuel', 'Twagirayezu'],
  ['Florence', 'Nyiraneza'],
  ['Gilbert', 'Rwigema'],
  ['Hope', 'Umuhoza'],
  ['Innocent', 'Bizimungu'],
  ['Josiane', 'Mukandayisenga'],
  ['Kelia', 'Uwamariya'],
  ['Lionel', 'Ntwari'],
  ['Marie', 'Uwitonze'],
  ['Nestor', 'Karangwa'],
  ['Odette', 'Mukamurenzi'],
  ['Pacifique', 'Nshuti'],
  ['Queen', 'Umutesi'],
  ['Robert', 'Kayitare'],
  ['Solange', 'Nyiransabimana'],
  ['Theogene', 'Munyaneza'],
  ['Ulrich', 'Tuyishime'],
  ['Valentine', 'Ingeri'],
  ['Wilson', 'Murenzi'],
  ['Xavier', 'Habiyaremye'],
  ['Yvonne', 'Mukarugwiza'],
  ['Zacharie', 'Ndahiro'],
  ['Beatrice', 'Nyirabeza'],
  ['Clement', 'Mbonigaba'],
  ['Doreen', 'Kirezi'],
  ['Eugene', 'Sebahire'],
].map(([first, last]) => ({ slug: `${first}-${last}`.toLowerCase(), studentId: `stu_${first}_${last}`.toLowerCase() }));
const pagesPerPaper = 4;

interface PageFile {
  name: string;
  mimeType: string;
  buffer: Buffer;
}

/** The class's stack in pupil order; a file's name says whose page it is ("<slug>#<k>.jpg"). */
async function classStack(server: DemoServer): Promise<PageFile[]> {
  const stack: PageFile[] = [];
  for (const { slug } of pupils) {
    for (let k = 1; k <= pagesPerPaper; k++) {
      const answer = await fetch(`${server.origin}/demo/gradewise-papers/physics-quiz-${slug}/page_0${k}.jpg`);
      expect(answer.status).toBe(200);
      stack.push({ name: `${slug}#${k}.jpg`, mimeType: 'image/jpeg', buffer: Buffer.from(await answer.arrayBuffer()) });
    }
  }
  return stack;
}

const slugOf = (name: string) => name.slice(0, name.indexOf('#'));

async function openAuto(page: Page, origin: string): Promise<void> {
  await page.goto(`${origin}/assessments/${assessment}`);
  const auto = page.getByRole('switch', { name: 'Auto' });
  await auto.waitFor({ timeout: 60_000 });
  if (!(await auto.isChecked())) await auto.check();
  await page.getByRole('region', { name: 'Pages' }).waitFor();
}

async function addPages(page: Page, files: PageFile[]): Promise<void> {
  const chooser = page.waitForEvent('filechooser');
  await page.getByRole('button', { name: 'Add pages' }).click();
  await (await chooser).setFiles(files);
}

/** The server calls that change what the server holds, as the browser sends them. */
function isWrite(request: Request): boolean {
  if (request.method() !== 'POST') return false;
  const path = new URL(request.url()).pathname;
  return (
    path === '/gradewise/identify' ||
    path === '/gradewise' ||
    path === '/gradewise/unassigned' ||
    /^\/gradewise\/[^/]+\/images$/.test(path)
  );
}

it('reads the names of 30 four-page papers with 30 requests, not 120', async () => {
  const server = await startDemoServer();
  const browser = await launchBrowser();
  try {
    const { page } = browser;
    await signIn(page, server.origin);
    await openLakeside(page);
    await openAuto(page, server.origin);
    const calls = { identify: 0, create: 0 };
    page.on('request', (request) => {
      if (request.method() !== 'POST') return;
      const path = new URL(request.url()).pathname;
      if (path === '/gradewise/identify') calls.identify += 1;
      else if (path === '/gradewise') calls.create += 1;
    });
    await addPages(page, await classStack(server));
    await page.getByText('120 pages scanned.', { exact: false }).waitFor({ timeout: 120_000 });
    // The last paper waits for another load until the teacher leaves the stack.
    await expect.poll(() => calls.create, { timeout: 400_000, interval: 1000 }).toBe(29);
    await page.getByRole('switch', { name: 'Auto' }).uncheck();
    await expect.poll(() => calls.create, { timeout: 120_000, interval: 1000 }).toBe(30);
    await page.getByRole('switch', { name: 'Auto' }).check();
    await page.getByText('Scan a stack of papers').waitFor({ timeout: 60_000 });
    expect(calls.identify).toBe(30);
    const papers = await serverGet<{ studentId: string; images: unknown[] }[]>(
      page,
      `/gradewise?assessmentId=${assessment}`,
    );
    expect(papers.map((p) => [p.studentId, p.images.length]).sort()).toEqual(
      pupils.map((p) => [p.studentId, pagesPerPaper]).sort(),
    );
  } finally {
    await browser.close();
    await closeChromium();
    await server.stop();
  }
}, 600_000);

async function serverGet<T>(page: Page, path: string): Promise<T> {
  return (await page.evaluate(async (p) => {
    const token = localStorage.getItem('gradewise.session-token');
    const answer = await fetch(p, { headers: { authorization: `Bearer ${token}`, 'x-school-id': 'sch_lakeside' } });
    if (!answer.ok) throw new Error(`${p}: ${answer.status}`);
    return answer.json();
  }, path)) as T;
}

// ---- the kills ------------------------------------------------------------------

/** A Chromium of our own on a profile that outlives it, so it can be killed outright. */
interface Killable {
  browser: Browser;
  page: Page;
  kill(): Promise<void>;
  /** An orderly shutdown, which writes out what Chromium keeps back (local storage). */
  close(): Promise<void>;
}

async function startChromium(profile: string): Promise<Killable> {
  const child: ChildProcess = spawn(
    process.env.GRADEWISE_CHROMIUM ?? '/usr/bin/chromium',
    [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--no-first-run',
      '--remote-debugging-address=127.0.0.1',
      '--remote-debugging-port=0',
      `--user-data-dir=${profile}`,
      'about:blank',
    ],
    // Its own process group: the kill reaches the renderers and the storage service too.
    { detached: true, stdio: ['ignore', 'ignore', 'pipe'] },
  );
  const exited = new Promise<void>((resolve) => child.once('exit', () => resolve()));
  let output = '';
  const endpoint = await new Promise<string>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`Chromium did not start within 60 s:\n${output}`)), 60_000);
    child.stderr!.on('data', (chunk: Buffer) => {
      output += chunk.toString();
      const found = /DevTools listening on (ws:\/\/\S+)/.exec(output);
      if (found) {
        clearTimeout(timer);
        resolve(found[1]!);
      }
    });
    child.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`Chromium exited with ${code}:\n${output}`));
    });
  });
  const browser = await chromium.connectOverCDP(endpoint);
  const context = browser.contexts()[0]!;
  const page = context.pages()[0] ?? (await context.newPage());
  return {
    browser,
    page,
    kill: async () => {
      try {
        process.kill(-child.pid!, 'SIGKILL');
      } catch {
        // Already gone.
      }
      await exited;
      await browser.close().catch(() => {});
    },
    close: async () => {
      const cdp = await browser.newBrowserCDPSession();
      await cdp.send('Browser.close').catch(() => {});
      await exited;
      await browser.close().catch(() => {});
    },
  };
}

interface Holdings {
  /** File names of the pages of the stack on disk, in stack order. */
  disk: string[];
  /**
   * Those of them written down as going up when the browser died: the
   * restored session asks the server whether it took them, so each is on
   * the server or stays in the stack, not both.
   */
  sending: Set<string>;
  /** Per pupil slug: the pages on its papers on the server, and how many papers. */
  server: Map<string, { pages: number; papers: number }>;
  /** Pages kept on the server as unassigned papers. */
  unassigned: number;
}

/**
 * What the profile's IndexedDB and the server hold, read from a page of the
 * client's origin on which the client does not run (a sample image), so
 * nothing changes while it is read.
 */
async function holdings(page: Page, origin: string): Promise<Holdings> {
  await page.goto(`${origin}/demo/gradewise-papers/physics-quiz-unnamed/page_01.jpg`);
  const { disk, sending } = await page.evaluate(
    (id) =>
      new Promise<{ disk: string[]; sending: string[] }>((resolve, reject) => {
        const open = indexedDB.open('gradewise-automark');
        // No database yet: nothing on disk (and none is made here).
        open.onupgradeneeded = () => open.transaction!.abort();
        open.onerror = () =>
          open.error?.name === 'AbortError' ? resolve({ disk: [], sending: [] }) : reject(open.error);
        open.onsuccess = () => {
          const db = open.result;
          if (!db.objectStoreNames.contains('sessions')) return resolve({ disk: [], sending: [] });
          const tx = db.transaction(['sessions', 'pages']);
          const record = tx.objectStore('sessions').get(id);
          const files = tx.objectStore('pages').getAll();
          tx.oncomplete = () => {
            const names = new Map((files.result as { id: string; file: File }[]).map((f) => [f.id, f.file.name]));
            const session = record.result as { pages: { id: string }[]; sending?: { pageIds: string[] }[] } | undefined;
            const named = (ids: string[]) => ids.flatMap((p) => (names.has(p) ? [names.get(p)!] : []));
            db.close();
            resolve({
              disk: named((session?.pages ?? []).map((p) => p.id)),
              sending: named((session?.sending ?? []).flatMap((s) => s.pageIds)),
            });
          };
          tx.onerror = () => reject(tx.error);
        };
      }),
    assessment,
  );
  const slugs = new Map(pupils.map((p) => [p.studentId, p.slug]));
  const server = new Map<string, { pages: number; papers: number }>();
  for (const paper of await serverGet<{ studentId: string; images: unknown[] }[]>(
    page,
    `/gradewise?assessmentId=${assessment}`,
  )) {
    const slug = slugs.get(paper.studentId) ?? paper.studentId;
    const held = server.get(slug) ?? { pages: 0, papers: 0 };
    server.set(slug, { pages: held.pages + paper.images.length, papers: held.papers + 1 });
  }
  const kept = await serverGet<{ images: unknown[] }[]>(page, `/gradewise/unassigned?assessmentId=${assessment}`);
  return { disk, sending: new Set(sending), server, unassigned: kept.reduce((n, p) => n + p.images.length, 0) };
}

/**
 * A pupil's pages on the server or in the stack on disk. Pages written down
 * as going up are on the server when the server took them (and then leave
 * the stack on the restore), else still only in the stack.
 */
function accounted(h: Holdings, slug: string): number {
  const up = h.server.get(slug)?.pages ?? 0;
  const mine = h.disk.filter((n) => slugOf(n) === slug);
  const going = mine.filter((n) => h.sending.has(n)).length;
  return up + mine.length - going + (up === 0 ? going : 0);
}

it('loses no page and uploads no paper twice when the browser is killed at 50 points of adding, reading and uploading', async () => {
  const server = await startDemoServer({ paceMs: 200 });
  const profile = mkdtempSync(join(tmpdir(), 'gw-crash-profile-'));
  const stack = await classStack(server);
  const batch = 3;
  const next = random(20261219);
  const batches: PageFile[][] = [];
  // Batches of three pages, so batches end in the middle of papers.
  for (let from = 0; from < stack.length; from += batch) batches.push(stack.slice(from, from + batch));
  const kills = { adding: 0, requests: 0, answers: 0, idle: 0 };
  const failures: string[] = [];
  let added = 0;
  let handedAgain = 0;
  let previous: Holdings | null = null;
  let chrome: Killable | null = null;
  try {
    chrome = await startChromium(profile);
    await signIn(chrome.page, server.origin);
    await openLakeside(chrome.page);
    // Chromium writes local storage out lazily, so the sign-in must not be
    // lost with the first kill: this one shutdown is an orderly one.
    await chrome.close();
    chrome = await startChromium(profile);

    for (let round = 1; round <= 150; round++) {
      const { page } = chrome;
      // Counts the server writes of this round; the kill lands on one of them, or after a while.
      let writes = 0;
      let answers = 0;
      page.on('request', (r) => void (isWrite(r) && writes++));
      page.on('response', (r) => void (isWrite(r.request()) && answers++));
      // Rounds that add a batch take turns with rounds that only let the stack
      // be read and go up; either way the kill comes with a server write sent
      // or answered, or after a while.
      const wasAdding = added < batches.length && round % 2 === 1;
      if (wasAdding) {
        await openAuto(page, server.origin);
        await addPages(page, batches[added]!);
        added += 1;
      } else await page.goto(`${server.origin}/`);
      const atRequest = next() < 0.5;
      const nth = 1 + Math.floor(next() * 2);
      const patience = wasAdding ? next() * 1500 : 2000 + next() * 4000;
      const since = Date.now();
      const due = () => (atRequest ? writes : answers) >= nth;
      await expect.poll(() => due() || Date.now() - since > patience, { timeout: 60_000, interval: 25 }).toBe(true);
      if (due()) kills[atRequest ? 'requests' : 'answers'] += 1;
      else kills[wasAdding ? 'adding' : 'idle'] += 1;
      await chrome.kill();
      chrome = await startChromium(profile);

      const now = await holdings(chrome.page, server.origin);
      const names = new Set(now.disk);
      if (names.size !== now.disk.length)
        failures.push(`round ${round}: a page is twice in the stack on disk: ${now.disk.join(' ')}`);
      for (const { slug } of pupils) {
        const mine = now.disk.filter((n) => slugOf(n) === slug);
        const firm = mine.filter((n) => !now.sending.has(n)).length;
        const up = now.server.get(slug) ?? { pages: 0, papers: 0 };
        if (up.papers > 1) failures.push(`round ${round}: ${slug} has ${up.papers} papers on the server`);
        if (up.pages + firm > pagesPerPaper)
          failures.push(`round ${round}: ${slug} has ${up.pages} pages on the server and ${firm} on disk`);
        if (previous && now.unassigned === previous.unassigned && accounted(now, slug) < accounted(previous, slug)) {
          failures.push(`round ${round}: ${slug} had ${accounted(previous, slug)} pages, now ${accounted(now, slug)}`);
        }
      }
      if (failures.length > 0) break;
      // A batch killed before it reached the disk was never added (a batch is
      // written whole or not at all): it is handed over again.
      const held = (file: PageFile) => names.has(file.name) || (now.server.get(slugOf(file.name))?.pages ?? 0) > 0;
      if (wasAdding && !batches[added - 1]!.some(held)) {
        added -= 1;
        handedAgain += 1;
      }
      previous = now;
      await chrome.page.goto(`${server.origin}/`);
      const done =
        added === batches.length &&
        now.disk.length === 0 &&
        pupils.every((p) => now.server.get(p.slug)?.pages === pagesPerPaper);
      if (done) break;
    }
    console.log(`kills: ${JSON.stringify(kills)}, batches handed over again: ${handedAgain}`);
    expect(failures).toEqual([]);
    expect(previous?.disk).toEqual([]);
    expect(previous?.unassigned).toBe(0);
    for (const { slug } of pupils)
      expect(previous?.server.get(slug), slug).toEqual({ pages: pagesPerPaper, papers: 1 });
    expect(kills.adding + kills.requests + kills.answers + kills.idle).toBeGreaterThanOrEqual(50);
    expect(kills.requests + kills.answers).toBeGreaterThanOrEqual(10);
  } finally {
    await chrome?.kill();
    await server.stop();
    rmSync(profile, { recursive: true, force: true });
  }
}, 1_500_000);
