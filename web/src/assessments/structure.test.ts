import { describe, expect, it } from 'vitest';
import type { Program, SchoolClass } from '../api/types';
import { classSubjects, creatableSubjects, defaultSubject } from './structure';

const programs: Program[] = [
  {
    id: 'pcb',
    name: 'PCB',
    blueprint: {
      levels: [{ id: 's6', name: 'Senior 6' }],
      subjects: [
        { id: 'phy', name: 'Physics', levelIds: [] },
        { id: 'bio', name: 'Biology', levelIds: ['s5'] },
        { id: 'che', name: 'Chemistry', levelIds: ['s6'] },
      ],
      gradingScheme: { type: 'marks', categories: [{ key: 'exam', name: 'Exam' }] },
    },
  },
  {
    id: 'letters',
    name: 'Letters',
    blueprint: { levels: [], subjects: [{ id: 'lit', name: 'Literature', levelIds: [] }], gradingScheme: { type: 'comments', categories: [] } },
  },
];
const classes: SchoolClass[] = [
  { id: 'b', name: 'S6 B', programId: 'pcb', levelId: 's6' },
  { id: 'a', name: 'S6 A', programId: 'pcb', levelId: 's6' },
  { id: 'l', name: 'L1', programId: 'letters', levelId: null },
];

describe('creatable subjects', () => {
  it('lists marks subjects by name with the classes offering them, sorted', () => {
    const subjects = creatableSubjects(classes, programs, undefined);
    expect(subjects.map((s) => [s.key, s.name, s.classes.map((c) => `${c.name}/${c.hint}`)])).toEqual([
      ['pcb:che', 'Chemistry', ['S6 A/Senior 6', 'S6 B/Senior 6']],
      ['pcb:phy', 'Physics', ['S6 A/Senior 6', 'S6 B/Senior 6']],
    ]);
    expect(subjects[0]!.categories).toEqual([{ key: 'exam', name: 'Exam' }]);
  });

  it('keeps only the assigned subjects when the assignments are scoped', () => {
    const scoped = { scoped: true, classes: [{ classId: 'a', subjectIds: ['phy'] }] };
    expect(classSubjects(classes[1]!, programs, scoped).map((s) => s.id)).toEqual(['phy']);
    expect(creatableSubjects(classes, programs, scoped).map((s) => `${s.name}:${s.classes.length}`)).toEqual(['Physics:1']);
  });

  it('starts with the subject matching the filters', () => {
    const subjects = creatableSubjects(classes, programs, undefined);
    expect(defaultSubject(subjects, 'b', 'Physics')?.key).toBe('pcb:phy');
    expect(defaultSubject(subjects, 'b', 'History')?.key).toBe('pcb:che');
    expect(defaultSubject(subjects, null, null)?.key).toBe('pcb:che');
  });
});
