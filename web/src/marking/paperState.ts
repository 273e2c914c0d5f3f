/**
 * State that belongs to one pupil's paper in a view that stays up from one
 * pupil to the next: opening another paper starts it from `initial` again.
 */
import { useCallback, useState } from 'react';

export function usePaperState<T>(paperKey: string, initial: T): [T, (next: T | ((current: T) => T)) => void] {
  const [held, setHeld] = useState({ paperKey, value: initial });
  const value = held.paperKey === paperKey ? held.value : initial;
  const set = useCallback(
    (next: T | ((current: T) => T)) =>
      setHeld((h) => {
        const current = h.paperKey === paperKey ? h.value : initial;
        return { paperKey, value: typeof next === 'function' ? (next as (current: T) => T)(current) : next };
      }),
    [paperKey, initial],
  );
  return [value, set];
}
