// The page as the desktop shell sees it, with a recording stand-in for the
// injected bridge object: window sizing on the sign-in page and the
// client-drawn window controls and drag region.
import { afterAll, afterEach, beforeAll, beforeEach, expect, it } from 'vitest';
import {
  type Browser,
  type DemoServer,
  clientSignInPage,
  closeChromium,
  launchBrowser,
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
  recorded = [];
  browser = await launchBrowser();
  await browser.context.addInitScript(() => {
    const calls: unknown[][] = [];
    let maximized = false;
    const op =
      (name: string, effect?: () => void) =>
      (...args: unknown[]) => {
        calls.push([name, ...args]);
        effect?.();
        return Promise.resolve();
      };
    (window as unknown as { __calls: unknown[][] }).__calls = calls;
    (window as unknown as { __GRADEWISE__: unknown }).__GRADEWISE__ = {
      platform: 'linux',
      app: { name: 'Gradewise', version: '9.9.9' },
      invoke: (command: string) => Promise.reject(`Unknown command ${command}.`),
      Channel: class {
        id = 1;
        onmessage = () => {};
      },
      window: {
        startDragging: op('startDragging'),
        minimize: op('minimize'),
        toggleMaximize: op('toggleMaximize', () => {
          maximized = !maximized;
          window.dispatchEvent(new Event('resize'));
        }),
        // A refused call must not stop the sequence after it.
        unmaximize: (...args: unknown[]) => {
          calls.push(['unmaximize', ...args]);
          return Promise.reject('Refused.');
        },
        close: op('close'),
        setSize: op('setSize'),
        center: op('center'),
        setResizable: op('setResizable'),
        setMaximizable: op('setMaximizable'),
        isMaximized: () => Promise.resolve(maximized),
      },
    };
  });
});
afterEach(() => browser?.close());

// The window calls since the last `takeCalls()`. The page makes a sequence of calls one after
// another's answer, so a poll can land in the middle of one: what it reads is kept for the
// next poll, which then sees the whole sequence.
let recorded: unknown[][] = [];
const calls = async () => {
  const fresh = await browser.page.evaluate(() => (window as unknown as { __calls: unknown[][] }).__calls.splice(0));
  recorded = [...recorded, ...fresh];
  return recorded;
};
const takeCalls = async () => {
  const all = await calls();
  recorded = [];
  return all;
};

it('shrinks the window on the sign-in page and restores it after sign-in', async () => {
  const { page } = browser;
  await page.goto(`${server.origin}/login`);
  // The early form of index.html shows first and makes no window calls; the client's page does.
  await clientSignInPage(page);
  await expect
    .poll(calls)
    .toEqual([['unmaximize'], ['setMaximizable', false], ['setResizable', false], ['setSize', 960, 640], ['center']]);
  await takeCalls();
  await page.getByLabel('Email').fill(teacher.email);
  await page.getByLabel('Password', { exact: true }).fill(teacher.password);
  await page.getByRole('button', { name: 'Sign in' }).click();
  await page.getByRole('button', { name: 'Account menu' }).waitFor();
  await expect
    .poll(calls)
    .toEqual([['setResizable', true], ['setMaximizable', true], ['setSize', 1100, 720], ['center']]);
});

it('draws window controls that drive the host window, and a drag region', async () => {
  const { page } = browser;
  await signIn(page, server.origin);
  await takeCalls();
  await page.getByRole('button', { name: 'Minimize' }).click();
  await page.getByRole('button', { name: 'Maximize' }).click();
  await page.getByRole('button', { name: 'Restore' }).waitFor();
  await page.getByRole('button', { name: 'Close' }).click();
  await expect.poll(calls).toEqual([['minimize'], ['toggleMaximize'], ['close']]);
  await takeCalls();

  const header = page.locator('[data-drag-region]').first();
  const box = (await header.boundingBox())!;
  expect(box.height).toBe(40);
  await page.mouse.move(box.x + box.width / 2, box.y + 20);
  await page.mouse.down();
  await page.mouse.up();
  await page.mouse.dblclick(box.x + box.width / 2, box.y + 20);
  // Pressing a control inside the region is not a drag.
  await page.getByRole('button', { name: 'Switch to dark theme' }).click();
  await expect.poll(calls).toEqual([['startDragging'], ['startDragging'], ['toggleMaximize']]);
});

it('shows the host version in the Marking activity panel', async () => {
  const { page } = browser;
  await signIn(page, server.origin);
  await page.getByRole('button', { name: 'Account menu' }).click();
  await page.getByRole('menuitem', { name: 'Marking activity' }).click();
  await page.getByRole('dialog').getByText('9.9.9', { exact: true }).waitFor();
});
