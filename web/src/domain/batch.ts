/**
 * Starting and stopping many papers. Starts go in chunks of at most 100 ids,
 * one after the other, and stop at the first failing chunk (the chunks before
 * it stay started); stops go all at once and count only those that worked.
 */
export const startChunkSize = 100;

export const papersText = (n: number): string => (n === 1 ? '1 paper' : `${n} papers`);

export async function startMany(
  ids: readonly string[],
  startBatch: (ids: string[]) => Promise<{ items: unknown[] }>,
): Promise<number> {
  let started = 0;
  for (let i = 0; i < ids.length; i += startChunkSize) {
    const answer = await startBatch(ids.slice(i, i + startChunkSize));
    started += answer.items.length;
  }
  return started;
}

export async function stopMany(ids: readonly string[], cancel: (id: string) => Promise<unknown>): Promise<number> {
  const outcomes = await Promise.allSettled(ids.map((id) => cancel(id)));
  return outcomes.filter((o) => o.status === 'fulfilled').length;
}

export const startedNotice = (n: number): string => `Marking started for ${papersText(n)}.`;
export const stoppedNotice = (n: number): string => `Stopped ${papersText(n)}.`;
