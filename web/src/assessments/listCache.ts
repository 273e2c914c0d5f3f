/** Optimistic changes to the cached assessment lists and records: cancel their reads, keep them for undo, change them at once. */
import type { InfiniteData, QueryClient } from '@tanstack/react-query';
import type { Assessment, Paged } from '../api/types';
import { keys } from '../domain/queryKeys';
import { changeCached } from '../lib/optimistic';

type ListData = InfiniteData<Paged<Assessment>, number>;

export async function changeLists(
  client: QueryClient,
  schoolId: string | null,
  change: (a: Assessment) => Assessment | null,
): Promise<() => void> {
  return changeCached<ListData>(client, { queryKey: keys.lists(schoolId) }, (data) => ({
    ...data,
    pages: data.pages.map((page) => ({ ...page, data: page.data.flatMap((a) => (change(a) ? [change(a)!] : [])) })),
  }));
}

/** The same for single-assessment records, which the open page reads; records not cached are left alone. */
export async function changeRecords(
  client: QueryClient,
  schoolId: string | null,
  ids: readonly string[],
  change: (a: Assessment) => Assessment,
): Promise<() => void> {
  const undos: (() => void)[] = [];
  for (const id of ids)
    undos.push(await changeCached<Assessment>(client, { queryKey: keys.one(schoolId, id) }, change));
  return () => {
    for (const undo of undos) undo();
  };
}

/** "A", "A and B", "A, B and C". */
export function englishList(names: readonly string[]): string {
  if (names.length <= 1) return names.join('');
  return `${names.slice(0, -1).join(', ')} and ${names.at(-1)}`;
}

export function deleteQuestion(
  name: string,
  className: string,
  others: readonly string[],
): { title: string; body: string } {
  const otherText =
    others.length === 0
      ? ''
      : `It goes from ${className} only — ${englishList(others)} ${others.length === 1 ? 'keeps' : 'keep'} theirs. `;
  return { title: `Delete ${name}?`, body: `${otherText}Its scores leave the gradebook and report cards.` };
}
