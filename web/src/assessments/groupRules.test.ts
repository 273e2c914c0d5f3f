import { describe, expect, it } from 'vitest';
import { canTakeOut, groupLine, membersWith, membersWithout, splitCount } from './groupRules';

describe('work groups', () => {
  it.each([
    [0, 5, 'Group work · no groups yet', 'Make the groups, or let Auto form them as you scan'],
    [1, 1, 'Group work · 1 group', '1 student not in a group'],
    [3, 4, 'Group work · 3 groups', '4 students not in a group'],
    [2, 0, 'Group work · 2 groups', 'Everyone is in a group'],
  ])('%d groups, %d ungrouped', (groups, ungrouped, title, hint) => {
    expect(groupLine(groups, ungrouped)).toEqual({ title, hint });
  });

  it('splits into groups rounded up', () => {
    expect(splitCount(9, 4)).toBe(3);
    expect(splitCount(8, 4)).toBe(2);
    expect(splitCount(2, 12)).toBe(1);
  });

  it('keeps the last member of a group with a paper', () => {
    expect(canTakeOut(1, true)).toBe(false);
    expect(canTakeOut(2, true)).toBe(true);
    expect(canTakeOut(1, false)).toBe(true);
  });

  it('sends the whole member list, in order, with one pupil added or taken out', () => {
    const members = [{ studentId: 'st_1' }, { studentId: 'st_2' }, { studentId: 'st_3' }];
    expect(membersWith(members, 'st_4')).toEqual(['st_1', 'st_2', 'st_3', 'st_4']);
    expect(membersWith([], 'st_4')).toEqual(['st_4']);
    expect(membersWithout(members, 'st_2')).toEqual(['st_1', 'st_3']);
    expect(membersWithout(members, 'st_9')).toEqual(['st_1', 'st_2', 'st_3']);
    expect(membersWithout([{ studentId: 'st_1' }], 'st_1')).toEqual([]);
  });
});
