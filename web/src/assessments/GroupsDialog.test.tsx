import { act, cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { BrightfoldApiError, api } from '../api';
import type { WorkGroup } from '../api/types';
import { GroupsDialog } from './GroupsDialog';
import { renderScreen, stubSchool } from './testScreen';

const team: WorkGroup = {
  id: 'wg_1',
  name: 'Team Newton',
  members: [{ studentId: 'stu_ann', firstName: '', lastName: '', adjustment: null, adjustmentReason: null }],
};
const entries = [{ studentId: 'stu_ann', firstName: 'Ann', lastName: 'Doe', marks: null, comment: null }];

beforeEach(stubSchool);
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

async function nameField() {
  renderScreen(() => (
    <GroupsDialog opened onClose={() => {}} assessmentId="asm_1" groups={[team]} entries={entries} submissions={[]} />
  ));
  return (await screen.findByRole('textbox', { name: 'Group name' })) as HTMLInputElement;
}

describe('renaming a group', () => {
  it('sends a name once when Enter is followed by leaving the field', async () => {
    let answer: (group: WorkGroup) => void = () => {};
    const update = vi.spyOn(api.assessments.workGroups, 'update').mockReturnValue(new Promise((r) => (answer = r)));
    const field = await nameField();
    fireEvent.change(field, { target: { value: 'Team Curie' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    fireEvent.blur(field);
    await act(async () => answer({ ...team, name: 'Team Curie' }));
    fireEvent.focus(field);
    fireEvent.blur(field);
    expect(update.mock.calls).toEqual([['asm_1', 'wg_1', { name: 'Team Curie' }]]);
    expect(field.value).toBe('Team Curie');
  });

  it('puts the saved name back when the server refuses one, and does not send it again', async () => {
    const refused = new BrightfoldApiError({
      status: 422,
      type: 'invalid_request',
      code: 'taken',
      message: 'Another group has that name.',
    });
    const update = vi.spyOn(api.assessments.workGroups, 'update').mockRejectedValue(refused);
    const field = await nameField();
    fireEvent.change(field, { target: { value: 'Team Curie' } });
    fireEvent.blur(field);
    await waitFor(() => expect(field.value).toBe('Team Newton'));
    fireEvent.focus(field);
    fireEvent.blur(field);
    expect(update).toHaveBeenCalledTimes(1);
  });
});
