import { onlineManager } from '@tanstack/react-query';
import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { recheckEveryMs, recheckWhileOffline, reportReachable, useOnline } from './online';

function Reader({ name }: { name: string }) {
  return <p>{`${name}: ${useOnline() ? 'online' : 'offline'}`}</p>;
}

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  onlineManager.setOnline(true);
});

describe('the shared online state', () => {
  it.each([
    ['the browser view says so', () => window.dispatchEvent(new Event('offline'))],
    ['a check of the client gets no answer', () => reportReachable(false)],
  ])('is offline at once for a component mounted after %s', (_name, goOffline) => {
    render(<Reader name="first" />);
    act(goOffline);
    render(<Reader name="later" />);
    expect(screen.getByText('first: offline')).toBeTruthy();
    expect(screen.getByText('later: offline')).toBeTruthy();

    act(() => window.dispatchEvent(new Event('online')));
    expect(screen.getByText('later: online')).toBeTruthy();
  });
});

describe('rechecking while offline', () => {
  it('asks the server only while offline, one check at a time, and goes online when it answers', async () => {
    vi.useFakeTimers();
    let answer: (reached: boolean) => void = () => {};
    const serverAnswers = vi.fn(() => new Promise<boolean>((resolve) => (answer = resolve)));
    const stop = recheckWhileOffline(serverAnswers);

    await vi.advanceTimersByTimeAsync(recheckEveryMs * 2);
    expect(serverAnswers).not.toHaveBeenCalled();

    reportReachable(false);
    await vi.advanceTimersByTimeAsync(recheckEveryMs);
    expect(serverAnswers).toHaveBeenCalledTimes(1);
    // A slow check is not stacked on by the next tick.
    await vi.advanceTimersByTimeAsync(recheckEveryMs);
    expect(serverAnswers).toHaveBeenCalledTimes(1);
    answer(false);
    await vi.advanceTimersByTimeAsync(recheckEveryMs);
    expect(serverAnswers).toHaveBeenCalledTimes(2);
    expect(onlineManager.isOnline()).toBe(false);

    answer(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(onlineManager.isOnline()).toBe(true);
    await vi.advanceTimersByTimeAsync(recheckEveryMs * 2);
    expect(serverAnswers).toHaveBeenCalledTimes(2);
    stop();
  });
});
