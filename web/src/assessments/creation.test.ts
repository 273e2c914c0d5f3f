import { describe, expect, it } from 'vitest';
import { buildPreviews, newIds, passesFilters } from './creation';

describe('creating for several classes', () => {
  it('makes one asm_ id per class and one shared asg_ group id', () => {
    const three = newIds(3);
    expect(three.ids).toHaveLength(3);
    expect(new Set(three.ids).size).toBe(3);
    for (const id of three.ids) expect(id).toMatch(/^asm_[0-9A-HJKMNP-TV-Z]{26}$/);
    expect(three.groupId).toMatch(/^asg_[0-9A-HJKMNP-TV-Z]{26}$/);
    expect(newIds(1).groupId).toBeNull();
  });

  it('builds previews listing each other, sorted by class name, without guide or template', () => {
    const previews = buildPreviews({
      body: {
        subjectId: 'phy',
        termId: 't1',
        name: 'Quiz',
        maxScore: 20,
        workMode: 'individual',
        markingGuide: { data: 'data:', contentType: 'application/pdf', fileName: 'g.pdf' },
        expectedPaper: { pageCount: 2 },
      },
      ids: ['asm_b', 'asm_a'],
      groupId: 'asg_1',
      classes: [
        { id: 'cb', name: 'S6 B' },
        { id: 'ca', name: 'S6 A' },
      ],
      subjectName: 'Physics',
      categoryName: null,
      now: '2026-01-01T00:00:00.000Z',
    });
    expect(previews.map((p) => [p.id, p.classId])).toEqual([
      ['asm_b', 'cb'],
      ['asm_a', 'ca'],
    ]);
    expect(previews[0]).toMatchObject({
      markingGuide: null,
      expectedPaper: null,
      gradingType: 'marks',
      groupId: 'asg_1',
      maxScore: 20,
    });
    expect(previews[0]!.classes!.map((c) => c.className)).toEqual(['S6 A', 'S6 B']);
  });

  it.each([
    [{}, true],
    [{ classId: 'ca' }, true],
    [{ classId: 'cx' }, false],
    [{ subjectIds: ['phy', 'phy2'] }, true],
    [{ subjectIds: ['che'] }, false],
    [{ q: ' QUI ' }, true],
    [{ q: 'test' }, false],
  ])('a preview passes list filters %j: %s', (filters, passes) => {
    const a = { id: 'x', classId: 'ca', subjectId: 'phy', name: 'Quiz 1', maxScore: 10 };
    expect(passesFilters(a, filters)).toBe(passes);
  });
});
