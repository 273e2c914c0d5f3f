import { MantineProvider } from '@mantine/core';
import { notifications } from '@mantine/notifications';
import { type QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { api } from '../api';
import type { Submission } from '../api/types';
import { keys } from '../domain/queryKeys';
import { testPaper } from '../domain/testPapers';
import { schoolClient } from '../ops/testSchool';
import { PageMarks } from './PageMarks';

// jsdom lays nothing out: every page image is drawn 400 × 600 from an 800 × 1200 scan.
const sizes = { clientWidth: 400, clientHeight: 600, naturalWidth: 800, naturalHeight: 1200 };
const kept = Object.keys(sizes).map(
  (k) =>
    [
      k,
      Object.getOwnPropertyDescriptor(HTMLElement.prototype, k) ??
        Object.getOwnPropertyDescriptor(HTMLImageElement.prototype, k),
    ] as const,
);
beforeAll(() => {
  for (const [k, v] of Object.entries(sizes))
    Object.defineProperty(HTMLImageElement.prototype, k, { configurable: true, get: () => v });
});
afterAll(() => {
  for (const [k] of kept) delete (HTMLImageElement.prototype as unknown as Record<string, unknown>)[k];
});

const paper = (over: Partial<Submission> = {}): Submission => ({
  ...testPaper(3),
  questions: [
    { label: '1a', section: 'A', pointsEarned: 2, pointsPossible: 2, marker: { page: 1, x: 0.8, y: 0.2 } },
    { label: '1b', section: 'A', pointsEarned: 0, pointsPossible: 3, marker: { page: 1, x: 0.8, y: 0.4 } },
    { label: '2', section: 'A', pointsEarned: 1, pointsPossible: 2, marker: { page: 2, x: 0.5, y: 0.5 } },
  ],
  totalEarned: 3,
  layout: { total: null, totalSpot: { page: 1, x: 0.86, y: 0.09 }, groups: { 'A#1': { page: 1, x: 0.3, y: 0.3 } } },
  ...over,
});

let client: QueryClient;
beforeEach(() => {
  client = schoolClient();
  vi.spyOn(notifications, 'show').mockImplementation(() => '');
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function page1(p: Submission = paper()) {
  client.setQueryData(keys.submissions('sch_1', 'asm_1'), [p]);
  const onTotalStyle = vi.fn(async () => true);
  render(
    <MantineProvider env="test">
      <QueryClientProvider client={client}>
        <PageMarks paper={p} page={1} pageCount={3} maxScore={null} totalStyle={null} onTotalStyle={onTotalStyle}>
          <img src="p1.jpg" alt="Ada — page 1" />
        </PageMarks>
      </QueryClientProvider>
    </MantineProvider>,
  );
  return onTotalStyle;
}

const press = (name: string | RegExp) => {
  const item = screen.getByRole('button', { name });
  fireEvent.pointerDown(item, { pointerId: 1, button: 0, clientX: 10, clientY: 10 });
  fireEvent.pointerUp(item, { pointerId: 1, clientX: 10, clientY: 10 });
};

describe('the marks over a page', () => {
  it('draws this page’s marks, their group’s total and the TOTAL, and nothing of other pages', () => {
    page1();
    const names = screen.getAllByRole('button').map((b) => b.getAttribute('aria-label'));
    expect(names).toEqual(['Question 1a: 2 of 2', 'Question 1b: 0 of 3', 'Question 1 total: 2/5', 'TOTAL 3/7']);
  });

  it.each([
    ['moves a mark to the same point of another page', 'Move the mark to page 3', { page: 3, x: 0.8, y: 0.4 }],
    ['takes a mark off the paper', 'Hide', null],
  ])('%s', async (_name, button, marker) => {
    const revise = vi.spyOn(api.gradewise, 'revise').mockResolvedValue(paper());
    page1();
    press('Question 1b: 0 of 3');
    fireEvent.click(await screen.findByRole('button', { name: button }));
    await waitFor(() =>
      expect(revise).toHaveBeenCalledWith('sub_1', { questions: [{ index: 1, label: '1b', marker }] }),
    );
  });

  it('a mark’s panel opens with the points editor, and closing it sends the change at once', async () => {
    const revise = vi.spyOn(api.gradewise, 'revise').mockResolvedValue(paper());
    page1();
    press('Question 1b: 0 of 3');
    const editor = await screen.findByLabelText('Points for question 1b');
    expect(editor.textContent).toContain('Question 1b · A');
    fireEvent.click(screen.getByRole('button', { name: 'Half' }));
    expect(screen.getByTestId('points-value').textContent).toBe('1.5');
    expect(revise).not.toHaveBeenCalled();
    fireEvent.keyDown(editor, { key: 'Escape' });
    await waitFor(() => expect(screen.queryByLabelText('Points for question 1b')).toBeNull());
    await waitFor(() =>
      expect(revise).toHaveBeenCalledWith('sub_1', { questions: [{ index: 1, label: '1b', pointsEarned: 1.5 }] }),
    );
  });

  it('puts a moved group total back', async () => {
    const revise = vi.spyOn(api.gradewise, 'revise').mockResolvedValue(paper());
    page1();
    press('Question 1 total: 2/5');
    fireEvent.click(await screen.findByRole('button', { name: 'Put back where Gradewise put it' }));
    await waitFor(() => expect(revise).toHaveBeenCalledWith('sub_1', { questions: [], groupMarkers: { 'A#1': null } }));
  });

  it('the TOTAL opens its style panel', async () => {
    page1();
    press(/^TOTAL/);
    await screen.findByText(/Every student's paper in this assessment shows the TOTAL like this/);
  });

  it('a paper still being marked shows its marks without offering them to change', () => {
    page1(paper({ status: 'grading' }));
    expect(screen.queryAllByRole('button')).toEqual([]);
    screen.getByRole('img', { name: 'Question 1a: 2 of 2' });
  });
});
