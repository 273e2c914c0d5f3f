import { MantineProvider } from '@mantine/core';
import { notifications } from '@mantine/notifications';
import { QueryClient, QueryClientProvider, useQuery } from '@tanstack/react-query';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api } from '../api';
import type { Submission } from '../api/types';
import { keys } from '../domain/queryKeys';
import { meQuery, useSchoolStore } from '../ops/schools';
import { PointsEditor } from './PointsEditor';

const paper = (earned: number, ai: number | null = null): Submission => ({
  id: 'sub_1',
  assessmentId: 'asm_1',
  status: 'graded',
  source: 'images',
  updatedAt: 't',
  questions: [
    { label: '1', pointsEarned: 2, pointsPossible: 2 },
    { label: '2b', section: 'Section B', pointsEarned: earned, pointsPossible: 3, aiPointsEarned: ai },
  ],
});

let client: QueryClient;
let notices: { message: ReactNode; id?: string | undefined }[];
beforeEach(() => {
  useSchoolStore.setState({ schoolId: 'sch_1' });
  client = new QueryClient({ defaultOptions: { queries: { staleTime: Infinity, retry: false } } });
  client.setQueryData(meQuery('sch_1').queryKey, { schools: [{ id: 'sch_1', name: 'Lakeside' }] } as never);
  notices = [];
  vi.spyOn(notifications, 'show').mockImplementation((n) => {
    notices.push({ message: n.message, id: n.id });
    return '';
  });
  vi.spyOn(notifications, 'hide').mockImplementation(() => '');
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const wrap = (node: ReactNode) => (
  <MantineProvider>
    <QueryClientProvider client={client}>{node}</QueryClientProvider>
  </MantineProvider>
);

/** The editor of question 2b (worth 3) over the cached paper, following the cache as the results side does. */
function Editor() {
  const list = useQuery<Submission[]>({ queryKey: keys.submissions('sch_1', 'asm_1'), enabled: false }).data!;
  return <PointsEditor paper={list[0]!} index={1} question={list[0]!.questions![1]!} />;
}
function open(start: Submission) {
  client.setQueryData(keys.submissions('sch_1', 'asm_1'), [start]);
  return render(wrap(<Editor />));
}
const value = () => screen.getByTestId('points-value').textContent;
const click = (name: string) => fireEvent.click(screen.getByRole('button', { name }));

describe('the points editor', () => {
  it('steps by halves, shows each change at once and sends only the last, with index and label', async () => {
    const revise = vi.spyOn(api.gradewise, 'revise').mockImplementation(async () => paper(2.5, 1));
    open(paper(1));
    expect(screen.queryByRole('button', { name: /Gradewise gave/ })).toBeNull();
    expect(screen.getByRole('button', { name: 'Half' }).getAttribute('aria-pressed')).toBe('false');
    click('More');
    expect(value()).toBe('1.5');
    expect(screen.getByRole('button', { name: 'Half' }).getAttribute('aria-pressed')).toBe('true');
    click('More');
    click('More');
    expect(value()).toBe('2.5');
    expect(revise).not.toHaveBeenCalled();

    await waitFor(() => expect(revise).toHaveBeenCalledTimes(1));
    expect(revise).toHaveBeenCalledWith('sub_1', { questions: [{ index: 1, label: '2b', pointsEarned: 2.5 }] });
    await waitFor(() => expect(screen.getByRole('button', { name: 'Gradewise gave 1 — use that' })).toBeTruthy());
    expect(value()).toBe('2.5');
  });

  it('stops at 0 and at the question’s worth', () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    vi.spyOn(api.gradewise, 'revise').mockResolvedValue(paper(0));
    open(paper(0.5));
    click('Less');
    expect(value()).toBe('0');
    expect((screen.getByRole('button', { name: 'Less' }) as HTMLButtonElement).disabled).toBe(true);
    click('Full');
    expect((screen.getByRole('button', { name: 'More' }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('sends a waiting change at once when it closes', async () => {
    // The clock stands still: only closing can send the change.
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const revise = vi.spyOn(api.gradewise, 'revise').mockResolvedValue(paper(3));
    const view = open(paper(1));
    click('Full');
    expect(revise).not.toHaveBeenCalled();
    view.unmount();
    // Lets the save's promise chain run without moving the faked clock.
    await new Promise((r) => setImmediate(r));
    expect(revise).toHaveBeenCalledWith('sub_1', { questions: [{ index: 1, label: '2b', pointsEarned: 3 }] });
  });

  it('shows the restored points when the save is refused', async () => {
    vi.spyOn(api.gradewise, 'revise').mockRejectedValue(new Error('offline'));
    open(paper(1));
    click('None');
    expect(value()).toBe('0');
    await waitFor(() => expect(notices.map((n) => n.message)).toContain("Couldn't save that change."));
    await waitFor(() => expect(value()).toBe('1'));
  });

  it('goes back to the AI’s mark, and its notice’s Undo sends the points before', async () => {
    const revise = vi
      .spyOn(api.gradewise, 'revise')
      .mockImplementation(async (_id, patch) =>
        paper(patch.questions![0]!.pointsEarned!, patch.questions![0]!.pointsEarned === 2 ? null : 2),
      );
    open(paper(0.5, 2));
    click('Gradewise gave 2 — use that');
    expect(value()).toBe('2');
    await waitFor(() => expect(notices).toHaveLength(1));
    expect(notices[0]!.id).toBe('points-sub_1-1');
    await waitFor(() => expect(screen.queryByRole('button', { name: /Gradewise gave/ })).toBeNull());

    cleanup();
    render(wrap(notices[0]!.message));
    screen.getByText('Question 2b: 2/3');
    fireEvent.click(screen.getByRole('button', { name: 'Undo' }));
    await waitFor(() =>
      expect(revise).toHaveBeenLastCalledWith('sub_1', { questions: [{ index: 1, label: '2b', pointsEarned: 0.5 }] }),
    );
    await waitFor(() => expect(notices).toHaveLength(2));
  });
});
