import { describe, expect, it } from 'vitest';
import { keys } from './queryKeys';

const filters = { academicYearId: 'y1', classId: null, subjectIds: [], q: '' };

describe('query keys', () => {
  it('carry the school id second on every school read', () => {
    const schoolKeys = [
      keys.me('s1'),
      keys.years('s1'),
      keys.classes('s1', 'y1'),
      keys.terms('s1', 'y1', 'p1'),
      keys.programs('s1'),
      keys.assignments('s1'),
      keys.lists('s1'),
      keys.list('s1', filters),
      keys.one('s1', 'a1'),
      keys.count('s1', 'y1'),
      keys.scores('s1', 'a1'),
      keys.progress('s1', 'a1'),
      keys.workGroups('s1', 'a1'),
      keys.marking('s1'),
      keys.submissions('s1', 'a1'),
      keys.realtime('s1', 'p1'),
      keys.insights('s1', 'a1'),
      keys.recent('s1'),
      keys.ping('s1'),
    ];
    for (const key of schoolKeys) expect(key[1], String(key[0])).toBe('s1');
  });

  // Invalidations and cache edits match by prefix: a general key must lead every key it covers.
  it.each([
    ['the assessment lists', keys.lists('s1'), [keys.list('s1', filters)]],
    [
      'the marking service',
      keys.marking('s1'),
      [
        keys.submissions('s1', 'a1'),
        keys.realtime('s1', 'p1'),
        keys.insights('s1', 'a1'),
        keys.recent('s1'),
        keys.ping('s1'),
      ],
    ],
  ] as const)('%s cover their specific keys', (_name, general, specific) => {
    for (const key of specific) expect(key.slice(0, general.length)).toEqual(general);
  });
});
