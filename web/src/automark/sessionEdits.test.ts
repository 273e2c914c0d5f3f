import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { movePage, repin } from './edits';
import { groupsWithoutTemplate } from './grouping';
import type { PaperTemplate } from './paperTemplate';
import type { PageRecord } from './session';
import { answer, harness, row, settle } from './testSession';

const twoPages: PaperTemplate = { pageCount: 2, template: [null, null] };

const page = (id: string, extra: Partial<PageRecord> = {}): PageRecord => ({
  id,
  source: id,
  url: id,
  identity: 'done',
  result: null,
  overrideStudentId: null,
  ...extra,
});

describe('re-pinning', () => {
  it('keeps flags up to the last touched page, pins the next one when asked, and clears the rest', () => {
    const pages = [
      page('a', { start: true }),
      page('b'),
      page('c', { start: false }),
      page('d', { identity: 'failed' }),
      page('e', { overrideStudentId: 's' }),
    ];
    const flags = (list: PageRecord[]) => list.map((p) => p.start);
    expect(flags(repin(pages, twoPages, 0, true))).toEqual([true, true, undefined, undefined, true]);
    expect(flags(repin(pages, twoPages, 0, false))).toEqual([true, undefined, undefined, undefined, true]);
    expect(repin(pages, null, 0, true)).toEqual(pages);
  });

  it('a page that stops being a first page forgets a failed or wanted reading', () => {
    const pages = [
      page('a', { start: true }),
      page('b', { start: true }),
      page('c', { identity: 'failed', start: true }),
    ];
    const [, , c] = repin(pages, twoPages, 0, true);
    expect(c).toMatchObject({ identity: 'idle', result: null });
  });
});

describe('moving a page without a template', () => {
  it('a confident page moved into another pupil’s paper stops naming a paper of its own', () => {
    const pages = [page('a1', { result: answer('a') }), page('a2'), page('b1', { result: answer('b') }), page('b2')];
    const groups = groupsWithoutTemplate(pages);
    const moved = movePage(pages, null, groups, { pageId: 'b1', toKey: 'a', index: 2 })!;
    expect(moved.map((p) => p.id)).toEqual(['a1', 'a2', 'b1', 'b2']);
    expect(moved[2]).toMatchObject({ result: null, overrideStudentId: null });
    // b's paper keeps its pupil on its new first page.
    expect(moved[3]).toMatchObject({ overrideStudentId: 'b' });
  });

  it('a move that leaves the order as it was changes nothing', () => {
    const pages = [page('a1', { result: answer('a') }), page('a2')];
    expect(movePage(pages, null, groupsWithoutTemplate(pages), { pageId: 'a1', toKey: 'a', index: 1 })).toBeNull();
  });
});

type Op =
  | { kind: 'add'; names: (string | null)[] }
  | { kind: 'remove' | 'startHere' | 'joinPrevious' | 'retry'; at: number }
  | { kind: 'assign'; at: number; student: string | null }
  | { kind: 'move'; at: number; group: number; index: number }
  | { kind: 'clear' }
  | { kind: 'wait' };

const student = fc.constantFrom('a', 'b', 'c', null);
const op: fc.Arbitrary<Op> = fc.oneof(
  fc.record({ kind: fc.constant('add' as const), names: fc.array(student, { minLength: 1, maxLength: 4 }) }),
  fc.record({
    kind: fc.constantFrom('remove' as const, 'startHere' as const, 'joinPrevious' as const, 'retry' as const),
    at: fc.nat(20),
  }),
  fc.record({ kind: fc.constant('assign' as const), at: fc.nat(20), student }),
  fc.record({ kind: fc.constant('move' as const), at: fc.nat(20), group: fc.nat(6), index: fc.nat(5) }),
  fc.record({ kind: fc.constant('clear' as const) }),
  fc.record({ kind: fc.constant('wait' as const) }),
);

describe('no page is lost or doubled', () => {
  it.each([
    ['without a template', null],
    ['with a template', twoPages],
  ])(
    '%s, over any sequence of edits, readings, uploads and keeps',
    async (_, paper) => {
      await fc.assert(
        fc.asyncProperty(fc.array(op, { maxLength: 14 }), async (ops) => {
          const h = harness();
          h.store.attach('A', { paper, rows: [row('a'), row('b')], copies: ['copy-1'], name: null });
          const added: string[] = [];
          const removed = new Set<string>();
          let sources = 0;
          const stack = () => h.store.session('A')?.pages ?? [];
          const pick = (at: number) => stack()[at % Math.max(1, stack().length)];
          for (const o of ops) {
            if (o.kind === 'add') {
              const items = o.names.map((n) => {
                const source = `s${++sources}`;
                if (n) h.server.names.set(source, answer(n));
                return source;
              });
              const before = new Set(stack().map((p) => p.id));
              await h.store.addFiles('A', items);
              added.push(
                ...stack()
                  .filter((p) => !before.has(p.id))
                  .map((p) => p.id),
              );
            } else if (o.kind === 'clear') {
              for (const p of stack()) removed.add(p.id);
              h.store.clearStack('A');
            } else if (o.kind === 'wait') {
              await settle(5);
            } else {
              const target = pick(o.at);
              if (!target) continue;
              if (o.kind === 'remove') {
                h.store.removePage('A', target.id);
                if (!stack().some((p) => p.id === target.id)) removed.add(target.id);
              } else if (o.kind === 'startHere') h.store.startHere('A', target.id);
              else if (o.kind === 'joinPrevious') h.store.joinPrevious('A', target.id);
              else if (o.kind === 'retry') h.store.retryPage('A', target.id);
              else if (o.kind === 'assign') h.store.assign('A', target.id, o.student);
              else if (o.kind === 'move') {
                const groups = h.store.view('A')!.groups;
                const to = groups[o.group % groups.length];
                if (to) h.store.movePage('A', { pageId: target.id, toKey: to.key, index: o.index });
              }
            }
            await settle(1);
          }
          await settle(10);

          const session = h.store.session('A');
          const inStack = (session?.pages ?? []).map((p) => p.id);
          const sent = (session?.sent ?? []).flatMap((e) => e.pageIds);
          // Pages and their sources are numbered alike: page p7 is source s7.
          const kept = h.server.kept.flatMap((k) => k.images.map((i) => ('url' in i ? `p${i.url.slice(1)}` : '')));
          const places = [inStack, sent, [...removed], kept];
          const all = places.flat();
          expect(new Set(all).size).toBe(all.length);
          expect(new Set(all)).toEqual(new Set(added));
        }),
        { numRuns: 40 },
      );
    },
    60_000,
  );
});
