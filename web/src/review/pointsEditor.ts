/**
 * The arithmetic of the points editor and the timing of its saves. A teacher
 * clicking "More" three times means one change, not three: each change is
 * shown at once and sent only once the clicking has paused, and closing the
 * editor sends a change still waiting rather than dropping it.
 */
import { round2 } from '../domain/score';

/** How long after the last change the editor sends it. */
export const saveDelayMs = 500;

/** Half points on questions worth 2 or more, quarter points on smaller ones. */
export const pointsStep = (possible: number): number => (possible >= 2 ? 0.5 : 0.25);

export const keepPoints = (value: number, possible: number): number =>
  round2(Math.min(Math.max(value, 0), Math.max(possible, 0)));

export interface Preset {
  label: 'None' | 'Half' | 'Full';
  value: number;
}

/** "Half" only where it is a mark of its own, strictly between none and full. */
export function presets(possible: number): Preset[] {
  const half = round2(possible / 2);
  return [
    { label: 'None', value: 0 },
    ...(half > 0 && half < possible ? [{ label: 'Half' as const, value: half }] : []),
    { label: 'Full', value: Math.max(possible, 0) },
  ];
}

export interface DelayedSave {
  /** A new value: replaces any value still waiting and starts the delay again. */
  change(value: number): void;
  /** Sends a value still waiting now. */
  flush(): void;
  readonly pending: boolean;
}

export function delayedSave(save: (value: number) => void, delayMs = saveDelayMs): DelayedSave {
  let timer: ReturnType<typeof setTimeout> | null = null;
  let waiting: number | null = null;
  const send = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
    if (waiting === null) return;
    const value = waiting;
    waiting = null;
    save(value);
  };
  return {
    change(value) {
      waiting = value;
      if (timer !== null) clearTimeout(timer);
      timer = setTimeout(send, delayMs);
    },
    flush: send,
    get pending() {
      return waiting !== null;
    },
  };
}
