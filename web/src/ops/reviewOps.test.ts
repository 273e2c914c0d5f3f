import { notifications } from '@mantine/notifications';
import { QueryClient } from '@tanstack/react-query';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { BrightfoldApiError, api } from '../api';
import type { AssessmentScores, Submission } from '../api/types';
import { keys } from '../domain/queryKeys';
import { reviewOps } from './reviewOps';

afterEach(() => vi.restoreAllMocks());

const ref = { id: 'sub_1', assessmentId: 'asm_1' };

const paper = (fields: Partial<Submission> = {}): Submission => ({
  id: 'sub_1',
  assessmentId: 'asm_1',
  status: 'graded',
  source: 'images',
  updatedAt: 't0',
  totalEarned: 3,
  images: [{ id: 'img_1', url: 'blob:shown', order: 1 }],
  questions: [
    { label: '1', pointsEarned: 1, pointsPossible: 2, aiPointsEarned: null },
    { label: '2', pointsEarned: 2, pointsPossible: 2, aiPointsEarned: null },
  ],
  ...fields,
});
const other: Submission = { id: 'sub_2', assessmentId: 'asm_1', status: 'draft', updatedAt: 't0' };

/** A copy whose list of papers and gradebook scores are cached, with the notices caught. */
function setUp(list: Submission[] = [paper(), other]) {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  client.setQueryData(keys.submissions('s1', 'asm_1'), list);
  client.setQueryData<AssessmentScores>(keys.scores('s1', 'asm_1'), {
    assessment: { id: 'asm_1', name: 'A' },
    entries: [],
  });
  const shown = vi.spyOn(notifications, 'show').mockReturnValue('');
  const papers = () => client.getQueryData<Submission[]>(keys.submissions('s1', 'asm_1'))!;
  const stale = (key: readonly unknown[]) => client.getQueryState(key)?.isInvalidated ?? false;
  // Re-reads cancel reads under way before they mark a list stale.
  const settled = () => new Promise((r) => setTimeout(r, 0));
  return {
    client,
    ops: reviewOps(client, 's1'),
    papers,
    mine: () => papers().find((p) => p.id === 'sub_1')!,
    notices: () => shown.mock.calls.map(([n]) => [n.color, n.message]),
    scoresStale: async () => (await settled(), stale(keys.scores('s1', 'asm_1'))),
    papersStale: async () => (await settled(), stale(keys.submissions('s1', 'asm_1'))),
  };
}

/** A call that answers only when the test says so. */
function held<T>() {
  let answer!: (v: T) => void;
  let refuse!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    answer = res;
    refuse = rej;
  });
  return { promise, answer, refuse };
}

describe('changing points', () => {
  it('shows the change before the server answers, then takes the server’s paper keeping the pages already shown', async () => {
    const s = setUp();
    const call = held<Submission>();
    const revise = vi.spyOn(api.gradewise, 'revise').mockReturnValue(call.promise);

    const outcome = s.ops.setPoints(ref, { index: 0, label: '1' }, 2);
    await vi.waitFor(() => expect(revise).toHaveBeenCalled());
    expect(revise).toHaveBeenCalledWith('sub_1', { questions: [{ index: 0, label: '1', pointsEarned: 2 }] });
    expect(s.mine().questions![0]).toMatchObject({ pointsEarned: 2, aiPointsEarned: 1 });
    expect(s.mine().totalEarned).toBe(4);
    expect(s.papers()[1]).toBe(other);

    call.answer(
      paper({
        updatedAt: 't1',
        totalEarned: 4,
        images: [{ id: 'img_1', url: 'https://files/img_1?sig=new', order: 1 }],
      }),
    );
    expect(await outcome).toEqual({ kind: 'saved', previous: 1, value: 2 });
    expect(s.mine().updatedAt).toBe('t1');
    expect(s.mine().images).toEqual([{ id: 'img_1', url: 'blob:shown', order: 1 }]);
    expect(await s.scoresStale()).toBe(true);
    expect(s.notices()).toEqual([]);
  });

  it.each<[string, unknown, string]>([
    [
      'the server’s message',
      new BrightfoldApiError({
        status: 409,
        type: 'conflict',
        code: 'question_mismatch',
        message: 'This paper changed meanwhile.',
      }),
      'This paper changed meanwhile.',
    ],
    ['the fallback', new Error('offline'), "Couldn't save that change."],
  ])('puts the paper back and says so with %s when the server refuses', async (_case, error, message) => {
    const s = setUp();
    vi.spyOn(api.gradewise, 'revise').mockRejectedValue(error);
    expect(await s.ops.setPoints(ref, { index: 1, label: '2' }, 0)).toEqual({ kind: 'failed' });
    expect(s.papers()).toEqual([paper(), other]);
    expect(s.notices()).toEqual([['red', message]]);
    expect(await s.scoresStale()).toBe(false);
  });

  it('sends nothing when the points are what the paper has, after capping and rounding', async () => {
    const s = setUp();
    const revise = vi.spyOn(api.gradewise, 'revise');
    expect(await s.ops.setPoints(ref, { index: 1, label: '2' }, 2.001)).toEqual({ kind: 'unchanged' });
    expect(await s.ops.setPoints(ref, { index: 1, label: '2' }, 5)).toEqual({ kind: 'unchanged' });
    expect(revise).not.toHaveBeenCalled();
  });

  it('cancels a read under way, so its late answer cannot undo the change on screen', async () => {
    const s = setUp();
    const late = held<Submission[]>();
    void s.client.fetchQuery({ queryKey: keys.submissions('s1', 'asm_1'), queryFn: () => late.promise });
    vi.spyOn(api.gradewise, 'revise').mockReturnValue(new Promise(() => {}));

    void s.ops.setPoints(ref, { index: 0, label: '1' }, 0);
    await vi.waitFor(() => expect(s.mine().questions![0]!.pointsEarned).toBe(0));
    late.answer([paper(), other]);
    await late.promise;
    await s.papersStale();
    expect(s.mine().questions![0]!.pointsEarned).toBe(0);
  });
});

