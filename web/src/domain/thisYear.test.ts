import { describe, expect, it } from 'vitest';
import type { Program, SchoolClass } from '../api/types';
import { currentYear, yearFigures } from './thisYear';

const programs: Program[] = [
  {
    id: 'p1',
    name: 'Secondary',
    blueprint: {
      levels: [],
      subjects: [
        { id: 'math', name: 'Maths', levelIds: [] },
        { id: 'bio', name: 'Biology', levelIds: ['y9'] },
        { id: 'chem', name: 'Chemistry', levelIds: ['y10'] },
      ],
    },
  },
  { id: 'p2', name: 'Primary', blueprint: { levels: [], subjects: [{ id: 'm2', name: 'Maths', levelIds: [] }] } },
];
const classes: SchoolClass[] = [
  { id: 'c1', name: '9A', programId: 'p1', levelId: 'y9' },
  { id: 'c2', name: '10A', programId: 'p1', levelId: 'y10' },
  { id: 'c3', name: 'P4', programId: 'p2', levelId: null },
];

describe('this year figures', () => {
  it('counts every class and distinct subject names when not scoped', () => {
    expect(yearFigures(classes, programs, { scoped: false, classes: [] })).toEqual({ classes: 3, subjects: 3 });
  });
  it('counts only assigned classes and subjects when scoped', () => {
    const assignments = { scoped: true, classes: [{ classId: 'c1', subjectIds: ['bio'] }, { classId: 'c3', subjectIds: ['m2'] }] };
    expect(yearFigures(classes, programs, assignments)).toEqual({ classes: 2, subjects: 2 });
  });
  it('takes the year marked current, else the first', () => {
    const y = (id: string, isCurrent?: boolean) => ({ id, name: id, isCurrent });
    expect(currentYear([y('a'), y('b', true)])?.id).toBe('b');
    expect(currentYear([y('a'), y('b')])?.id).toBe('a');
    expect(currentYear([])).toBeUndefined();
  });
});
