import { describe, expect, it } from 'vitest';
import type { Fingerprint } from './fingerprint';
import type { PaperTemplate } from './paperTemplate';
import { type PageRecord, type ScanSession, emptySession } from './session';
import { type Stage, type ViewInputs, sessionView, viewCache } from './sessionView';
import { answer, row } from './testSession';

const page = (id: string, extra: Partial<PageRecord> = {}): PageRecord => ({
  id,
  source: id,
  url: id,
  identity: 'done',
  result: answer(null, { confidence: 0 }),
  overrideStudentId: null,
  ...extra,
});

const withFingerprints: PaperTemplate = { pageCount: 1, template: [new Float64Array(816) as Fingerprint] };
const arrival = new Map<string, number>();
const inputs = (extra: Partial<ViewInputs> = {}): ViewInputs => ({
  rows: [],
  scanning: false,
  preparing: false,
  uprightRecheck: false,
  arrival,
  ...extra,
});
const session = (pages: PageRecord[], extra: Partial<ScanSession> = {}): ScanSession => ({
  ...emptySession(),
  pages,
  ...extra,
});

describe('the stage of a session', () => {
  it.each<[string, ScanSession, Partial<ViewInputs>, Stage]>([
    ['no pages', session([]), { scanning: true }, 'empty'],
    ['a scan running', session([page('a')]), { scanning: true }, 'scanning'],
    ['a batch being turned upright', session([page('a')]), { preparing: true }, 'scanning'],
    ['a page not fingerprinted yet', session([page('a')], { paper: withFingerprints }), {}, 'cutting'],
    ['a name still being read', session([page('a', { identity: 'pending', result: null })]), {}, 'reading'],
    ['everything read', session([page('a', { fingerprint: null })], { paper: withFingerprints }), {}, 'ready'],
  ])('%s', (_, s, extra, stage) => {
    expect(sessionView(s, inputs(extra)).stage).toBe(stage);
  });

  it('counts ready groups and unstarted drafts of selected pupils for Mark', () => {
    const s = session([page('a1', { result: answer('a') }), page('b1', { result: answer('b') })], {
      deselected: new Set(['b', 'c']),
      sent: [
        { studentId: 'd', submissionId: 'sub-d', urls: [], pageIds: [], draft: true },
        { studentId: 'c', submissionId: 'sub-c', urls: [], pageIds: [], draft: true },
        { studentId: 'e', submissionId: 'sub-e', urls: [], pageIds: [], draft: false },
      ],
    });
    const view = sessionView(s, inputs({ rows: [row('a'), row('b')] }));
    expect([...view.readiness]).toEqual([
      ['a', 'ready'],
      ['b', 'deselected'],
    ]);
    expect(view.markCount).toBe(2);
  });
});

describe('the view cache', () => {
  it('answers the same view until the session or one of its inputs changes', () => {
    const view = viewCache();
    const s = session([page('a')]);
    const rows = [row('a')];
    const first = view('A', s, inputs({ rows }));
    expect(view('A', s, inputs({ rows }))).toBe(first);
    expect(view('B', s, inputs({ rows }))).not.toBe(first);
    for (const changed of [
      { rows: [row('a')] },
      { scanning: true },
      { preparing: true },
      { uprightRecheck: true },
      { arrival: new Map() },
    ]) {
      const before = view('A', s, inputs({ rows }));
      expect(view('A', s, inputs({ rows, ...changed }))).not.toBe(before);
    }
    expect(view('A', { ...s }, inputs({ rows }))).not.toBe(view('A', s, inputs({ rows })));
  });
});
