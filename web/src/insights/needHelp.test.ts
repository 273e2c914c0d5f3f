import { describe, expect, it } from 'vitest';
import { needHelp } from './needHelp';
import { student, testInsights, testResult } from './testInsights';

const stats = (pass: number, ...pcts: [string, number][]) =>
  testInsights({ stats: { passPct: pass, students: pcts.map(([name, pct]) => student(name, pct)) } }).stats;

describe('students who need help', () => {
  it.each<[string, number, [string, number][], string, string | null]>([
    [
      'nobody below',
      50,
      [
        ['A', 50],
        ['B', 90],
      ],
      'Every marked student reached 50%.',
      'No one needs catch-up support on this assessment.',
    ],
    [
      'one below',
      50,
      [
        ['A', 49.5],
        ['B', 90],
      ],
      '1 student scored below 50%, lowest first.',
      null,
    ],
    [
      'a lower pass mark',
      40,
      [
        ['A', 45],
        ['B', 10],
        ['C', 39],
      ],
      '2 students scored below 40%, lowest first.',
      null,
    ],
  ])('%s', (_case, pass, pcts, heading, allClear) => {
    const help = needHelp(stats(pass, ...pcts), null);
    expect([help.heading, help.allClear]).toEqual([heading, allClear]);
  });

  it('lists everyone below the pass mark, lowest first, without a heading when there is no analysis', () => {
    const help = needHelp(stats(50, ['A', 40], ['B', 0], ['C', 70]), null);
    expect(help.groups).toEqual([]);
    expect(help.others).toMatchObject({ title: null, note: '2 · marked after it was generated' });
    expect(help.others!.pupils.map((p) => [p.name, p.pctText, p.bar])).toEqual([
      ['B Test', '0%', 2],
      ['A Test', '40%', 40],
    ]);
    expect(help.passTooltip).toBe('Pass mark 50%');
  });

  it("sorts pupils into the analysis's groups, and sets apart those it does not know", () => {
    const analysis = testResult({
      students: [
        { studentId: 'stu_A', group: 'close', gaps: 'Units', action: 'Practise units' },
        { studentId: 'stu_B', group: 'urgent', gaps: 'Number sense', action: 'Small-group lessons' },
        { studentId: 'stu_C', group: 'close', gaps: null, action: null },
        { studentId: 'stu_D', group: 'distracted', gaps: 'x', action: 'y' },
      ],
    });
    const help = needHelp(stats(50, ['A', 45], ['B', 10], ['C', 48], ['D', 30], ['E', 20], ['F', 60]), analysis);
    expect(help.groups.map((g) => [g.title, g.note, g.pupils.map((p) => p.name)])).toEqual([
      ['Urgent support', '1 · Basic skills are missing across the paper', ['B Test']],
      ['Close to passing', '2 · Near the pass mark, or one topic away', ['A Test', 'C Test']],
    ]);
    expect(help.groups[0]!.pupils[0]).toMatchObject({
      gaps: 'Number sense',
      action: 'Small-group lessons',
      submissionId: 'sub_B',
    });
    expect(help.others).toMatchObject({ title: 'Not in the analysis yet', note: '2 · marked after it was generated' });
    expect(help.others!.pupils.map((p) => p.name)).toEqual(['E Test', 'D Test']);
  });
});
