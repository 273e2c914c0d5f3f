import { describe, expect, it } from 'vitest';
import { ManualClock } from './testSession';
import { WorkInFlight, holdMs, limits } from './workInFlight';

function work(journal: string[] = []) {
  const clock = new ManualClock();
  let wakes = 0;
  const w = new WorkInFlight(
    clock,
    (p) => journal.includes(p),
    () => wakes++,
  );
  return { w, clock, wakes: () => wakes };
}

describe('is this page busy?', () => {
  it.each([
    ['going up', (w: WorkInFlight) => w.goUp(['p']), true, true],
    ['in the upright re-check', (w: WorkInFlight) => w.recheck('p'), false, true],
    ['of an unsettled send', () => {}, false, true],
    [
      'gone up and re-checked',
      (w: WorkInFlight) => (w.goUp(['p']), w.wentUp(['p']), w.recheck('p'), w.rechecked('p')),
      false,
      false,
    ],
    ['being read', (w: WorkInFlight) => w.begin('identify', 'p'), false, false],
  ] as const)('%s: upload guard %s, busy %s', (what, start, guarded, busy) => {
    const { w } = work(what === 'of an unsettled send' ? ['p'] : []);
    start(w);
    expect([w.isGoingUp('p'), w.busy('p')]).toEqual([guarded, busy]);
    expect(w.busy('other')).toBe(false);
  });
});

describe('limited work', () => {
  it.each(Object.entries(limits).filter(([kind]) => kind !== 'upright') as ['fingerprints' | 'identify', number][])(
    '%s: room for %i at a time over all sessions',
    (kind, limit) => {
      const { w } = work();
      for (let i = 0; i < limit; i++) {
        expect(w.hasRoom(kind)).toBe(true);
        w.begin(kind, `p${i}`);
      }
      expect(w.hasRoom(kind)).toBe(false);
      w.end(kind, 'p0');
      expect([w.hasRoom(kind), w.isRunning(kind, 'p0'), w.isRunning(kind, 'p1')]).toEqual([true, false, true]);
    },
  );

  it('counts uploads per session', () => {
    const { w } = work();
    w.uploadStarted('A');
    w.uploadStarted('A');
    w.uploadEnded('A');
    expect([w.uploading('A'), w.uploading('B')]).toEqual([true, false]);
    w.uploadEnded('A');
    expect(w.uploading('A')).toBe(false);
  });
});

describe('holds', () => {
  it('hold a key for a minute and wake the pump when it ends; lifting ends it early', async () => {
    const { w, clock, wakes } = work();
    w.hold('upload:A:a');
    w.hold('keep:A:p1');
    await clock.advance(holdMs - 1);
    expect([w.onHold('upload:A:a'), w.onHold('keep:A:p1'), wakes()]).toEqual([true, true, 0]);
    w.lift('keep:A:p1');
    expect(w.onHold('keep:A:p1')).toBe(false);
    await clock.advance(1);
    expect([w.onHold('upload:A:a'), wakes()]).toEqual([false, 2]);
  });
});
