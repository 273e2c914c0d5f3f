import { notifications } from '@mantine/notifications';
import { QueryClient } from '@tanstack/react-query';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { BrightfoldApiError, api } from '../api';
import type { Assessment, AssessmentChanges } from '../api/types';
import { keys } from '../domain/queryKeys';
import { updateAssessment } from './updateAssessment';
import { applyChanges, updateNotice } from './updateRules';

const copy = (id: string, classId: string, className: string) => ({ assessmentId: id, classId, className });
const classes = [copy('asm_a', 'cls_a', 'S6 A'), copy('asm_b', 'cls_b', 'S6 B'), copy('asm_c', 'cls_c', 'S5')];
const make = (id: string, classId: string): Assessment => ({
  id,
  classId,
  name: 'Paper 1',
  maxScore: 50,
  categoryKey: 'exam',
  categoryName: 'Exam',
  administeredOn: id === 'asm_a' ? '2026-03-02' : '2026-03-05',
  markingNotes: 'Old notes',
  workMode: 'individual',
  classes,
});
const a = make('asm_a', 'cls_a');
const b = make('asm_b', 'cls_b');
const c = make('asm_c', 'cls_c');
const other: Assessment = { id: 'asm_x', classId: 'cls_a', name: 'Other', maxScore: 10 };

type Pages = { pages: { data: Assessment[]; meta: { total: number } }[]; pageParams: number[] };
const listKey = [...keys.lists('s1'), { q: '' }];
const lists = (client: QueryClient) => client.getQueryData<Pages>(listKey)!;
const shown = (client: QueryClient) => lists(client).pages.flatMap((p) => p.data.map((x) => `${x.id}:${x.name}`));

function setUp() {
  const client = new QueryClient();
  client.setQueryData(listKey, {
    pages: [
      { data: [a, b, other], meta: { total: 4 } },
      { data: [c], meta: { total: 4 } },
    ],
    pageParams: [0, 30],
  });
  client.setQueryData(keys.one('s1', 'asm_a'), a);
  const show = vi.spyOn(notifications, 'show').mockReturnValue('');
  return { client, show };
}

afterEach(() => vi.restoreAllMocks());

describe('the update', () => {
  it('changes the copies everywhere at once, drops the removed one, then takes the server record and re-reads the lists', async () => {
    const { client, show } = setUp();
    let answer: (x: Assessment) => void = () => {};
    const update = vi.spyOn(api.assessments, 'update').mockReturnValue(new Promise((r) => (answer = r)));
    const refetch = vi.spyOn(client, 'invalidateQueries');
    const running = updateAssessment(client, {
      schoolId: 's1',
      assessment: a,
      changes: { name: 'Paper 2', classIds: ['cls_a', 'cls_b'] },
      otherIds: ['asm_b'],
      removedIds: ['asm_c'],
    });
    await vi.waitFor(() =>
      expect(update).toHaveBeenCalledWith('asm_a', { name: 'Paper 2', classIds: ['cls_a', 'cls_b'] }),
    );
    expect(shown(client)).toEqual(['asm_a:Paper 2', 'asm_b:Paper 2', 'asm_x:Other']);
    expect(client.getQueryData<Assessment>(keys.one('s1', 'asm_a'))?.name).toBe('Paper 2');

    const server = { ...a, name: 'Paper 2', updatedAt: 'now', classes: classes.slice(0, 2) };
    answer(server);
    await expect(running).resolves.toEqual(server);
    expect(client.getQueryData(keys.one('s1', 'asm_a'))).toEqual(server);
    expect(lists(client).pages).toHaveLength(1);
    expect(refetch).toHaveBeenCalledWith({ queryKey: keys.lists('s1') });
    expect(refetch).not.toHaveBeenCalledWith({ queryKey: keys.workGroups('s1', 'asm_a') });
    expect(show).toHaveBeenCalledWith(expect.objectContaining({ message: 'Assessment updated.' }));
  });

  it('puts every list and record back and shows the server message when refused', async () => {
    const { client, show } = setUp();
    const before = lists(client);
    vi.spyOn(api.assessments, 'update').mockRejectedValue(
      new BrightfoldApiError({
        status: 409,
        type: 'conflict',
        code: 'group_has_paper',
        message: 'Groups have handed in papers, so it stays group work.',
      }),
    );
    const saved = await updateAssessment(client, {
      schoolId: 's1',
      assessment: a,
      changes: { workMode: 'individual', name: 'X' },
      otherIds: ['asm_b'],
      removedIds: ['asm_c'],
    });
    expect(saved).toBeNull();
    expect(lists(client)).toEqual(before);
    expect(client.getQueryData(keys.one('s1', 'asm_a'))).toEqual(a);
    expect(show).toHaveBeenCalledWith(
      expect.objectContaining({ message: 'Groups have handed in papers, so it stays group work.' }),
    );
  });

  it('falls back to its own failure text and re-reads work groups after a work-mode change', async () => {
    const { client, show } = setUp();
    vi.spyOn(api.assessments, 'update').mockRejectedValueOnce(new Error('boom'));
    await updateAssessment(client, { schoolId: 's1', assessment: a, changes: { totalStyle: { look: 'box' } } });
    expect(show).toHaveBeenCalledWith(expect.objectContaining({ message: "Couldn't change the TOTAL on the papers." }));

    const refetch = vi.spyOn(client, 'invalidateQueries');
    vi.spyOn(api.assessments, 'update').mockResolvedValueOnce({ ...a, workMode: 'group' });
    await updateAssessment(client, {
      schoolId: 's1',
      assessment: a,
      changes: { workMode: 'group' },
      otherIds: ['asm_b', 'asm_c'],
    });
    for (const id of ['asm_a', 'asm_b', 'asm_c'])
      expect(refetch).toHaveBeenCalledWith({ queryKey: keys.workGroups('s1', id) });
    expect(show).toHaveBeenLastCalledWith(expect.objectContaining({ message: 'This is group work now.' }));
  });
});