describe('feedback', () => {
  it('is sent with the question’s index and label and does not re-read the gradebook', async () => {
    const s = setUp();
    const revise = vi.spyOn(api.gradewise, 'revise').mockResolvedValue(paper());
    expect(await s.ops.setFeedback(ref, { index: 1, label: '2' }, 'Well argued.')).toBe(true);
    expect(revise).toHaveBeenCalledWith('sub_1', { questions: [{ index: 1, label: '2', feedback: 'Well argued.' }] });
    expect(await s.scoresStale()).toBe(false);
  });
});

describe('moving marks, and placing a page’s marks again', () => {
  const move = { questions: [{ index: 0, label: '1', marker: { page: 1, x: 0.25, y: 0.75 } }] };
  const sized = (fields: Partial<Submission> = {}) =>
    paper({
      questions: [
        { ...paper().questions![0]!, marker: { page: 1, x: 0.8, y: 0.2, scale: 1.5 } },
        paper().questions![1]!,
      ],
      ...fields,
    });

  it('shows a moved mark at once, keeping its size, and takes the server’s paper with the page URLs already shown', async () => {
    const s = setUp([sized(), other]);
    const call = held<Submission>();
    const revise = vi.spyOn(api.gradewise, 'revise').mockReturnValue(call.promise);
    const saving = s.ops.revise(ref, move);
    await vi.waitFor(() => expect(revise).toHaveBeenCalledWith('sub_1', move));
    expect(s.mine().questions![0]!.marker).toEqual({ page: 1, x: 0.25, y: 0.75, scale: 1.5 });

    call.answer(
      sized({
        images: [
          { id: 'img_1', url: 'https://signed/one?v=2', order: 1 },
          { id: 'img_3', url: 'https://signed/three', order: 2 },
        ],
      }),
    );
    expect(await saving).toBe(true);
    expect(s.mine().images!.map((i) => i.url)).toEqual(['blob:shown', 'https://signed/three']);
    expect(s.notices()).toEqual([]);
  });

  it.each<[string, unknown, string]>([
    [
      'the server’s message',
      new BrightfoldApiError({
        status: 409,
        type: 'conflict',
        code: 'question_mismatch',
        message: 'This paper changed meanwhile.',
      }),
      'This paper changed meanwhile.',
    ],
    ['its own words without one', new Error('socket closed'), "Couldn't save that change."],
  ])('puts a moved mark back when refused, with %s', async (_case, error, message) => {
    const s = setUp([sized(), other]);
    vi.spyOn(api.gradewise, 'revise').mockRejectedValue(error);
    expect(await s.ops.revise(ref, move)).toBe(false);
    expect(s.papers()).toEqual([sized(), other]);
    expect(s.notices()).toEqual([['red', message]]);
  });

  it.each<[string, (s: ReturnType<typeof setUp>) => Promise<boolean>, 'revise' | 'reposition']>([
    ['a moved mark', (s) => s.ops.revise(ref, move), 'revise'],
    ['marks placed again', (s) => s.ops.reposition(ref, 1), 'reposition'],
  ])('%s stays when a read sent while it was saved answers late with the paper as it was', async (_case, run, call) => {
    const s = setUp([sized(), other]);
    const answer = held<Submission>();
    vi.spyOn(api.gradewise, call).mockReturnValue(answer.promise);
    const saving = run(s);
    await vi.waitFor(() => expect(api.gradewise[call]).toHaveBeenCalled());
    const late = held<Submission[]>();
    const reading = s.client
      .fetchQuery({ queryKey: keys.submissions('s1', 'asm_1'), queryFn: () => late.promise })
      .catch(() => {});
    const placed = sized({
      updatedAt: 't1',
      questions: [{ ...sized().questions![0]!, marker: { page: 1, x: 0.25, y: 0.75 } }, paper().questions![1]!],
    });
    answer.answer(placed);
    expect(await saving).toBe(true);
    late.answer([sized(), other]);
    await reading;
    expect(s.mine().questions![0]!.marker).toEqual({ page: 1, x: 0.25, y: 0.75 });
    expect(await s.papersStale()).toBe(true);
  });

  it('re-reads the gradebook only when points changed', async () => {
    const s = setUp();
    vi.spyOn(api.gradewise, 'revise').mockResolvedValue(paper());
    await s.ops.revise(ref, move);
    expect(await s.scoresStale()).toBe(false);
    await s.ops.revise(ref, { questions: [{ index: 0, label: '1', pointsEarned: 0 }] });
    expect(await s.scoresStale()).toBe(true);
  });

  it('a re-placed page says so, and a refusal changes nothing', async () => {
    const s = setUp([sized(), other]);
    const placed = sized({
      questions: [{ ...sized().questions![0]!, marker: { page: 1, x: 0.84, y: 0.18 } }, paper().questions![1]!],
    });
    const reposition = vi
      .spyOn(api.gradewise, 'reposition')
      .mockResolvedValueOnce(placed)
      .mockRejectedValueOnce(new Error('down'));
    expect(await s.ops.reposition(ref, 1)).toBe(true);
    expect(reposition).toHaveBeenCalledWith('sub_1', 1);
    expect(s.mine().questions![0]!.marker).toEqual({ page: 1, x: 0.84, y: 0.18 });
    const before = s.papers();
    expect(await s.ops.reposition(ref, 1)).toBe(false);
    expect(s.papers()).toBe(before);
    expect(s.notices()).toEqual([
      ['green', 'Marks re-placed on page 1.'],
      ['red', "Couldn't re-place the marks."],
    ]);
  });
});

