/** Renders an assessment screen as the signed-in app does: theme, query cache, router and an active school. */
import { MantineProvider } from '@mantine/core';
import { ModalsProvider } from '@mantine/modals';
import { notifications } from '@mantine/notifications';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { RouterProvider, createMemoryHistory, createRootRoute, createRouter } from '@tanstack/react-router';
import { render } from '@testing-library/react';
import type { ReactNode } from 'react';
import { vi } from 'vitest';
import { api } from '../api';
import { meQuery, useSchoolStore } from '../ops/schools';

export const schoolId = 'sch_1';

const empty = { data: [], meta: { total: 0 } };

/**
 * A school whose structure reads answer with nothing; tests replace the reads
 * they are about. Every other call is left to fail rather than reach a server.
 */
export function stubSchool() {
  vi.spyOn(notifications, 'show').mockReturnValue('');
  vi.spyOn(api.me, 'get').mockResolvedValue({ schools: [{ id: schoolId, name: 'Lakeside', role: 'teacher' }] });
  vi.spyOn(api.academic.years, 'list').mockResolvedValue({
    data: [{ id: 'yr_1', name: '2026', isCurrent: true }],
    meta: { total: 1 },
  });
  vi.spyOn(api.classes, 'list').mockResolvedValue(empty);
  vi.spyOn(api.programs, 'list').mockResolvedValue(empty);
  vi.spyOn(api.me, 'assignments').mockResolvedValue({ scoped: false, classes: [] });
  vi.spyOn(api.assessments, 'list').mockResolvedValue(empty);
  vi.spyOn(api.assessments, 'progress').mockResolvedValue([]);
}

export function renderScreen(screen: () => ReactNode) {
  useSchoolStore.setState({ schoolId });
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  client.setQueryData(meQuery(schoolId).queryKey, { schools: [{ id: schoolId, name: 'Lakeside', role: 'teacher' }] });
  const router = createRouter({
    routeTree: createRootRoute({ component: screen }),
    history: createMemoryHistory({ initialEntries: ['/'] }),
  });
  render(
    <MantineProvider>
      <QueryClientProvider client={client}>
        <ModalsProvider>
          <RouterProvider router={router} />
        </ModalsProvider>
      </QueryClientProvider>
    </MantineProvider>,
  );
  return client;
}