describe('the change as the cache shows it', () => {
  const names = { subjectName: 'Chemistry', categoryName: 'Test' };
  it.each<[string, AssessmentChanges, boolean, Partial<Assessment>]>([
    [
      'the category name goes with the category',
      { categoryKey: null },
      true,
      { categoryKey: null, categoryName: null },
    ],
    ['a new category brings its name', { categoryKey: 'test' }, true, { categoryKey: 'test', categoryName: 'Test' }],
    [
      'a new subject brings its name',
      { subjectId: 'sub_chem' },
      true,
      { subjectId: 'sub_chem', subjectName: 'Chemistry' },
    ],
    ['emptied instructions become null', { markingNotes: '' }, true, { markingNotes: null }],
    ['the opened copy takes the date', { administeredOn: null }, true, { administeredOn: null }],
    [
      'other copies keep their date',
      { administeredOn: null, name: 'New' },
      false,
      { administeredOn: '2026-03-05', name: 'New' },
    ],
  ])('%s', (_, changes, opened, expected) => {
    const copyOf = opened ? a : b;
    expect(applyChanges(copyOf, changes, names, { opened, removedIds: [] })).toMatchObject(expected);
  });

  it('takes removed copies out of the class list', () => {
    expect(
      applyChanges(a, { classIds: ['cls_a'] }, {}, { opened: true, removedIds: ['asm_b', 'asm_c'] }).classes,
    ).toEqual([classes[0]]);
  });
});

describe('notices', () => {
  it.each<[AssessmentChanges, string | null, string]>([
    [{ totalStyle: { look: 'box' } }, null, "Couldn't change the TOTAL on the papers."],
    [{ markingNotes: 'Use g = 10' }, 'Marking notes saved.', "Couldn't save the assessment."],
    [{ markingNotes: null }, 'Marking notes removed.', "Couldn't save the assessment."],
    [{ workMode: 'group' }, 'This is group work now.', "Couldn't save the assessment."],
    [{ workMode: 'individual' }, 'This is individual work now.', "Couldn't save the assessment."],
    [{ workMode: 'group', name: 'X' }, 'Assessment updated.', "Couldn't save the assessment."],
    [{ totalStyle: { look: 'box' }, maxScore: 20 }, 'Assessment updated.', "Couldn't save the assessment."],
  ])('%j', (changes, success, failure) => {
    expect(updateNotice(changes)).toEqual({ success, failure });
  });
});
