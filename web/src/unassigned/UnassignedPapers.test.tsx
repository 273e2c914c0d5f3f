import { MantineProvider } from '@mantine/core';
import { ModalsProvider } from '@mantine/modals';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { BrightfoldApiError, api } from '../api';
import type { UnassignedPaper } from '../api/types';
import { keys } from '../domain/queryKeys';
import { meQuery, useSchoolStore } from '../ops/schools';
import { testRow } from '../domain/testRows';
import type { StartedPaper } from './operations';
import { kept } from './testPapers';
import { UnassignedPapers } from './UnassignedPapers';
import { collectNotices } from '../ui/testNotices';

const schoolId = 'sch_1';
const ann = { ...testRow({ first: 'Ann', last: 'Doe' }), assessmentId: 'copy_a' };
const cy = { ...testRow({ first: 'Cy', last: 'Fox' }), assessmentId: 'copy_b', className: 'S6 B' };
const rows = [ann, cy];

let shown: string[];
beforeEach(() => {
  shown = collectNotices();
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function renderList(lists: Record<string, UnassignedPaper[]>, onStarted?: (p: StartedPaper) => void) {
  useSchoolStore.setState({ schoolId });
  vi.spyOn(api.gradewise, 'unassigned').mockImplementation(async (copyId) => lists[copyId] ?? []);
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  client.setQueryData(meQuery(schoolId).queryKey, { schools: [{ id: schoolId, name: 'Lakeside', role: 'teacher' }] });
  render(
    <MantineProvider env="test">
      <QueryClientProvider client={client}>
        <ModalsProvider>
          <UnassignedPapers assessmentId="copy_a" copyIds={Object.keys(lists)} rows={rows} onStarted={onStarted} />
        </ModalsProvider>
      </QueryClientProvider>
    </MantineProvider>,
  );
  return client;
}

const paperRows = async () =>
  within(await screen.findByRole('list', { name: 'Unassigned papers' })).getAllByRole('listitem');

describe('the list', () => {
  it('is hidden while there are no unassigned papers', async () => {
    const client = renderList({ copy_a: [], copy_b: [] });
    await waitFor(() => expect(client.getQueryData(keys.unassigned(schoolId, 'copy_b'))).toEqual([]));
    expect(screen.queryByRole('region', { name: 'Unassigned papers' })).toBeNull();
  });

  it('shows the papers of both classes in the order they were kept, with the count', async () => {
    renderList({
      copy_a: [kept('a_late', { createdAt: '2026-03-02T12:00:00Z', readName: 'Patrick N' })],
      copy_b: [kept('b_early', { assessmentId: 'copy_b', createdAt: '2026-03-02T09:00:00Z', readCode: 'S6-14' })],
    });
    const [first, second] = await paperRows();
    within(first!).getByText('Read as “S6-14”');
    within(second!).getByText('Read as “Patrick N”');
    within(screen.getByRole('region', { name: 'Unassigned papers' })).getByText(
      'Kept on the assessment until you say whose they are',
    );
    screen.getByLabelText('2 unassigned');
  });

  it('offers "Looks like" only for a guess on the roster', async () => {
    renderList({
      copy_a: [
        kept('p1', { suggestedStudentId: cy.entry.studentId }),
        kept('p2', { suggestedStudentId: 'stu_gone', createdAt: '2026-03-03T09:00:00Z' }),
      ],
    });
    const [guessed, offRoster] = await paperRows();
    within(guessed!).getByRole('button', { name: 'Looks like Cy Fox (S6 B)?' });
    expect(within(offRoster!).queryByRole('button', { name: /Looks like/ })).toBeNull();
  });

  it('opens a page larger from its thumbnail', async () => {
    renderList({
      copy_a: [
        kept('p1', {
          images: [1, 2].map((order) => ({ id: `i${order}`, url: `https://files.test/p${order}.jpg`, order })),
        }),
      ],
    });
    fireEvent.click(within((await paperRows())[0]!).getByRole('button', { name: 'See page 2' }));
    expect((await screen.findByRole('img', { name: 'Page 2' })).getAttribute('src')).toBe('https://files.test/p2.jpg');
  });
});

describe('a paper row', () => {
  it('assigns the paper to the pupil picked by search and starts its marking', async () => {
    const lists = { copy_a: [kept('p1')] };
    const assign = vi.spyOn(api.gradewise, 'assignUnassigned').mockImplementation(async () => {
      lists.copy_a = [];
      return { id: 'sub_ann', assessmentId: 'copy_a', studentId: ann.entry.studentId, status: 'draft', updatedAt: 't' };
    });
    const start = vi.spyOn(api.gradewise, 'startBatch').mockResolvedValue({ items: [{}] });
    const started: StartedPaper[] = [];
    renderList(lists, (p) => started.push(p));

    fireEvent.click(within((await paperRows())[0]!).getByRole('button', { name: 'Assign to… (1)' }));
    const search = await screen.findByRole('textbox', { name: 'Search students' });
    fireEvent.change(search, { target: { value: 'nobody here' } });
    screen.getByText('No students match.');
    fireEvent.change(search, { target: { value: 'fox s6 b' } });
    expect(screen.queryByRole('button', { name: /^Ann Doe/ })).toBeNull();
    fireEvent.change(search, { target: { value: 'ann' } });
    fireEvent.click(await screen.findByRole('button', { name: 'Ann Doe, S6 A' }));

    await waitFor(() => expect(shown).toEqual(["Marking Ann Doe's paper."]));
    expect(assign).toHaveBeenCalledWith('p1', { studentId: ann.entry.studentId });
    expect(start).toHaveBeenCalledWith(['sub_ann']);
    expect(started).toEqual([
      { studentId: ann.entry.studentId, submissionId: 'sub_ann', urls: ['https://files.test/p1-1.jpg'] },
    ]);
    expect(screen.queryByRole('list', { name: 'Unassigned papers' })).toBeNull();
  });

  it('re-identified to a pupil who already has a marked paper, stays with "Looks like" pointing at that pupil', async () => {
    let answer!: (studentId: string) => void;
    vi.spyOn(api.gradewise, 'locateUnassigned').mockImplementation(() => new Promise((r) => (answer = r)));
    const assign = vi.spyOn(api.gradewise, 'assignUnassigned').mockRejectedValue(
      new BrightfoldApiError({
        status: 409,
        type: 'invalid_request',
        code: 'already_marked',
        message: 'That student already has a marked paper.',
      }),
    );
    renderList({ copy_a: [kept('p1')] });
    const row = (await paperRows())[0]!;

    fireEvent.click(within(row).getByRole('button', { name: 'Re-identify' }));
    // While it is looked up the row says so and nothing on it can be used.
    await within(row).findByText('Reading the name again');
    expect(within(row).getByRole('button', { name: 'Re-identifying…' })).toHaveProperty('disabled', true);
    expect(within(row).getByRole('button', { name: 'Remove this paper' })).toHaveProperty('disabled', true);
    // The list's own Re-identify waits for it too.
    expect(screen.getAllByRole('button', { name: 'Re-identifying…' })).toHaveLength(2);
    answer(cy.entry.studentId);

    await within(row).findByRole('button', { name: 'Looks like Cy Fox (S6 B)?' });
    expect(assign).toHaveBeenCalledWith('p1', { studentId: cy.entry.studentId, unmarkedOnly: true });
    expect(shown).toEqual(['1 student already has a marked paper — see "Looks like…".']);
    expect(within(row).queryByText('Reading the name again')).toBeNull();
  });

  it('asks before removing a paper, then removes it', async () => {
    const remove = vi.spyOn(api.gradewise, 'removeUnassigned').mockResolvedValue();
    renderList({
      copy_a: [kept('p1', { images: [1, 2].map((order) => ({ id: `i${order}`, url: `u${order}`, order })) })],
    });
    fireEvent.click(within((await paperRows())[0]!).getByRole('button', { name: 'Remove this paper' }));
    const dialog = await screen.findByRole('dialog', { name: 'Remove this paper? Its pages are deleted.' });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Remove paper' }));
    await waitFor(() => expect(shown).toEqual(['Paper removed.']));
    expect(remove).toHaveBeenCalledWith('p1');
  });
});
