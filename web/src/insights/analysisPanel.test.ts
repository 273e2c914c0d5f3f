import { describe, expect, it } from 'vitest';
import {
  type PanelInput,
  analysisPanel,
  generatedText,
  insightsPollDelay,
  printedAnalysisLine,
  resultDimmed,
} from './analysisPanel';
import type { Analysis } from '../api/types';
import { testResult } from './testInsights';

const result = testResult();
const analysis = (status: string, over: Partial<Analysis> = {}): Analysis => ({
  status,
  error: null,
  generatedAt: null,
  stale: false,
  result: null,
  ...over,
});
const panel = (a: Analysis | null, over: Partial<PanelInput> = {}) =>
  analysisPanel({ analysis: a, markedCount: 12, requesting: false, canGenerate: true, ...over });

describe('following the analysis', () => {
  it.each<[string, Analysis | null, number | false]>([
    ['none asked for', null, false],
    ['being written', analysis('generating'), 3000],
    ['queued for capacity', analysis('waiting'), 30_000],
    ['finished', analysis('ready', { result }), false],
    ['failed', analysis('failed'), false],
  ])('%s: next read in %s ms', (_case, a, delay) => {
    expect(insightsPollDelay(a)).toBe(delay);
  });

  it.each<[string, Analysis | null, Partial<PanelInput>, unknown]>([
    [
      'none yet',
      null,
      {},
      { kind: 'offer', title: 'Get the AI class analysis', failure: null, button: 'Generate analysis', note: null },
    ],
    [
      'the request on its way',
      null,
      { requesting: true },
      { kind: 'generating', title: 'Analysing 12 marked papers…' },
    ],
    [
      'one paper being analysed',
      analysis('generating', { result }),
      { markedCount: 1 },
      { kind: 'generating', title: 'Analysing 1 marked paper…' },
    ],
    ['queued', analysis('waiting', { result }), {}, { kind: 'waiting', title: 'The AI service is at capacity' }],
    [
      'failed with nothing to show',
      analysis('failed', { error: 'The model timed out.' }),
      {},
      {
        kind: 'offer',
        failure: { title: "The analysis couldn't be generated", error: 'The model timed out.' },
        button: 'Try again',
      },
    ],
    ['failed without a reason', analysis('failed'), {}, { kind: 'offer', failure: { error: 'Something went wrong.' } }],
    [
      'in the printed report',
      null,
      { canGenerate: false },
      { kind: 'offer', button: null, note: 'A teacher who marks this class can generate it.' },
    ],
    ['finished', analysis('ready', { result }), {}, { kind: 'result', notice: null, emphasiseRegenerate: false }],
    [
      'stale',
      analysis('ready', { result, stale: true }),
      {},
      {
        kind: 'result',
        notice: 'Papers were marked or changed since. Regenerate to include them.',
        emphasiseRegenerate: true,
      },
    ],
    [
      'a failed update keeps the previous result',
      analysis('failed', { result, error: 'Quota reached' }),
      {},
      { kind: 'result', notice: 'The last update failed: Quota reached. Showing the previous analysis.' },
    ],
    [
      'a failed update without a reason',
      analysis('failed', { result, stale: true }),
      {},
      {
        notice: 'The last update failed: something went wrong. Showing the previous analysis.',
        emphasiseRegenerate: true,
      },
    ],
  ])('panel: %s', (_case, a, over, expected) => {
    expect(panel(a, over)).toMatchObject(expected as object);
  });

  it('says how many papers the analysis reads', () => {
    expect(panel(null, { markedCount: 1 })).toMatchObject({
      body: expect.stringMatching(/^Gradewise reads all 1 marked paper — every answer/),
    });
  });

  it('dims the previous result while a new one is on its way', () => {
    expect([
      resultDimmed(analysis('generating', { result }), false),
      resultDimmed(analysis('waiting', { result }), false),
      resultDimmed(analysis('ready', { result }), true),
      resultDimmed(analysis('ready', { result }), false),
    ]).toEqual([true, true, true, false]);
  });
});

describe('when the analysis was generated', () => {
  const now = Date.parse('2026-03-10T12:00:00Z');
  it.each<[string, string | null]>([
    ['2026-03-10T11:55:00Z', '· generated 5 minutes ago'],
    ['2026-03-10T11:00:30Z', '· generated 59 minutes ago'],
    ['2026-03-10T09:00:00Z', '· generated 3 hours ago'],
    ['2026-03-09T11:00:00Z', '· generated yesterday'],
    ['2026-03-01T12:00:00Z', '· generated 9 days ago'],
    ['not a date', null],
  ])('%s', (at, text) => {
    expect(generatedText(at, now, 'en-GB')).toBe(text);
  });
});

describe("the printed report's analysis line", () => {
  it.each<[Analysis | null, string]>([
    [analysis('ready', { result, generatedAt: '2026-03-09T10:00:00Z' }), 'AI analysis generated 9 March 2026.'],
    [
      analysis('ready', { result, stale: true }),
      'AI analysis. Papers were marked or changed since, so it may not include them.',
    ],
    [analysis('generating', { result, generatedAt: '2026-03-09T10:00:00Z' }), 'AI analysis generated 9 March 2026.'],
    [analysis('generating'), 'The AI class analysis is still being written, so this report has the numbers only.'],
    [
      analysis('waiting'),
      'The AI class analysis is queued while the AI service is at capacity, so this report has the numbers only.',
    ],
    [analysis('failed'), "The AI class analysis hasn't been generated, so this report has the numbers only."],
    [null, "The AI class analysis hasn't been generated, so this report has the numbers only."],
  ])('%#', (a, line) => {
    expect(printedAnalysisLine(a, 'en-GB')).toBe(line);
  });
});
