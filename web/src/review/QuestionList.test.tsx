import { MantineProvider } from '@mantine/core';
import { notifications } from '@mantine/notifications';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api } from '../api';
import type { QuestionRecord, Submission } from '../api/types';
import { keys } from '../domain/queryKeys';
import { meQuery, useSchoolStore } from '../ops/schools';
import { QuestionList } from './QuestionList';

const q = (label: string, section: string | null, earned: number, possible: number, feedback = ''): QuestionRecord => ({
  label,
  section,
  pointsEarned: earned,
  pointsPossible: possible,
  feedback,
  studentAnswer: 'x',
});

const paper: Submission = {
  id: 'sub_1',
  assessmentId: 'asm_1',
  status: 'graded',
  source: 'images',
  updatedAt: 't',
  questions: [
    q('1a', 'Section A', 1, 2, 'Good start.'),
    q('1b', 'Section A', 2, 2),
    q('(c)', 'Section A', 0, 1),
    q('Q2', 'Section A', 1, 1),
    q('(a)', 'Section B', 1, 1),
    q('question 3 (a)', 'Section B', 0.5, 2),
    q('Question 3 (b)', 'Section B', 0, 2),
  ],
};

let client: QueryClient;
beforeEach(() => {
  useSchoolStore.setState({ schoolId: 'sch_1' });
  client = new QueryClient({ defaultOptions: { queries: { staleTime: Infinity, retry: false } } });
  client.setQueryData(meQuery('sch_1').queryKey, { schools: [{ id: 'sch_1', name: 'Lakeside' }] } as never);
  client.setQueryData(keys.submissions('sch_1', 'asm_1'), [paper]);
  vi.spyOn(notifications, 'show').mockReturnValue('');
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function show(editable: boolean) {
  render(
    <MantineProvider>
      <QueryClientProvider client={client}>
        <QuestionList paper={paper} editable={editable} />
      </QueryClientProvider>
    </MantineProvider>,
  );
}
const cards = () => screen.getAllByTestId('result-question');

describe('the question list', () => {
  it('totals numbered groups within their section: parts, unnumbered parts after them, and "question 3 (a)"', () => {
    show(false);
    expect(screen.getAllByTestId('question-group').map((g) => g.textContent)).toEqual([
      'Question 1 · 3/5',
      'Question 3 · 0.5/4',
    ]);
    expect(screen.getAllByRole('heading').map((h) => h.textContent)).toEqual(['Section A', 'Section B']);
  });

  it('read-only: plain points and no feedback controls', () => {
    show(false);
    expect(screen.queryByRole('button', { name: 'Edit feedback' })).toBeNull();
    expect(screen.queryByText('No feedback')).toBeNull();
    expect(within(cards()[0]!).getByText('1 / 2').tagName).not.toBe('BUTTON');
  });

  it('opens the points editor from the points', async () => {
    show(true);
    fireEvent.click(within(cards()[1]!).getByRole('button', { name: '2 / 2' }));
    await screen.findByLabelText('Points for question 1b');
  });

  it('edits feedback: unchanged text cannot be saved, and the saved text is trimmed', async () => {
    const revise = vi.spyOn(api.gradewise, 'revise').mockResolvedValue(paper);
    show(true);
    expect(within(cards()[1]!).getByText('No feedback')).toBeTruthy();
    fireEvent.click(within(cards()[0]!).getByRole('button', { name: 'Edit feedback' }));
    const box = screen.getByLabelText('Feedback for question 1a');
    const save = screen.getByRole('button', { name: 'Save feedback' }) as HTMLButtonElement;
    fireEvent.change(box, { target: { value: '  Good start.\n' } });
    expect(save.disabled).toBe(true);
    fireEvent.change(box, { target: { value: '  Show the units. ' } });
    expect(save.disabled).toBe(false);
    fireEvent.click(save);
    await waitFor(() =>
      expect(revise).toHaveBeenCalledWith('sub_1', {
        questions: [{ index: 0, label: '1a', feedback: 'Show the units.' }],
      }),
    );
    expect(screen.queryByLabelText('Feedback for question 1a')).toBeNull();
  });
});
