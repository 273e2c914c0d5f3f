import { MantineProvider } from '@mantine/core';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { BrightfoldApiError, api } from '../api';
import { keys } from '../domain/queryKeys';
import { meQuery, useSchoolStore } from '../ops/schools';
import { AdjustmentPanel, type AdjustmentTarget } from './AdjustmentPanel';
import { collectNotices } from '../ui/testNotices';

const member: AdjustmentTarget = {
  assessmentId: 'asm_bio',
  workGroupId: 'wg_1',
  studentId: 'stu_bella',
  name: 'Bella Irakoze',
  firstName: 'Bella',
  adjustment: null,
  reason: null,
};

let client: QueryClient;
let shown: string[];
beforeEach(() => {
  useSchoolStore.setState({ schoolId: 'sch_1' });
  client = new QueryClient({ defaultOptions: { queries: { staleTime: Infinity, retry: false } } });
  client.setQueryData(meQuery('sch_1').queryKey, { schools: [{ id: 'sch_1', name: 'Lakeside' }] } as never);
  shown = collectNotices();
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function open(props: Partial<{ member: AdjustmentTarget; groupMark: number | null }> = {}) {
  const onDone = vi.fn();
  render(
    <MantineProvider>
      <QueryClientProvider client={client}>
        <AdjustmentPanel
          member={props.member ?? member}
          groupMark={props.groupMark ?? 20}
          maxScore={30}
          onDone={onDone}
        />
      </QueryClientProvider>
    </MantineProvider>,
  );
  return onDone;
}

const points = () => screen.getByLabelText('Points') as HTMLInputElement;
const type = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });

describe('a member’s adjustment', () => {
  it.each([
    [
      'points and a reason',
      '2',
      '  led the practical ',
      { adjustment: 2, reason: 'led the practical' },
      'Adjustment saved.',
    ],
    ['negative points without a reason', '-1.5', '  ', { adjustment: -1.5, reason: null }, 'Adjustment saved.'],
    ['0 removes it and drops the reason', '0', 'absent', { adjustment: null, reason: null }, 'Adjustment removed.'],
    ['blank removes it', '', 'absent', { adjustment: null, reason: null }, 'Adjustment removed.'],
  ])('%s: Enter sends %j', async (_name, typed, reason, body, notice) => {
    const adjust = vi.spyOn(api.assessments.workGroups, 'adjust').mockResolvedValue(undefined);
    const invalidate = vi.spyOn(client, 'invalidateQueries');
    const onDone = open();
    type('Points', typed);
    type('Reason (optional)', reason);
    fireEvent.submit(points().form!);
    await waitFor(() => expect(onDone).toHaveBeenCalled());
    expect(adjust).toHaveBeenCalledWith('asm_bio', 'wg_1', 'stu_bella', body);
    expect(shown).toEqual([notice]);
    const reread = invalidate.mock.calls.map(([filters]) => filters?.queryKey);
    expect(reread).toEqual(
      expect.arrayContaining([
        keys.workGroups('sch_1', 'asm_bio'),
        keys.submissions('sch_1', 'asm_bio'),
        keys.scores('sch_1', 'asm_bio'),
      ]),
    );
  });

  it('keeps only digits, "." and "-" as typed, and previews the mark kept within the maximum', () => {
    open({ groupMark: 29 });
    type('Points', '+3 pts');
    expect(points().value).toBe('3');
    expect(screen.getByTestId('adjustment-preview').textContent).toBe('29 for the group + 3 = 30/30');
  });

  it('refuses points out of range without calling the server', () => {
    const adjust = vi.spyOn(api.assessments.workGroups, 'adjust');
    open();
    type('Points', '1001');
    screen.getByText('Enter a number from -1000 to 1000.');
    fireEvent.submit(points().form!);
    expect(adjust).not.toHaveBeenCalled();
  });

  it.each([
    [
      'the server’s field errors under the fields and its message',
      new BrightfoldApiError({
        status: 422,
        type: 'invalid_request',
        code: 'invalid',
        message: 'Check the reason.',
        fields: { reason: 'At most 500 characters.' },
      }),
      'Check the reason.',
      'At most 500 characters.',
    ],
    [
      'the fallback for a failure that is not the server’s',
      new Error('offline'),
      "Couldn't save the adjustment.",
      null,
    ],
  ])('a refused save shows %s, and stays open', async (_name, error, notice, fieldText) => {
    vi.spyOn(api.assessments.workGroups, 'adjust').mockRejectedValue(error);
    const onDone = open();
    type('Points', '2');
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(shown).toEqual([notice]));
    if (fieldText) screen.getByText(fieldText);
    expect(onDone).not.toHaveBeenCalled();
    expect(screen.getByRole('button', { name: 'Save' })).toBeTruthy();
  });

  it('offers Remove only when there is an adjustment, and it sends none', async () => {
    const adjust = vi.spyOn(api.assessments.workGroups, 'adjust').mockResolvedValue(undefined);
    open();
    expect(screen.queryByRole('button', { name: 'Remove' })).toBeNull();
    cleanup();
    open({ member: { ...member, adjustment: 2, reason: 'led the practical' } });
    expect(points().value).toBe('2');
    fireEvent.click(screen.getByRole('button', { name: 'Remove' }));
    await waitFor(() => expect(shown).toEqual(['Adjustment removed.']));
    expect(adjust).toHaveBeenCalledWith('asm_bio', 'wg_1', 'stu_bella', { adjustment: null, reason: null });
  });
});
