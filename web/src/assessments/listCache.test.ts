import { QueryClient } from '@tanstack/react-query';
import { describe, expect, it } from 'vitest';
import type { Assessment } from '../api/types';
import { keys } from '../domain/queryKeys';
import { changeLists, deleteQuestion, englishList } from './listCache';

const a = (id: string): Assessment => ({ id, classId: 'c', name: id, maxScore: 10 });

describe('optimistic list changes', () => {
  it('changes every cached list at once and puts them back on undo', async () => {
    const client = new QueryClient();
    const key = [...keys.lists('s1'), { q: '' }];
    client.setQueryData(key, { pages: [{ data: [a('x'), a('y')], meta: { total: 2 } }], pageParams: [0] });
    const undo = await changeLists(client, 's1', (item) => (item.id === 'x' ? null : item));
    expect((client.getQueryData(key) as { pages: { data: Assessment[] }[] }).pages[0]!.data.map((i) => i.id)).toEqual([
      'y',
    ]);
    undo();
    expect((client.getQueryData(key) as { pages: { data: Assessment[] }[] }).pages[0]!.data.map((i) => i.id)).toEqual([
      'x',
      'y',
    ]);
  });
});

describe('texts', () => {
  it.each([
    [[], ''],
    [['A'], 'A'],
    [['A', 'B'], 'A and B'],
    [['A', 'B', 'C'], 'A, B and C'],
  ])('%j reads %j', (names, text) => {
    expect(englishList(names)).toBe(text);
  });

  it('says which classes keep their copies', () => {
    expect(deleteQuestion('Quiz', 'S6 A', []).body).toBe('Its scores leave the gradebook and report cards.');
    expect(deleteQuestion('Quiz', 'S6 A', ['S6 B']).body).toBe(
      'It goes from S6 A only — S6 B keeps theirs. Its scores leave the gradebook and report cards.',
    );
    expect(deleteQuestion('Quiz', 'S6 A', ['S6 B', 'S5']).body).toBe(
      'It goes from S6 A only — S6 B and S5 keep theirs. Its scores leave the gradebook and report cards.',
    );
  });
});
