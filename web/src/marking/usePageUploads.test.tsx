import { notifications } from '@mantine/notifications';
import { type QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, cleanup, renderHook, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { api } from '../api';
import { schoolClient } from '../ops/testSchool';
import type { PaperTarget } from './pageChain';
import { usePageUploads } from './usePageUploads';

let client: QueryClient;
beforeEach(() => {
  client = schoolClient();
  vi.spyOn(notifications, 'show').mockImplementation(() => '');
  vi.spyOn(notifications, 'hide').mockImplementation(() => '');
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const pupil = (studentId: string, paper: PaperTarget['paper'] = null): PaperTarget => ({
  assessmentId: 'asm_1',
  workGroupId: null,
  studentId,
  paper,
});
const wrapper = ({ children }: { children: ReactNode }) => (
  <QueryClientProvider client={client}>{children}</QueryClientProvider>
);

/** The server holds every upload until the test lets it answer. */
function heldServer() {
  const answers: (() => void)[] = [];
  const create = vi
    .spyOn(api.gradewise, 'create')
    .mockImplementation(
      (body) =>
        new Promise((resolve) => answers.push(() => resolve({ submission: { id: `sub_${body.studentId}` } } as never))),
    );
  const images = vi
    .spyOn(api.gradewise, 'images')
    .mockImplementation(() => new Promise((resolve) => answers.push(() => resolve(undefined as never))));
  return { create, images, answerAll: () => answers.splice(0).forEach((answer) => answer()) };
}

it("shows a scan's pages on the pupil it feeds, not on the pupil opened meanwhile", async () => {
  const server = heldServer();
  const view = renderHook((target: PaperTarget) => usePageUploads(target), { wrapper, initialProps: pupil('ada') });
  // The scan keeps the receiver of the view it was started from.
  const scanInto = view.result.current.addPages;
  act(() => scanInto([{ url: 'demo/page_01.jpg' }]));
  expect(view.result.current).toMatchObject({ pending: ['demo/page_01.jpg'], uploading: true });

  view.rerender(pupil('ben'));
  act(() => scanInto([{ url: 'demo/page_02.jpg' }]));
  expect(view.result.current).toMatchObject({ pending: [], uploading: false });

  view.rerender(pupil('ada'));
  expect(view.result.current.pending).toEqual(['demo/page_01.jpg', 'demo/page_02.jpg']);
  await waitFor(() => expect(server.create).toHaveBeenCalledTimes(1));
  expect(server.create.mock.calls[0]![0]).toMatchObject({ studentId: 'ada' });
  act(() => server.answerAll());
  await waitFor(() => expect(server.images).toHaveBeenCalledWith('sub_ada', [{ url: 'demo/page_02.jpg' }]));
  act(() => server.answerAll());
  await waitFor(() => expect(view.result.current).toMatchObject({ pending: [], uploading: false }));
});

it('starts a new draft after the draft it made was removed', async () => {
  const server = heldServer();
  const view = renderHook((target: PaperTarget) => usePageUploads(target), { wrapper, initialProps: pupil('ada') });
  act(() => view.result.current.addPages([{ url: 'demo/page_01.jpg' }]));
  await waitFor(() => expect(server.create).toHaveBeenCalledTimes(1));
  act(() => server.answerAll());
  await waitFor(() => expect(view.result.current.uploading).toBe(false));

  // The lists show the new draft, then, once it is removed, no paper.
  view.rerender(pupil('ada', { id: 'sub_ada', source: 'images' }));
  view.rerender(pupil('ada'));
  act(() => view.result.current.addPages([{ url: 'demo/page_02.jpg' }]));
  await waitFor(() => expect(server.create).toHaveBeenCalledTimes(2));
  expect(server.images).not.toHaveBeenCalled();
});
