import { MantineProvider } from '@mantine/core';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { UpdateButton } from './UpdateButton';
import { createUpdater, restartFailed, type UpdaterDeps } from './updater';
import { collectNotices } from '../ui/testNotices';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

async function showReady(restart: UpdaterDeps['restart']) {
  const updater = createUpdater({
    check: () => Promise.resolve({ version: '0.0.42' }),
    download: () => Promise.resolve(),
    install: () => Promise.resolve(),
    downloadAndInstall: () => Promise.resolve(),
    restart,
    inShell: true,
    userAgent: 'Mozilla/5.0 (X11; Linux x86_64)',
    maxTouchPoints: 0,
    setInterval: () => undefined,
  });
  render(
    <MantineProvider>
      <UpdateButton updater={updater} />
    </MantineProvider>,
  );
  expect(screen.queryByRole('button', { name: 'Restart to update' })).toBeNull();
  await act(async () => updater.start());
  return screen.findByRole('button', { name: 'Restart to update' });
}

describe('UpdateButton', () => {
  it('names the ready version and restarts once however quickly it is clicked', async () => {
    const restart = vi.fn(() => new Promise<void>(() => {}));
    const button = await showReady(restart);
    fireEvent.mouseEnter(button);
    expect(await screen.findByText('Gradewise 0.0.42 is ready')).toBeTruthy();

    fireEvent.click(button);
    await waitFor(() => expect((button as HTMLButtonElement).disabled).toBe(true));
    fireEvent.click(button);
    expect(restart).toHaveBeenCalledTimes(1);
  });

  it('shows the failure and comes back', async () => {
    const shown = collectNotices();
    const button = await showReady(() => Promise.reject(new Error('no program')));
    fireEvent.click(button);
    await waitFor(() => expect(shown).toEqual([restartFailed]));
    expect((button as HTMLButtonElement).disabled).toBe(false);
  });
});
