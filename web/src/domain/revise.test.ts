import { notifications } from '@mantine/notifications';
import { QueryClient } from '@tanstack/react-query';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { BrightfoldApiError, api } from '../api';
import type { RevisePatch, Submission } from '../api/types';
import { keys } from './queryKeys';
import { patchPaper, reviewable, reviseOps } from './revise';
import { testPaper } from './testPapers';

const paper = (over: Partial<Submission> = {}): Submission => ({
  ...testPaper(2),
  questions: [
    { label: '1a', pointsEarned: 2, pointsPossible: 4, aiPointsEarned: null, marker: { page: 1, x: 0.8, y: 0.2, scale: 1.5 } },
    { label: '1b', pointsEarned: 3, pointsPossible: 3, aiPointsEarned: 1, marker: { page: 2, x: 0.8, y: 0.4 } },
  ],
  totalEarned: 5,
  appliedMarks: null,
  layout: { total: null, totalSpot: { page: 1, x: 0.86, y: 0.09 }, groups: { '#1': { page: 1, x: 0.5, y: 0.5 } } },
  ...over,
});

describe('the local copy of a revised paper', () => {
  it.each<[string, RevisePatch, (p: Submission) => unknown, unknown]>([
    ['a moved mark keeps its size', { questions: [{ index: 0, label: '1a', marker: { page: 2, x: 0.1, y: 0.3 } }] }, (p) => p.questions![0]!.marker, { page: 2, x: 0.1, y: 0.3, scale: 1.5 }],
    ['a moved mark with its own size takes it', { questions: [{ index: 0, label: '1a', marker: { page: 1, x: 0.1, y: 0.3, scale: 2 } }] }, (p) => p.questions![0]!.marker, { page: 1, x: 0.1, y: 0.3, scale: 2 }],
    ['null takes the mark off', { questions: [{ index: 1, label: '1b', marker: null }] }, (p) => p.questions![1]!.marker, null],
    ['a label that no longer matches is skipped', { questions: [{ index: 1, label: '2', marker: null }] }, (p) => p.questions![1]!.marker, { page: 2, x: 0.8, y: 0.4 }],
    ['an index past the list is skipped', { questions: [{ index: 5, label: '1a', marker: null }] }, (p) => p.questions!.length, 2],
    ['points keep the AI mark aside and change the total', { questions: [{ index: 0, label: '1a', pointsEarned: 3.333 }] }, (p) => [p.questions![0]!.pointsEarned, p.questions![0]!.aiPointsEarned, p.totalEarned], [3.33, 2, 6.33]],
    ['points back to the AI mark clear it', { questions: [{ index: 1, label: '1b', pointsEarned: 1 }] }, (p) => [p.questions![1]!.aiPointsEarned, p.totalEarned], [null, 3]],
    ['points above the maximum stop at it', { questions: [{ index: 0, label: '1a', pointsEarned: 9 }] }, (p) => p.questions![0]!.pointsEarned, 4],
    ['a moved group total is kept by key', { questions: [], groupMarkers: { 'A#2': { page: 2, x: 0.3, y: 0.3 } } }, (p) => Object.keys(p.layout!.groups!), ['#1', 'A#2']],
    ['null puts a group total back', { questions: [], groupMarkers: { '#1': null } }, (p) => [p.layout!.groups, p.layout!.totalSpot], [{}, { page: 1, x: 0.86, y: 0.09 }]],
  ])('%s', (_name, patch, pick, expected) => {
    expect(pick(patchPaper(paper(), patch))).toEqual(expected);
  });

  it('an applied paper’s gradebook mark follows its total', () => {
    const p = patchPaper(paper({ status: 'applied', appliedMarks: 5 }), { questions: [{ index: 0, label: '1a', pointsEarned: 0 }] });
    expect([p.totalEarned, p.appliedMarks]).toEqual([3, 3]);
  });
});

describe('whether a paper can be reviewed', () => {
  it.each<[string, Partial<Submission>, boolean]>([
    ['a marked scan', {}, true],
    ['an applied scan', { status: 'applied' }, true],
    ['an online paper', { source: 'online' }, false],
    ['one still marking', { status: 'grading' }, false],
    ['one without questions', { questions: [] }, false],
  ])('%s: %s', (_name, over, expected) => {
    expect(reviewable(paper(over))).toBe(expected);
  });
});

