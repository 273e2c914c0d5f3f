import { describe, expect, it } from 'vitest';
import { harness, settle, sources, waiting } from './testSession';

describe('the stack', () => {
  it('sample pages leave when the first real page arrives', async () => {
    const h = harness();
    h.online.value = false;
    void h.store.addFiles('A', ['https://demo/page_01.jpg']);
    void h.store.addFiles('A', [new Blob(['x'])]);
    expect(sources(h.store.session('A')!.pages)).toEqual(['file']);
  });
});

describe('pages turned upright as they arrive', () => {
  it('keeps batches in arrival order, marks checked pages, and drops a batch still turning when the stack is cleared', async () => {
    const { calls: turning, call: upright } = waiting<Blob | null>();
    const h = harness({ upright });
    h.online.value = false;
    const one = h.store.addFiles('A', [new Blob(['1'])]);
    const two = h.store.addFiles('A', [new Blob(['2']), 'https://sample']);
    expect(h.store.view('A')).toBeUndefined();
    await settle();
    turning[0]!.reject(new Error('no host'));
    await one;
    expect(h.store.session('A')!.pages.map((p) => p.uprightCheck)).toEqual([undefined]);
    await settle();
    turning[1]!.resolve(null);
    await two;
    expect(h.store.session('A')!.pages.map((p) => p.uprightCheck)).toEqual([undefined, 2]);

    const three = h.store.addFiles('A', [new Blob(['3'])]);
    await settle();
    expect(h.store.view('A')!.stage).toBe('scanning');
    h.store.clearStack('A');
    turning[2]!.resolve(null);
    await three;
    expect(h.store.session('A')!.pages).toEqual([]);
  });
});
