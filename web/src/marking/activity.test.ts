import { describe, expect, it } from 'vitest';
import type { AssessmentScores, Submission } from '../api/types';
import { activitySections, markingNowLine, paperTitle, probeTile } from './activity';

const now = Date.parse('2026-03-01T12:00:00Z');
const at = (minutesAgo: number) => new Date(now - minutesAgo * 60_000).toISOString();
const paper = (id: string, status: Submission['status'], extra: Partial<Submission> = {}): Submission => ({
  id,
  assessmentId: 'a1',
  studentId: 's1',
  status,
  updatedAt: at(1),
  ...extra,
});

describe('activity sections', () => {
  it('sorts recent papers into marking now, failed and marked, with distinct models', () => {
    const papers = [
      paper('1', 'grading', { model: 'gpt-x' }),
      paper('2', 'waiting'),
      paper('3', 'graded', { model: 'gpt-x' }),
      paper('4', 'applied', { model: 'claude-y' }),
      paper('5', 'failed', { error: 'Unreadable page' }),
      paper('6', 'draft'),
      paper('7', 'cancelled', { model: '' }),
    ];
    const s = activitySections(papers);
    expect(s.markingNow.map((p) => p.id)).toEqual(['1', '2']);
    expect(s.failed.map((p) => p.id)).toEqual(['5']);
    expect(s.markedLately).toBe(2);
    expect(s.models).toEqual(['gpt-x', 'claude-y']);
  });

  it('shows at most 20 failures, the first ones', () => {
    const failed = Array.from({ length: 25 }, (_, i) => paper(`f${i}`, 'failed'));
    const shown = activitySections(failed).failed;
    expect(shown).toHaveLength(20);
    expect(shown[0]!.id).toBe('f0');
  });
});

describe('marking now lines', () => {
  it.each([
    ['waiting', 30, 'queued', "Queued: the AI service is at capacity, and it'll be marked automatically"],
    ['grading', 0, 'running', 'Started just now'],
    ['grading', 12, 'running', 'Started 12 min ago'],
    ['grading', 12.1, 'stalled', 'Taking unusually long — 12 min ago'],
    ['grading', 90, 'stalled', 'Taking unusually long — 2 h ago'],
  ] as const)('%s for %d min', (status, minutes, kind, text) => {
    expect(markingNowLine({ status, updatedAt: at(minutes) }, now)).toEqual({ kind, text });
  });
});

describe('paper titles', () => {
  const scores = new Map<string, AssessmentScores>([
    [
      'a1',
      {
        assessment: { id: 'a1', name: 'Fractions quiz' },
        entries: [
          { studentId: 's1', firstName: 'Ada', lastName: 'Lovelace' },
          { studentId: 's2', firstName: ' Alan ', lastName: '' },
        ],
      },
    ],
  ]);
  it.each([
    [{ assessmentId: 'a1', studentId: 's1' }, 'Ada Lovelace · Fractions quiz'],
    [{ assessmentId: 'a1', studentId: 's2' }, 'Alan · Fractions quiz'],
    [{ assessmentId: 'a1', studentId: 'gone' }, 'A student · Fractions quiz'],
    [{ assessmentId: 'a9', studentId: 's1' }, 'A student'],
  ])('%j → %s', (p, title) => expect(paperTitle(p, scores)).toBe(title));
});

describe('server probe tile', () => {
  it.each([
    [false, false, 100, 'Offline', 'bad'],
    [true, true, undefined, 'Unreachable', 'bad'],
    [true, false, undefined, '…', null],
    [true, false, 2000.4, '2000 ms', 'good'],
    [true, false, 2001, '2001 ms', 'warning'],
  ] as const)('online %s failed %s ms %s', (online, failed, ms, text, tone) => {
    expect(probeTile(online, failed, ms)).toEqual({ text, tone });
  });
});
