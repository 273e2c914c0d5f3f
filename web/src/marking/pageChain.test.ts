import { describe, expect, it, vi } from 'vitest';
import { type PageChainDeps, type PaperTarget, createPageChain } from './pageChain';

const pupil = (paper: PaperTarget['paper']): PaperTarget => ({
  assessmentId: 'asm_1',
  workGroupId: null,
  studentId: 'stu_1',
  paper,
});

function deps() {
  const log: string[] = [];
  let nextId = 0;
  const d = {
    prepare: vi.fn(async (files: readonly Blob[]) =>
      files.map((_, i) => ({ data: `d${i}`, contentType: 'image/jpeg' })),
    ),
    create: vi.fn(async (body: Parameters<PageChainDeps['create']>[0]) => {
      log.push(`create ${body.studentId ?? body.workGroupId} ${body.images.length}`);
      await new Promise((r) => setTimeout(r, 5));
      return { submission: { id: `new_${nextId++}` } };
    }),
    append: vi.fn(async (id: string, images: unknown[]) => {
      log.push(`append ${id} ${images.length}`);
    }),
    onDone: vi.fn(),
  };
  return { d, log };
}

const files = (n: number) => Array.from({ length: n }, () => new Blob(['x']));

describe('adding pages to a paper', () => {
  it('creates one draft and appends the next batches to it, in order', async () => {
    const { d, log } = deps();
    const { add } = createPageChain(d);
    void add(pupil(null), files(2));
    void add(pupil(null), files(1));
    await add(pupil(null), files(3));
    expect(log).toEqual(['create stu_1 2', 'append new_0 1', 'append new_0 3']);
    expect(d.create.mock.calls[0]![0]).toMatchObject({ assessmentId: 'asm_1', studentId: 'stu_1', draft: true });
  });

  it.each([
    ['a scanned paper gets the pages', { id: 'sub_9', source: 'images' }, ['append sub_9 1']],
    ['an online exam paper gets a new scanned paper', { id: 'sub_9', source: 'online' }, ['create stu_1 1']],
  ])('%s', async (_name, paper, expected) => {
    const { d, log } = deps();
    await createPageChain(d).add(pupil(paper), files(1));
    expect(log).toEqual(expected);
  });

  it("files a work group's pages under the group", async () => {
    const { d } = deps();
    await createPageChain(d).add({ ...pupil(null), workGroupId: 'wg_1' }, files(1));
    expect(d.create.mock.calls[0]![0]).toEqual({
      assessmentId: 'asm_1',
      workGroupId: 'wg_1',
      images: expect.any(Array),
      draft: true,
    });
  });

  it('reports a failed batch and goes on with the next one', async () => {
    const { d, log } = deps();
    d.create.mockRejectedValueOnce(new Error('offline'));
    const { add } = createPageChain(d);
    void add(pupil(null), files(1));
    await add(pupil(null), files(1));
    expect(d.onDone.mock.calls.map(([o]) => o.kind)).toEqual(['failed', 'created']);
    expect(log).toEqual(['create stu_1 1']);
  });

  it.each([
    [
      'forgets its draft once the lists showed it and then no paper (removed here or elsewhere)',
      [{ id: 'new_0', source: 'images' }, null],
      ['create stu_1 1', 'create stu_1 1'],
    ],
    [
      'sends the pages to the scanned paper the lists now show',
      [
        { id: 'new_0', source: 'images' },
        { id: 'sub_7', source: 'images' },
      ],
      ['create stu_1 1', 'append sub_7 1'],
    ],
    // A list read before the draft existed says nothing about it.
    ['keeps its draft while the lists have not shown it yet', [null], ['create stu_1 1', 'append new_0 1']],
  ] as const)('%s', async (_name, seen, expected) => {
    const { d, log } = deps();
    const chain = createPageChain(d);
    chain.observe(pupil(null));
    await chain.add(pupil(null), files(1));
    for (const paper of seen) chain.observe(pupil(paper));
    await chain.add(pupil(seen.at(-1) ?? null), files(1));
    expect(log).toEqual(expected);
  });

  it("keeps another pupil's draft when one pupil's paper is removed", async () => {
    const { d, log } = deps();
    const chain = createPageChain(d);
    const other = (paper: PaperTarget['paper']): PaperTarget => ({ ...pupil(paper), studentId: 'stu_2' });
    await chain.add(pupil(null), files(1));
    await chain.add(other(null), files(1));
    chain.observe(pupil({ id: 'new_0', source: 'images' }));
    chain.observe(pupil(null));
    await chain.add(other(null), files(1));
    expect(log).toEqual(['create stu_1 1', 'create stu_2 1', 'append new_1 1']);
  });
});
