import { act, cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { BrightfoldApiError, api, apiClient } from '../api';
import { useSchoolStore } from '../ops/schools';
import type { AcademicYear, Assessment, Paged } from '../api/types';
import { AssessmentBrowser } from './AssessmentBrowser';
import { renderScreen, schoolId, stubSchool } from './testScreen';

const quiz: Assessment = { id: 'asm_1', classId: 'cls_a', name: 'Forces quiz', maxScore: 20 };
const year: Paged<AcademicYear> = { data: [{ id: 'yr_1', name: '2026', isCurrent: true }], meta: { total: 1 } };
const wait = { timeout: 20_000 };

beforeEach(() => {
  stubSchool();
  vi.spyOn(api.assessments, 'list').mockResolvedValue({ data: [quiz], meta: { total: 1, hasMore: false } });
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const placeholders = () => document.querySelectorAll('.mantine-Skeleton-root').length;

describe('the assessment browser', () => {
  it.each([
    [
      'school years, with the server’s message',
      'years',
      new BrightfoldApiError({ status: 503, type: 'api_error', code: 'down', message: 'Down for upkeep.' }),
      'Down for upkeep.',
    ],
    ['school years, with the fallback', 'years', new Error('offline'), 'Try again in a moment.'],
    ['assessments', 'list', new Error('offline'), 'Try again in a moment.'],
  ] as const)(
    'when the %s read fails: says so instead of placeholders, and Try again reads it',
    async (_, failing, error, text) => {
      const read =
        failing === 'years'
          ? vi.spyOn(api.academic.years, 'list').mockResolvedValue(year)
          : vi.mocked(api.assessments.list);
      read.mockRejectedValueOnce(error);
      renderScreen(() => <AssessmentBrowser account={null} />);

      await screen.findByText("Couldn't load assessments", undefined, wait);
      screen.getByText(text);
      expect(placeholders()).toBe(0);

      fireEvent.click(screen.getByRole('button', { name: 'Try again' }));
      await screen.findByText('Forces quiz', undefined, wait);
      expect(screen.queryByText("Couldn't load assessments")).toBeNull();
    },
    60_000,
  );

  it('tells a school without school years that there is nothing to show, and reads no assessments', async () => {
    vi.spyOn(api.academic.years, 'list').mockResolvedValue({ data: [], meta: { total: 0 } });
    renderScreen(() => <AssessmentBrowser account={null} />);

    await screen.findByText('No school year yet', undefined, wait);
    expect(placeholders()).toBe(0);
    expect(api.assessments.list).not.toHaveBeenCalled();
  }, 60_000);

  it("shows no other school's list while the new school's list loads", async () => {
    const schools = [
      { id: schoolId, name: 'Lakeside', role: 'teacher' },
      { id: 'sch_2', name: 'Hillview', role: 'teacher' },
    ];
    vi.spyOn(api.me, 'get').mockResolvedValue({ schools });
    // The new school's list never answers; the old one answers at once.
    useSchoolStore.getState().setSchool(schoolId);
    vi.mocked(api.assessments.list).mockImplementation(() =>
      apiClient.getSchool() === schoolId
        ? Promise.resolve({ data: [quiz], meta: { total: 1, hasMore: false } })
        : new Promise(() => {}),
    );
    const client = renderScreen(() => <AssessmentBrowser account={null} />);
    client.setQueryData(['me', 'sch_2'], { schools });
    await screen.findByText('Forces quiz', undefined, wait);

    act(() => useSchoolStore.getState().setSchool('sch_2'));
    await screen.findByText('Hillview', undefined, wait);
    await waitFor(() => expect(screen.queryByText('Forces quiz')).toBeNull(), wait);
    expect(placeholders()).toBeGreaterThan(0);
  }, 60_000);

  it.each([
    ['an empty school list', () => Promise.resolve({ schools: [] })],
    ['a failed read of the school list', () => Promise.reject(new Error('offline'))],
  ])(
    'leaves no school active after %s, showing none of the one that was',
    async (_name, answer) => {
      useSchoolStore.getState().setSchool(schoolId);
      const client = renderScreen(() => <AssessmentBrowser account={null} />);
      await screen.findByText('Forces quiz', undefined, wait);

      vi.mocked(api.me.get).mockImplementation(answer);
      await act(() => client.resetQueries({ queryKey: ['me', schoolId] }));
      await waitFor(() => expect(useSchoolStore.getState().schoolId).toBeNull(), wait);
      screen.getByText('No schools');
      expect(screen.queryByText('Forces quiz')).toBeNull();
      expect(placeholders()).toBe(0);
      expect(apiClient.getSchool()).toBeNull();
    },
    60_000,
  );
});
