/**
 * Removing pages of a paper: what the remove button offers for a selection,
 * and what is sent for it. Taking away every page takes away the paper, so
 * a selection of all pages removes the paper itself.
 */

export type Removal = { kind: 'paper' } | { kind: 'pages'; imageIds: string[] };

/** The selected pages still on the paper, in its order: a re-read may have taken some away. */
export const selectedPages = (selected: ReadonlySet<string>, pageIds: readonly string[]): string[] =>
  pageIds.filter((id) => selected.has(id));

/** Null when nothing is selected. */
export function removalOf(selected: ReadonlySet<string>, pageIds: readonly string[]): Removal | null {
  const imageIds = selectedPages(selected, pageIds);
  if (imageIds.length === 0) return null;
  return imageIds.length === pageIds.length ? { kind: 'paper' } : { kind: 'pages', imageIds };
}

export function removeButtonText(selected: number, total: number): string {
  if (selected === 0) return ' Remove';
  return selected === total ? ' Remove paper' : ` Remove ${selected}`;
}

/** The remove button on one page's thumbnail. */
export function pageRemoveLabel(page: number, total: number): { label: string; tooltip: string | null } {
  return total === 1
    ? { label: 'Remove the whole paper', tooltip: 'Last page — this removes the whole paper' }
    : { label: `Remove page ${page}`, tooltip: null };
}
