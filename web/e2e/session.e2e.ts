import { existsSync } from 'node:fs';
import { extname, join } from 'node:path';
import type { BrowserContext, Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import {
  type Browser,
  type DemoServer,
  clientSignInPage,
  closeChromium,
  distDir,
  launchBrowser,
  openLakeside,
  readPersistedCache,
  signIn,
  startDemoServer,
  teacher,
} from './harness';

let server: DemoServer;
let browser: Browser;

beforeAll(async () => {
  server = await startDemoServer();
});
afterAll(async () => {
  await closeChromium();
  await server?.stop();
});
beforeEach(async () => {
  browser = await launchBrowser();
});
afterEach(() => browser?.close());

const formError = () => browser.page.getByRole('alert');

describe('signing in', () => {
  it('signs in and returns to home, and /login then goes home', async () => {
    const { page } = browser;
    await page.goto(`${server.origin}/`);
    await page.waitForURL(/\/login\?redirect=/);
    await signIn(page, server.origin);
    expect(new URL(page.url()).pathname).toBe('/');
    expect(await page.evaluate(() => localStorage.getItem('gradewise.session-token'))).toBeTruthy();
    await page.goto(`${server.origin}/login`);
    await page.waitForURL((url) => url.pathname === '/');
  });

  it('shows the server message for a wrong password and the validation messages', async () => {
    const { page } = browser;
    await page.goto(`${server.origin}/login`);
    // Pressed at once, the early form's button hands the empty fields to the client's checks.
    await page.getByRole('button', { name: 'Sign in' }).click();
    await page.getByText('Enter your email.').waitFor();
    await page.getByText('Enter your password.').waitFor();
    await page.getByLabel('Email').fill('not-an-address');
    await page.getByLabel('Email').blur();
    await page.getByText('Enter a valid email address.').waitFor();
    await page.getByLabel('Email').fill(teacher.email);
    await page.getByLabel('Password', { exact: true }).fill('wrong password');
    await page.getByRole('button', { name: 'Sign in' }).click();
    await formError().getByText('Invalid email or password.').waitFor();
    expect(new URL(page.url()).pathname).toBe('/login');
  });

  it('reports a dead connection', async () => {
    const { page } = browser;
    await page.goto(`${server.origin}/login`);
    await page.route('**/api/auth/sign-in/email', (route) => route.abort('connectionrefused'));
    await page.getByLabel('Email').fill(teacher.email);
    await page.getByLabel('Password', { exact: true }).fill(teacher.password);
    await page.getByRole('button', { name: 'Sign in' }).click();
    await formError().getByText("Couldn't sign in. Check your connection and try again.").waitFor();
  });

  it.each([
    ['both offered roles', null, ['Guest teacher', 'Guest administrator'], true],
    ['only known roles', { roles: ['pupil', 'teacher'] }, ['Guest teacher'], true],
    ['no roles', { roles: [] }, [], false],
    ['an answer without roles', {}, [], false],
  ])('shows guest buttons for %s', async (_name, answer, buttons, divider) => {
    const { page } = browser;
    if (answer) await page.route('**/api/auth/guest', (route) => route.fulfill({ json: answer }));
    await page.goto(`${server.origin}/login`);
    await page.getByText('Trouble signing in? Contact your school administrator.').waitFor();
    await page.waitForLoadState('networkidle');
    expect(await page.getByRole('button', { name: /^Guest / }).allTextContents()).toEqual(buttons);
    expect(await page.getByText('or explore the demo school').count()).toBe(divider ? 1 : 0);
  });

  it('signs in as a guest', async () => {
    const { page } = browser;
    await page.goto(`${server.origin}/login`);
    await page.getByRole('button', { name: 'Guest teacher' }).click();
    await page.getByRole('button', { name: 'Account menu' }).waitFor();
  });

  it.each([
    ['a path of the client', '/?from=e2e', '/?from=e2e'],
    ['a number', '123', '/'],
    ['another origin', 'https://elsewhere.test/', '/'],
    ['a protocol-relative address', '//elsewhere.test/', '/'],
  ])('follows redirect given %s', async (_name, redirect, expected) => {
    const { page } = browser;
    await page.goto(`${server.origin}/login?redirect=${encodeURIComponent(redirect)}`);
    await page.getByLabel('Email').fill(teacher.email);
    await page.getByLabel('Password', { exact: true }).fill(teacher.password);
    await page.getByRole('button', { name: 'Sign in' }).click();
    await page.getByRole('button', { name: 'Account menu' }).waitFor();
    const url = new URL(page.url());
    expect(url.origin).toBe(server.origin);
    expect(`${url.pathname}${url.search}`).toBe(expected);
  });

  it.each([
    ["the program's own sign-in window", { width: 960, height: 640 }, {}, true],
    ['a narrow browser window', { width: 700, height: 800 }, {}, false],
    [
      'a phone',
      { width: 390, height: 844 },
      {
        isMobile: true,
        hasTouch: true,
        userAgent: 'Mozilla/5.0 (iPhone; CPU iPhone OS 18_0 like Mac OS X) AppleWebKit/605.1.15 Mobile/15E148',
      },
      false,
    ],
  ])('shows the feature panel in %s', async (_name, viewport, device, shown) => {
    const context = await browser.context.browser()!.newContext({ viewport, ...device });
    try {
      const page = await context.newPage();
      await page.goto(`${server.origin}/login`);
      await clientSignInPage(page);
      const chips = ['Scan', 'Mark', 'Apply'].map((label) => page.getByText(label, { exact: true }));
      expect(await Promise.all(chips.map((chip) => chip.isVisible()))).toEqual([shown, shown, shown]);
    } finally {
      await context.close();
    }
  });

  it("shows every text of the sign-in page whole in the program's 960 × 640 sign-in window", async () => {
    const { page } = browser;
    await page.setViewportSize({ width: 960, height: 640 });
    await page.goto(`${server.origin}/login`);
    await clientSignInPage(page);
    await page.getByRole('button', { name: 'Guest administrator' }).waitFor();
    await page.getByText('Sign in with your school staff account to start marking.').waitFor();
    // Every element whose own text is cut (a button's label clips its overflow), and every one that
    // reaches past the window's edges.
    const cut = await page.evaluate(() =>
      [...document.querySelectorAll<HTMLElement>('body *')]
        .filter(
          (e) =>
            e.checkVisibility() &&
            [...e.childNodes].some((n) => n.nodeType === Node.TEXT_NODE && n.textContent!.trim() !== ''),
        )
        .filter((e) => {
          const box = e.getBoundingClientRect();
          return (
            e.scrollWidth > e.clientWidth ||
            box.left < 0 ||
            box.right > innerWidth ||
            box.top < 0 ||
            box.bottom > innerHeight
          );
        })
        .map((e) => e.textContent),
    );
    expect(cut).toEqual([]);
  });

  it('sends a stored token the server refuses to /login', async () => {
    const { page, context } = browser;
    await context.addInitScript(() => {
      if (!sessionStorage.getItem('seeded')) {
        localStorage.setItem('gradewise.session-token', 'no-longer-valid');
        sessionStorage.setItem('seeded', '1');
      }
    });
    await page.goto(`${server.origin}/`);
    await page.waitForURL(/\/login/);
    await page.getByRole('heading', { name: 'Welcome back' }).waitFor();
  });
});

describe('the early sign-in form', () => {
  /** Holds the client's start-up module until `release` is called; `fail` answers it with a network error. */
  async function holdTheClient(page: Page) {
    let open!: (how: 'continue' | 'abort') => void;
    const opened = new Promise<'continue' | 'abort'>((resolve) => (open = resolve));
    await page.route(/\/assets\/start-[^/]+\.js$/, async (route) =>
      (await opened) === 'continue' ? route.continue() : route.abort('connectionrefused'),
    );
    return { release: () => open('continue'), fail: () => open('abort') };
  }
  const early = () => browser.page.locator('#early-sign-in');

  it('keeps what was typed before the client arrived, and the focus and caret of the password', async () => {
    const { page } = browser;
    const client = await holdTheClient(page);
    await page.goto(`${server.origin}/login`);
    await early().getByRole('heading', { name: 'Welcome back' }).waitFor();
    await page.getByLabel('Email').fill(teacher.email);
    // The password lacks its last but one character, and the caret is where it goes.
    await page.getByLabel('Password', { exact: true }).fill(teacher.password.slice(0, -2) + teacher.password.slice(-1));
    await page.getByLabel('Password', { exact: true }).press('ArrowLeft');
    client.release();
    await clientSignInPage(page);
    expect(await page.getByLabel('Email').inputValue()).toBe(teacher.email);
    await page.keyboard.type(teacher.password.slice(-2, -1));
    expect(await page.getByLabel('Password', { exact: true }).inputValue()).toBe(teacher.password);
    await page.getByRole('button', { name: 'Sign in' }).click();
    await page.getByRole('button', { name: 'Account menu' }).waitFor();
  });

  it('signs in once with a submit made before the client arrived', async () => {
    const { page } = browser;
    const client = await holdTheClient(page);
    let signIns = 0;
    page.on('request', (r) => void (r.url().endsWith('/api/auth/sign-in/email') && signIns++));
    await page.goto(`${server.origin}/login`);
    await page.getByLabel('Email').fill(teacher.email);
    await page.getByLabel('Password', { exact: true }).fill(teacher.password);
    await page.getByLabel('Password', { exact: true }).press('Enter');
    await early().getByRole('button', { name: 'Signing in…' }).waitFor();
    expect(await early().getByRole('button', { name: 'Signing in…' }).isDisabled()).toBe(true);
    client.release();
    await page.getByRole('button', { name: 'Account menu' }).waitFor();
    expect(new URL(page.url()).pathname).toBe('/');
    expect(signIns).toBe(1);
  });

  it('says so when the client never arrives after a submit', async () => {
    const { page } = browser;
    await page.clock.install();
    const client = await holdTheClient(page);
    client.fail();
    await page.goto(`${server.origin}/login`);
    await page.getByLabel('Email').fill(teacher.email);
    await page.getByLabel('Password', { exact: true }).fill(teacher.password);
    await page.getByRole('button', { name: 'Sign in' }).click();
    await early().getByRole('button', { name: 'Signing in…' }).waitFor();
    await page.clock.fastForward(20_000);
    await early()
      .getByRole('alert')
      .getByText('Gradewise has not finished starting. Check your connection, then reload the page.')
      .waitFor();
    expect(await early().getByRole('button', { name: 'Sign in' }).isEnabled()).toBe(true);
  });

  it('stays hidden on a start with a stored session', async () => {
    const { page } = browser;
    await signIn(page, server.origin);
    const client = await holdTheClient(page);
    await page.reload({ waitUntil: 'domcontentloaded' });
    expect(await early().isVisible()).toBe(false);
    expect(await page.evaluate(() => document.documentElement.dataset.earlySignIn)).toBeUndefined();
    client.release();
    await page.getByRole('button', { name: 'Account menu' }).waitFor();
    expect(await early().count()).toBe(0);
  });
});

/**
 * Cuts the browser off the network while the built client stays loadable, as
 * it does inside the desktop program, which serves the client itself.
 */
async function goOfflineKeepingTheClient(context: BrowserContext): Promise<void> {
  const types: Record<string, string> = {
    '.html': 'text/html',
    '.js': 'text/javascript',
    '.css': 'text/css',
    '.svg': 'image/svg+xml',
    '.png': 'image/png',
    '.woff2': 'font/woff2',
  };
  await context.route('**/*', async (route) => {
    const request = route.request();
    if (
      request.resourceType() === 'fetch' ||
      request.resourceType() === 'xhr' ||
      request.resourceType() === 'eventsource'
    ) {
      await route.abort('internetdisconnected');
      return;
    }
    // A URL's path has no ".." left in it.
    const path = new URL(request.url()).pathname;
    const file = join(distDir, path);
    const served =
      request.resourceType() === 'document' || !existsSync(file) || path === '/' ? join(distDir, 'index.html') : file;
    await route.fulfill({ path: served, contentType: types[extname(served)] ?? 'application/octet-stream' });
  });
  await context.setOffline(true);
}

describe('signed in', () => {
  it('re-reads school data when the school changes', async () => {
    const { page } = browser;
    await signIn(page, server.origin);
    const switcher = page.getByRole('button', { name: 'Switch school' });
    await switcher.waitFor();
    await switcher.click();
    const other = page
      .getByRole('menuitem')
      .filter({ hasNot: page.getByLabel('Active school') })
      .first();
    const otherName = (await other.locator('p').first().textContent()) ?? '';
    const reread = page.waitForRequest(
      (r) =>
        new URL(r.url()).pathname === '/me' &&
        r.headers()['x-school-id'] !== undefined &&
        r.headers()['x-school-id'] !== '',
    );
    await other.click();
    const request = await reread;
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('gradewise.active-school') ?? 'null'));
    expect(stored).toEqual({ state: { schoolId: request.headers()['x-school-id'] }, version: 0 });
    await page.getByTestId('active-school').getByText(otherName).waitFor();
  });

  it("shows none of the old school's assessments while the new school's list is on its way", async () => {
    const { page } = browser;
    // Starting at Lakeside, the other school's list has not been read yet.
    await page.goto(`${server.origin}/login`);
    await page.evaluate(() =>
      localStorage.setItem(
        'gradewise.active-school',
        JSON.stringify({ state: { schoolId: 'sch_lakeside' }, version: 0 }),
      ),
    );
    await signIn(page, server.origin);
    await page.getByTestId('active-school').getByText('Lakeside Demo School').waitFor();
    const rows = page.getByRole('listitem').filter({ hasText: 'Physics Paper 1' });
    await rows.first().waitFor();
    await page.getByRole('button', { name: 'Switch school' }).click();
    const other = page
      .getByRole('menuitem')
      .filter({ hasNot: page.getByLabel('Active school') })
      .first();
    const otherName = (await other.locator('p').first().textContent()) ?? '';
    // The new school's list is held until the old one has been looked for.
    let release!: () => void;
    const released = new Promise<void>((resolve) => (release = resolve));
    let held!: () => void;
    const listAsked = new Promise<void>((resolve) => (held = resolve));
    await page.route(
      (url) => url.pathname === '/assessments' && url.searchParams.get('limit') === '30',
      async (route) => {
        held();
        await released;
        await route.continue();
      },
    );
    await other.click();
    await listAsked;
    await page.getByTestId('active-school').getByText(otherName).waitFor();
    expect(await rows.count()).toBe(0);
    release();
  });

  it('keeps the theme over a reload', async () => {
    const { page } = browser;
    await signIn(page, server.origin);
    await page.getByRole('button', { name: 'Switch to dark theme' }).click();
    expect(await page.evaluate(() => document.documentElement.classList.contains('dark'))).toBe(true);
    await page.reload();
    await page.getByRole('button', { name: 'Switch to light theme' }).waitFor();
    expect(
      await page.evaluate(() => [
        document.documentElement.classList.contains('dark'),
        localStorage.getItem('gradewise.theme'),
      ]),
    ).toEqual([true, 'dark']);
  });

  it('shows the offline notice and then the back-online notice for a few seconds', async () => {
    const { page, context } = browser;
    await signIn(page, server.origin);
    const banner = page.getByRole('status').filter({ hasText: /offline|online/ });
    expect(await banner.count()).toBe(0);
    await context.setOffline(true);
    await page.getByText("You're offline. Pages you add wait here and save when you're back.").waitFor();
    await context.setOffline(false);
    await page.getByText('Back online — saving what was waiting.').waitFor();
    await page.getByText('Back online — saving what was waiting.').waitFor({ state: 'detached', timeout: 6000 });
  });

  it('reads the online state at once in a panel opened while offline', async () => {
    const { page, context } = browser;
    await signIn(page, server.origin);
    await context.setOffline(true);
    await page.getByText("You're offline. Pages you add wait here and save when you're back.").waitFor();
    await page.getByRole('button', { name: 'Account menu' }).click();
    await page.getByRole('menuitem', { name: 'Marking activity' }).click();
    const server_ = page
      .getByRole('dialog', { name: /Marking activity/ })
      .getByText('Server')
      .locator('xpath=following-sibling::*[1]');
    await expect.poll(() => server_.textContent()).toBe('Offline');
    await context.setOffline(false);
    await expect.poll(() => server_.textContent(), { timeout: 20_000 }).toMatch(/ ms$/);
  });

  it('starts offline from the stored session and the persisted lists', async () => {
    const { page, context } = browser;
    await signIn(page, server.origin);
    await openLakeside(page);
    await page.getByRole('listitem').filter({ hasText: 'Physics Paper 1' }).first().waitFor();
    // Let the throttled writer store the lists.
    await expect
      .poll(async () => JSON.stringify(await readPersistedCache(page)), { timeout: 5000 })
      .toContain('Physics Paper 1');
    await goOfflineKeepingTheClient(context);
    await page.reload();
    await page.getByText("You're offline. Pages you add wait here and save when you're back.").waitFor();
    await page.getByTestId('active-school').getByText('Lakeside Demo School').waitFor();
    await page.getByRole('listitem').filter({ hasText: 'Physics Paper 1' }).first().waitFor();
    expect(await page.getByText('Something went wrong!').count()).toBe(0);
    expect(new URL(page.url()).pathname).toBe('/');

    const avatar = page.getByRole('button', { name: 'Account menu' });
    expect(await avatar.textContent()).toBe('?');

    await context.unroute('**/*');
    await context.setOffline(false);
    await page.getByText('Back online — saving what was waiting.').waitFor();
    // The session is read again once the server is back: the user's initials replace "?".
    await expect.poll(() => avatar.textContent()).toMatch(/^[A-Z]{2}$/);
  });

  it('after a start without a connection, sends a token the server has since refused to sign in once it is back', async () => {
    const { page, context } = browser;
    await signIn(page, server.origin);
    await openLakeside(page);
    await page.getByRole('listitem').filter({ hasText: 'Physics Paper 1' }).first().waitFor();
    await expect
      .poll(async () => JSON.stringify(await readPersistedCache(page)), { timeout: 5000 })
      .toContain('Physics Paper 1');
    await goOfflineKeepingTheClient(context);
    await page.evaluate(() => localStorage.setItem('gradewise.session-token', 'revoked-while-away'));
    await page.reload();
    await page.getByText("You're offline. Pages you add wait here and save when you're back.").waitFor();
    await page.getByRole('listitem').filter({ hasText: 'Physics Paper 1' }).first().waitFor();

    await context.unroute('**/*');
    await context.setOffline(false);
    await page.waitForURL(/\/login\?redirect=/);
    await page.getByRole('heading', { name: 'Welcome back' }).waitFor();
    await page.getByLabel('Email').fill(teacher.email);
    await page.getByLabel('Password', { exact: true }).fill(teacher.password);
    await page.getByRole('button', { name: 'Sign in' }).click();
    await page.getByRole('button', { name: 'Account menu' }).waitFor();
    expect(new URL(page.url()).pathname).toBe('/');
  });

  it('sends a session revoked while signed in to sign in at the first refused read', async () => {
    const { page } = browser;
    await signIn(page, server.origin);
    await openLakeside(page);
    // The server forgets the session: its reads are refused and the session read finds no user.
    await page.route(
      (url) => url.pathname === '/api/auth/get-session',
      (route) => route.fulfill({ json: null }),
    );
    await page.route(
      (url) => url.pathname === '/assessments',
      (route) =>
        route.fulfill({
          status: 401,
          json: { type: 'auth', code: 'unauthorized', message: 'Your session has ended. Please sign in again.' },
        }),
    );
    await page.getByLabel('Search assessments').fill('Physics');
    await page.waitForURL(/\/login\?redirect=/);
    await page.getByRole('heading', { name: 'Welcome back' }).waitFor();
  });

  it.each([
    ['desktop', false],
    ['compact', true],
  ])('closes the open assessment when the school changes (%s)', async (_name, compact) => {
    const { page } = browser;
    await signIn(page, server.origin);
    await openLakeside(page);
    await page.getByRole('listitem').filter({ hasText: 'Physics Paper 1' }).first().click();
    const students = page.getByRole('list', { name: 'Students' });
    await students.getByRole('listitem').filter({ hasText: 'Aline Uwase' }).click();
    if (compact) {
      // The pupil page on top of the assessment page on top of the list.
      await page.setViewportSize({ width: 420, height: 800 });
      await page.getByRole('button', { name: 'Next student' }).waitFor();
      await page.setViewportSize({ width: 1280, height: 800 });
    }
    await page.getByRole('button', { name: 'Switch school' }).click();
    const other = page
      .getByRole('menuitem')
      .filter({ hasNot: page.getByLabel('Active school') })
      .first();
    const otherName = (await other.locator('p').first().textContent()) ?? '';
    await other.click();
    if (compact) await page.setViewportSize({ width: 420, height: 800 });
    await page.getByTestId('active-school').getByText(otherName).waitFor();
    await page.getByRole('heading', { name: 'Assessments' }).waitFor();
    expect(new URL(page.url()).pathname).toBe('/');
    expect(await students.count()).toBe(0);
    expect(await page.getByRole('button', { name: 'Next student' }).count()).toBe(0);
    expect(await page.getByText("Couldn't load the assessment").count()).toBe(0);
    if (compact) await page.getByRole('button', { name: 'Account' }).waitFor();
    // The closed assessment is not in the history either.
    await page.goBack();
    expect(new URL(page.url()).pathname).not.toMatch(/^\/assessments\//);
  });

  it('signs out: token and persisted cache gone, back on /login', async () => {
    const { page } = browser;
    await signIn(page, server.origin);
    await page.getByRole('button', { name: 'Account menu' }).click();
    await page.getByText('This year').waitFor();
    // Let the throttled writer store the lists the menu read.
    await expect.poll(() => readPersistedCache(page), { timeout: 5000 }).toBeTruthy();
    await page.getByRole('menuitem', { name: 'Sign out' }).click();
    await page.waitForURL(/\/login/);
    expect(await page.evaluate(() => localStorage.getItem('gradewise.session-token'))).toBeNull();
    expect(await page.evaluate(() => JSON.parse(localStorage.getItem('gradewise.active-school') ?? 'null'))).toEqual({
      state: { schoolId: null },
      version: 0,
    });
    await page.waitForTimeout(1500);
    const record = (await readPersistedCache(page)) as { clientState?: { queries: unknown[] } } | undefined;
    expect(record?.clientState?.queries ?? []).toEqual([]);
    await page.goto(`${server.origin}/`);
    await page.waitForURL(/\/login/);
  });
});

describe('an address with no screen', () => {
  it.each([
    [
      'signed in',
      '/assessments/asm_1/nothing-here',
      true,
      (page: Page) => page.getByRole('list', { name: 'Assessment list' }),
    ],
    // (Under the signed-in area's addresses a visitor is asked to sign in first.)
    ['signed out', '/nothing-here', false, (page: Page) => page.getByRole('heading', { name: 'Welcome back' })],
  ])('%s: says the page is not found, and its button leads home', async (_, path, signedIn, home) => {
    const { page } = browser;
    if (signedIn) await signIn(page, server.origin);
    await page.goto(`${server.origin}${path}`);
    await page.getByRole('heading', { name: 'Page not found' }).waitFor();
    expect(await page.locator('#early-sign-in').count()).toBe(0);
    await page.getByRole('link', { name: 'Back to assessments' }).click();
    await home(page).waitFor();
    expect(new URL(page.url()).pathname).toBe(signedIn ? '/' : '/login');
  });
});
