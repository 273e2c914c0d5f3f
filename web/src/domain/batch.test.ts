import { describe, expect, it, vi } from 'vitest';
import { startMany, startedNotice, stopMany, stoppedNotice } from './batch';

const ids = (n: number) => Array.from({ length: n }, (_, i) => `sub_${i}`);

describe('start many', () => {
  it('sends 250 drafts as 100, 100 and 50, one request after the other, counting the items returned', async () => {
    let inFlight = 0;
    const sizes: number[] = [];
    const startBatch = vi.fn(async (chunk: string[]) => {
      inFlight += 1;
      expect(inFlight).toBe(1);
      sizes.push(chunk.length);
      await new Promise((r) => setTimeout(r, 1));
      inFlight -= 1;
      return { items: chunk.slice(1) };
    });
    const started = await startMany(ids(250), startBatch);
    expect(sizes).toEqual([100, 100, 50]);
    expect(started).toBe(247);
    expect(startedNotice(started)).toBe('Marking started for 247 papers.');
    expect(startedNotice(1)).toBe('Marking started for 1 paper.');
  });

  it('stops at the first failing chunk', async () => {
    const startBatch = vi
      .fn()
      .mockResolvedValueOnce({ items: [1] })
      .mockRejectedValueOnce(new Error('busy'))
      .mockResolvedValue({ items: [] });
    await expect(startMany(ids(250), startBatch)).rejects.toThrow('busy');
    expect(startBatch).toHaveBeenCalledTimes(2);
  });
});

describe('stop many', () => {
  it('stops all at once and counts only the calls that worked', async () => {
    const pending: string[] = [];
    const cancel = vi.fn(async (id: string) => {
      pending.push(id);
      await Promise.resolve();
      if (id === 'sub_1') throw new Error('gone');
    });
    const stopped = await stopMany(ids(3), cancel);
    expect(pending).toEqual(['sub_0', 'sub_1', 'sub_2']);
    expect(stoppedNotice(stopped)).toBe('Stopped 2 papers.');
  });
});
