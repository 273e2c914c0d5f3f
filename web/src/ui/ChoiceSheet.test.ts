import { expect, it } from 'vitest';
import { sheetOptions } from './ChoiceSheet';

const options = (n: number) => [
  { value: null, label: 'All classes' },
  ...Array.from({ length: n - 1 }, (_, i) => ({ value: `c${i}`, label: `S${i + 1} PCB` })),
];

it.each([
  ['eight options: no search, the query is ignored', 8, 'S1', false, 8],
  ['nine options: searchable, all shown without a query', 9, '  ', true, 9],
  ['a query matches inside labels, ignoring case', 9, ' pcb ', true, 8],
  ['a query matching nothing leaves none', 12, 'nursery', true, 0],
])('%s', (_label, count, query, searchable, shown) => {
  const result = sheetOptions(options(count), query);
  expect(result.searchable).toBe(searchable);
  expect(result.shown).toHaveLength(shown);
});
