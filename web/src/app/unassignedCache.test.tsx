/** The scan session's keeps and the unassigned papers list meet in the query cache: one key per copy. */
import { MantineProvider } from '@mantine/core';
import { ModalsProvider } from '@mantine/modals';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, cleanup, render, screen, within } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';
import { api } from '../api';
import { querySessionCache } from '../automark/serverAdapter';
import { meQuery, useSchoolStore } from '../ops/schools';
import { kept } from '../unassigned/testPapers';
import { UnassignedPapers } from '../unassigned/UnassignedPapers';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

it('shows a paper the scan session keeps on a copy at once, beside the papers of the other copy', async () => {
  useSchoolStore.setState({ schoolId: 'sch_1' });
  const read = vi
    .spyOn(api.gradewise, 'unassigned')
    .mockImplementation(async (copyId) =>
      copyId === 'copy_b' ? [kept('b1', { assessmentId: 'copy_b', readName: 'Older' })] : [],
    );
  const client = new QueryClient({ defaultOptions: { queries: { retry: false, staleTime: 60_000 } } });
  client.setQueryData(meQuery('sch_1').queryKey, { schools: [{ id: 'sch_1', name: 'Lakeside', role: 'teacher' }] });
  render(
    <MantineProvider env="test">
      <QueryClientProvider client={client}>
        <ModalsProvider>
          <UnassignedPapers assessmentId="copy_a" copyIds={['copy_a', 'copy_b']} rows={[]} />
        </ModalsProvider>
      </QueryClientProvider>
    </MantineProvider>,
  );
  await screen.findByText('Read as “Older”');
  const reads = read.mock.calls.length;

  act(() =>
    querySessionCache(client, () => 'sch_1').unassignedKept(
      kept('a1', { createdAt: '2026-03-03T09:00:00Z', readName: 'Newer' }),
    ),
  );

  await screen.findByText('Read as “Newer”');
  const rows = within(screen.getByRole('list', { name: 'Unassigned papers' })).getAllByRole('listitem');
  expect(rows.map((r) => within(r).getByText(/^Read as/).textContent)).toEqual(['Read as “Older”', 'Read as “Newer”']);
  expect(read.mock.calls.length).toBe(reads);
});
