import { act, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { slideMs } from './dragBack';
import { PageStack, type StackPage } from './PageStack';

const page = (key: string): StackPage => ({ key, content: <button type="button">{key}</button> });

// jsdom lays nothing out; the pages need a width to slide across.
const offsetWidth = Object.getOwnPropertyDescriptor(HTMLElement.prototype, 'offsetWidth')!;
beforeEach(() => {
  vi.useFakeTimers();
  Object.defineProperty(HTMLElement.prototype, 'offsetWidth', { configurable: true, get: () => 400 });
});
afterEach(() => {
  vi.useRealTimers();
  Object.defineProperty(HTMLElement.prototype, 'offsetWidth', offsetWidth);
});

it('keeps a page taken off on screen until it has slid out, and only the top page is reachable', () => {
  const onExited = vi.fn();
  const view = render(<PageStack pages={[page('list'), page('pupil')]} onBack={() => {}} onExited={onExited} />);
  expect(screen.getByRole('button', { name: 'pupil' })).toBeTruthy();
  // The page beneath is covered: out of the accessibility tree.
  expect(screen.queryByRole('button', { name: 'list' })).toBeNull();

  view.rerender(<PageStack pages={[page('list')]} onBack={() => {}} onExited={onExited} />);
  expect(screen.getByText('pupil')).toBeTruthy();
  expect(screen.queryByRole('button', { name: 'pupil' })).toBeNull();
  expect(screen.getByRole('button', { name: 'list' })).toBeTruthy();
  act(() => vi.advanceTimersByTime(slideMs - 1));
  expect(onExited).not.toHaveBeenCalled();
  act(() => vi.advanceTimersByTime(1));
  expect(screen.queryByText('pupil')).toBeNull();
  expect(onExited).toHaveBeenCalledWith('pupil');
});

it('takes back a page that returns while it is sliding out', () => {
  const onExited = vi.fn();
  const view = render(<PageStack pages={[page('list'), page('pupil')]} onBack={() => {}} onExited={onExited} />);
  view.rerender(<PageStack pages={[page('list')]} onBack={() => {}} onExited={onExited} />);
  view.rerender(<PageStack pages={[page('list'), page('pupil')]} onBack={() => {}} onExited={onExited} />);
  act(() => vi.advanceTimersByTime(slideMs * 2));
  expect(screen.getAllByText('pupil')).toHaveLength(1);
  expect(screen.getByRole('button', { name: 'pupil' })).toBeTruthy();
  expect(onExited).not.toHaveBeenCalled();
});
