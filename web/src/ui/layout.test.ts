import { act, renderHook } from '@testing-library/react';
import { expect, it } from 'vitest';
import { isCompact, useCompact } from './layout';

function resizeTo(width: number) {
  Object.defineProperty(window, 'innerWidth', { configurable: true, value: width });
  window.dispatchEvent(new Event('resize'));
}

it.each([
  [false, 1100, false],
  [false, 768, false],
  [false, 767, true],
  [true, 1400, true],
])('mobile %s at width %i is compact: %s', (mobile, width, compact) => {
  expect(isCompact(mobile, width)).toBe(compact);
});

it('follows resizes but not while the page is being printed', () => {
  resizeTo(1200);
  const { result } = renderHook(() => useCompact());
  expect(result.current).toBe(false);
  act(() => {
    window.dispatchEvent(new Event('beforeprint'));
    resizeTo(600);
  });
  expect(result.current).toBe(false);
  act(() => {
    resizeTo(1200);
    window.dispatchEvent(new Event('afterprint'));
  });
  expect(result.current).toBe(false);
  act(() => resizeTo(600));
  expect(result.current).toBe(true);
});
