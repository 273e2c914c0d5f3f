import { describe, expect, it } from 'vitest';
import type { Program, SchoolClass } from '../api/types';
import { classSubjects, createDefaults, creatableSubjects } from './structure';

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
    blueprint: {
      levels: [],
      subjects: [{ id: 'lit', name: 'Literature', levelIds: [] }],
      gradingScheme: { type: 'comments', categories: [] },
    },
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
    expect(creatableSubjects(classes, programs, scoped).map((s) => `${s.name}:${s.classes.length}`)).toEqual([
      'Physics:1',
    ]);
  });
});

describe('create form defaults', () => {
  // A maths class that offers neither of the first two subjects by name.
  const maths: Program = {
    id: 'math',
    name: 'Maths',
    blueprint: {
      levels: [],
      subjects: [{ id: 'mat', name: 'Mathematics', levelIds: [] }],
      gradingScheme: { type: 'marks', categories: [] },
    },
  };
  const subjects = creatableSubjects(
    [...classes, { id: 'm', name: 'M1', programId: 'math', levelId: null }],
    [...programs, maths],
    undefined,
  );

  it.each([
    // class filter, subject filter, subject, preselected classes
    ['b', 'Physics', 'pcb:phy', ['b']],
    ['b', 'History', 'pcb:che', ['b']],
    ['m', 'Physics', 'math:mat', ['m']],
    ['m', null, 'math:mat', ['m']],
    [null, 'Physics', 'pcb:phy', []],
    [null, 'Mathematics', 'math:mat', []],
    [null, 'History', 'pcb:che', []],
    [null, null, 'pcb:che', []],
    ['gone', null, 'pcb:che', []],
  ])('class %j and subject %j start with %j and classes %j', (classId, subjectName, key, classIds) => {
    const defaults = createDefaults(subjects, classId, subjectName);
    expect(defaults.subject?.key).toBe(key);
    expect(defaults.classIds).toEqual(classIds);
  });

  it('has nothing to start with when nothing can be created', () => {
    expect(createDefaults([], 'b', 'Physics')).toEqual({ subject: undefined, classIds: [] });
  });
});
