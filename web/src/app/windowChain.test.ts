import { expect, it } from 'vitest';
import { runWindowSteps } from './windowChain';

it('runs window steps strictly one after another, skipping failures', async () => {
  const log: string[] = [];
  const step =
    (name: string, ms: number, fail = false) =>
    () =>
      new Promise<void>((resolve, reject) =>
        setTimeout(() => {
          log.push(name);
          if (fail) reject(new Error(name));
          else resolve();
        }, ms),
      );
  runWindowSteps([step('unmaximize', 20), step('setSize 960', 5, true), step('center', 1)]);
  await runWindowSteps([step('setResizable', 1), step('setSize 1100', 10)]);
  expect(log).toEqual(['unmaximize', 'setSize 960', 'center', 'setResizable', 'setSize 1100']);
});