describe('applying, and removing pages or the paper', () => {
  it.each<[string, string, Record<string, never> | { comment: string }]>([
    ['no comment', '', {}],
    ['a blank comment', '  \n ', {}],
    ['a comment, trimmed', '  Well done.  ', { comment: 'Well done.' }],
  ])('applies with %s', async (_case, comment, body) => {
    const s = setUp();
    const apply = vi.spyOn(api.gradewise, 'apply').mockResolvedValue();
    expect(await s.ops.apply(ref, comment)).toBe(true);
    expect(apply).toHaveBeenCalledWith('sub_1', body);
    expect(s.notices()).toEqual([['green', 'Marks applied to the gradebook.']]);
    expect([await s.papersStale(), await s.scoresStale()]).toEqual([true, true]);
  });

  it.each<[string, (s: ReturnType<typeof setUp>) => Promise<boolean>, string, [boolean, boolean]]>([
    ['one page', (s) => s.ops.removePages(ref, ['img_1']), 'Page removed.', [true, false]],
    ['three pages', (s) => s.ops.removePages(ref, ['a', 'b', 'c']), '3 pages removed.', [true, false]],
    ['the paper', (s) => s.ops.removePaper(ref), 'Paper removed.', [true, true]],
  ])('removes %s and re-reads what changed', async (_case, run, notice, rereads) => {
    const s = setUp();
    vi.spyOn(api.gradewise, 'removeImages').mockResolvedValue();
    vi.spyOn(api.gradewise, 'remove').mockResolvedValue();
    expect(await run(s)).toBe(true);
    expect(s.notices()).toEqual([['green', notice]]);
    expect([await s.papersStale(), await s.scoresStale()]).toEqual(rereads);
  });

  it.each<[string, (s: ReturnType<typeof setUp>) => Promise<boolean>, string]>([
    ['apply', (s) => s.ops.apply(ref), "Couldn't apply the marks."],
    ['remove pages', (s) => s.ops.removePages(ref, ['img_1']), "Couldn't remove the pages."],
    ['remove the paper', (s) => s.ops.removePaper(ref), "Couldn't remove the paper."],
  ])('a failed %s says so and changes nothing', async (_case, run, message) => {
    const s = setUp();
    const before = s.papers();
    for (const call of ['apply', 'removeImages', 'remove'] as const)
      vi.spyOn(api.gradewise, call).mockRejectedValue(new Error('x'));
    expect(await run(s)).toBe(false);
    expect(s.notices()).toEqual([['red', message]]);
    expect(s.papers()).toBe(before);
    expect([await s.papersStale(), await s.scoresStale()]).toEqual([false, false]);
  });
});
