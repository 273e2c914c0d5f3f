import { QueryClient, QueryClientProvider, useIsFetching, useQueryClient } from '@tanstack/react-query';
import { renderHook, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { api } from '../api';
import type { Program, SchoolClass } from '../api/types';
import { keys } from '../domain/queryKeys';
import { currentYear, useThisYear, yearFigures } from './thisYear';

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
    const assignments = {
      scoped: true,
      classes: [
        { classId: 'c1', subjectIds: ['bio'] },
        { classId: 'c3', subjectIds: ['m2'] },
      ],
    };
    expect(yearFigures(classes, programs, assignments)).toEqual({ classes: 2, subjects: 2 });
  });
  it('takes the year marked current, else the first', () => {
    const y = (id: string, isCurrent?: boolean) => ({ id, name: id, isCurrent });
    expect(currentYear([y('a'), y('b', true)])?.id).toBe('b');
    expect(currentYear([y('a'), y('b')])?.id).toBe('a');
    expect(currentYear([])).toBeUndefined();
  });
});

describe('this year figures as the menu shows them', () => {
  afterEach(() => vi.restoreAllMocks());
  const page = <T,>(data: T[], total = data.length) => ({ data, meta: { total } });
  const never = () => new Promise<never>(() => {});
  const down = () => Promise.reject(new Error('offline'));

  it.each<[string, { programs?: () => Promise<unknown>; assignments?: () => Promise<unknown> }, number, unknown]>([
    ['every read answered', {}, 0, { classes: 3, subjects: 3, assessments: 7 }],
    ['the programmes still being read', { programs: never }, 1, null],
    ['the programmes not read', { programs: down }, 0, null],
    ['the assignments not read', { assignments: down }, 0, null],
  ])('with %s', async (_name, reads, stillReading, expected) => {
    vi.spyOn(api.academic.years, 'list').mockResolvedValue(page([{ id: 'yr_1', name: '2026', isCurrent: true }]));
    vi.spyOn(api.classes, 'list').mockResolvedValue(page(classes));
    vi.spyOn(api.assessments, 'list').mockResolvedValue(page([], 7));
    vi.spyOn(api.programs, 'list').mockImplementation(
      (reads.programs ?? (async () => page(programs))) as typeof api.programs.list,
    );
    vi.spyOn(api.me, 'assignments').mockImplementation(
      (reads.assignments ?? (async () => ({ scoped: false, classes: [] }))) as typeof api.me.assignments,
    );
    const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
    const wrapper = ({ children }: { children: ReactNode }) => (
      <QueryClientProvider client={client}>{children}</QueryClientProvider>
    );
    const { result } = renderHook(
      () => {
        const cache = useQueryClient();
        return {
          figures: useThisYear('s1'),
          reading: useIsFetching(),
          // Read in the same render as the figures, so both describe one moment.
          classesAndCount:
            cache.getQueryData(keys.classes('s1', 'yr_1')) !== undefined &&
            cache.getQueryData(keys.count('s1', 'yr_1')) !== undefined,
        };
      },
      { wrapper },
    );
    await waitFor(() => expect([result.current.classesAndCount, result.current.reading]).toEqual([true, stillReading]));
    expect(result.current.figures).toEqual(expected);
  });
});