describe('saving a revise', () => {
  let client: QueryClient;
  let shown: { color?: string; message: string }[];
  const listKey = keys.submissions('sch_1', 'asm_1');
  const cached = () => client.getQueryData<Submission[]>(listKey)![0]!;
  const move: RevisePatch = { questions: [{ index: 0, label: '1a', marker: { page: 2, x: 0.25, y: 0.75 } }] };

  beforeEach(() => {
    client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
    client.setQueryData(listKey, [paper()]);
    shown = [];
    vi.spyOn(notifications, 'show').mockImplementation((n) => {
      shown.push({ color: n.color, message: String(n.message) });
      return '';
    });
  });
  afterEach(() => vi.restoreAllMocks());

  it('shows the change at once and takes the server’s paper with the page URLs already shown', async () => {
    let answer!: (s: Submission) => void;
    const revise = vi.spyOn(api.gradewise, 'revise').mockReturnValue(new Promise((r) => (answer = r)));
    const saving = reviseOps(client, 'sch_1').revise(paper(), move);
    await vi.waitFor(() => expect(revise).toHaveBeenCalledWith('sub_1', move));
    expect(cached().questions![0]!.marker).toEqual({ page: 2, x: 0.25, y: 0.75, scale: 1.5 });

    const fromServer = paper({ images: [{ id: 'img_1', url: 'https://signed/one?v=2', order: 0 }, { id: 'img_3', url: 'https://signed/three', order: 1 }] });
    answer(fromServer);
    expect(await saving).toBe(true);
    expect(cached().images!.map((i) => i.url)).toEqual(['p1.jpg', 'https://signed/three']);
    expect(shown).toEqual([]);
  });

  it.each([
    ['the server’s message', new BrightfoldApiError({ status: 409, type: 'conflict', code: 'question_mismatch', message: 'This paper changed meanwhile.' }), 'This paper changed meanwhile.'],
    ['its own words without one', new Error('socket closed'), "Couldn't save that change."],
  ])('puts the paper back when refused, with %s', async (_name, error, notice) => {
    vi.spyOn(api.gradewise, 'revise').mockRejectedValue(error);
    expect(await reviseOps(client, 'sch_1').revise(paper(), move)).toBe(false);
    expect(cached()).toEqual(paper());
    expect(shown).toEqual([{ color: 'red', message: notice }]);
  });

  it('re-reads the gradebook only when points changed', async () => {
    vi.spyOn(api.gradewise, 'revise').mockResolvedValue(paper());
    const invalidate = vi.spyOn(client, 'invalidateQueries');
    await reviseOps(client, 'sch_1').revise(paper(), move);
    expect(invalidate).not.toHaveBeenCalled();
    await reviseOps(client, 'sch_1').revise(paper(), { questions: [{ index: 0, label: '1a', pointsEarned: 1 }] });
    await vi.waitFor(() => expect(invalidate).toHaveBeenCalledWith({ queryKey: keys.scores('sch_1', 'asm_1') }));
  });

  it('a re-placed page says so, and a refusal changes nothing', async () => {
    const placed = paper({ questions: [{ ...paper().questions![0]!, marker: { page: 1, x: 0.84, y: 0.18 } }, paper().questions![1]!] });
    vi.spyOn(api.gradewise, 'reposition').mockResolvedValueOnce(placed).mockRejectedValueOnce(new Error('down'));
    const ops = reviseOps(client, 'sch_1');
    expect(await ops.reposition(paper(), 1)).toBe(true);
    expect(cached().questions![0]!.marker).toEqual({ page: 1, x: 0.84, y: 0.18 });
    expect(await ops.reposition(paper(), 1)).toBe(false);
    expect(cached().questions![0]!.marker).toEqual({ page: 1, x: 0.84, y: 0.18 });
    expect(shown).toEqual([
      { color: 'green', message: 'Marks re-placed on page 1.' },
      { color: 'red', message: "Couldn't re-place the marks." },
    ]);
  });
});
