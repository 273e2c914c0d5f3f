import { describe, expect, it } from 'vitest';
import { pageRemoveLabel, removalOf, removeButtonText, selectedPages } from './removePages';

const pages = ['a', 'b', 'c'];

describe('removing pages', () => {
  it.each<[string, string[], ReturnType<typeof removalOf>, string]>([
    ['nothing selected', [], null, ' Remove'],
    ['one page', ['b'], { kind: 'pages', imageIds: ['b'] }, ' Remove 1'],
    ['two pages, in the paper’s order', ['c', 'a'], { kind: 'pages', imageIds: ['a', 'c'] }, ' Remove 2'],
    ['every page removes the paper', ['c', 'b', 'a'], { kind: 'paper' }, ' Remove paper'],
    ['a page no longer on the paper is left out', ['a', 'gone'], { kind: 'pages', imageIds: ['a'] }, ' Remove 1'],
  ])('%s', (_case, selected, removal, text) => {
    expect(removalOf(new Set(selected), pages)).toEqual(removal);
    expect(removeButtonText(selectedPages(new Set(selected), pages).length, pages.length)).toBe(text);
  });

  it('the only page’s remove button removes the whole paper', () => {
    expect(removalOf(new Set(['a']), ['a'])).toEqual({ kind: 'paper' });
    expect(pageRemoveLabel(1, 1)).toEqual({
      label: 'Remove the whole paper',
      tooltip: 'Last page — this removes the whole paper',
    });
    expect(pageRemoveLabel(2, 3)).toEqual({ label: 'Remove page 2', tooltip: null });
  });
});
