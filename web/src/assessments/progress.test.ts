import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { AssessmentProgress } from '../api/types';
import { createProgressBatcher } from './progress';

const record = (assessmentId: string, marked = 1): AssessmentProgress => ({
  assessmentId,
  total: 3,
  marked,
  grading: 0,
  waiting: 0,
  failed: 0,
});

describe('progress batching', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('gathers forty rows into one request and answers each, unknown ids as zeros', async () => {
    const read = vi.fn(async (ids: string[], _school: string) =>
      ids.filter((id) => id !== 'a7').map((id) => record(id)),
    );
    const progress = createProgressBatcher(read);
    const answers = Array.from({ length: 40 }, (_, i) => progress('s1', `a${i}`));
    const again = progress('s1', 'a0');
    await vi.advanceTimersByTimeAsync(10);
    expect(read).toHaveBeenCalledTimes(1);
    expect(read.mock.calls[0]![0]).toHaveLength(40);
    expect(read.mock.calls[0]![1]).toBe('s1');
    const results = await Promise.all(answers);
    expect(results[3]).toEqual(record('a3'));
    expect(results[7]).toEqual({ assessmentId: 'a7', total: 0, marked: 0, grading: 0, waiting: 0, failed: 0 });
    expect(await again).toEqual(record('a0'));
  });

  it('splits 250 ids into three requests sent together; a failed chunk fails only its ids', async () => {
    const release: Array<() => void> = [];
    const read = vi.fn(
      (ids: string[]) =>
        new Promise<AssessmentProgress[]>((resolve, reject) => {
          release.push(() => (ids.includes('a150') ? reject(new Error('down')) : resolve(ids.map((id) => record(id)))));
        }),
    );
    const progress = createProgressBatcher(read);
    const answers = Array.from({ length: 250 }, (_, i) =>
      progress('s1', `a${i}`).then(
        (r) => r.marked,
        () => 'failed',
      ),
    );
    await vi.advanceTimersByTimeAsync(10);
    expect(read.mock.calls.map(([ids]) => ids.length)).toEqual([100, 100, 50]);
    for (const go of release) go();
    const results = await Promise.all(answers);
    expect(results[0]).toBe(1);
    expect(results[150]).toBe('failed');
    expect(results[249]).toBe(1);
  });

  it('starts a new batch after the window has passed', async () => {
    const read = vi.fn(async (ids: string[]) => ids.map((id) => record(id)));
    const progress = createProgressBatcher(read);
    void progress('s1', 'x');
    await vi.advanceTimersByTimeAsync(10);
    void progress('s1', 'y');
    await vi.advanceTimersByTimeAsync(10);
    expect(read.mock.calls).toEqual([
      [['x'], 's1'],
      [['y'], 's1'],
    ]);
  });

  it('reads the ids of each school with that school, also when the school changes within the window', async () => {
    // Each school's server knows only its own assessments.
    const known: Record<string, string[]> = { old: ['a1', 'a2'], new: ['b1'] };
    const read = vi.fn(async (ids: string[], school: string) =>
      ids.filter((id) => known[school]!.includes(id)).map((id) => record(id, 2)),
    );
    const progress = createProgressBatcher(read);
    const asked = [progress('old', 'a1'), progress('old', 'a2'), progress('new', 'b1')];
    await vi.advanceTimersByTimeAsync(10);
    expect(read.mock.calls).toEqual([
      [['a1', 'a2'], 'old'],
      [['b1'], 'new'],
    ]);
    expect((await Promise.all(asked)).map((r) => r.marked)).toEqual([2, 2, 2]);
  });
});
