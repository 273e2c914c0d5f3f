import { cleanup, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import type { Insights } from '../api/types';
import { PrintedInsights } from './PrintedInsights';
import { student, testInsights, testResult, twoMarkedStats } from './testInsights';

afterEach(cleanup);

const today = new Date(2026, 2, 9);

const marked = (analysis: Record<string, unknown> | null): Insights =>
  testInsights({
    assessment: { maxScore: 20 },
    stats: twoMarkedStats,
    analysis,
  });

const report = (insights: Insights, className: string | null = null) =>
  render(<PrintedInsights insights={insights} className={className} today={today} />).getByRole('article', {
    name: 'Class insights report',
  });

describe('the printed insights report', () => {
  it('says only that nothing is marked yet, with the roster size', () => {
    const page = report(testInsights({ stats: { rosterSize: 24 } }));
    expect(
      within(page).getByText('No papers for this assessment are marked yet (24 students on the roster).'),
    ).toBeTruthy();
    expect(within(page).queryByRole('region', { name: 'Score distribution' })).toBeNull();
  });

  it('heads the report with the class of a copy and the subject', () => {
    const page = report(marked(null), 'S6 B');
    expect(within(page).getByText('Gradewise class insights')).toBeTruthy();
    expect(within(page).getByRole('heading', { name: 'Forces' })).toBeTruthy();
    expect(within(page).getByText('S6 B · Physics')).toBeTruthy();
  });

  it('prints the figures and says the analysis is missing', () => {
    const page = report(marked(null));
    const facts = within(page).getByRole('region', { name: 'Facts' });
    expect(within(facts).getByText('11.5/20')).toBeTruthy();
    expect(within(facts).getByText('1 student not yet')).toBeTruthy();
    expect(
      within(page).getByText("The AI class analysis hasn't been generated, so this report has the numbers only."),
    ).toBeTruthy();
    expect(within(page).getByText('Pass 50%')).toBeTruthy();
    expect(within(page).getByText('90–100%')).toBeTruthy();
    expect(within(page).queryByRole('region', { name: 'Suggested next steps' })).toBeNull();
    const help = within(page).getByRole('region', { name: 'Students who need help' });
    expect(within(help).getByText('1 student scored below 50%, lowest first.')).toBeTruthy();
    expect(within(help).getByText('Ann Test')).toBeTruthy();
    // Without an analysis nothing was generated, so no pupil was marked after it.
    expect(within(help).queryByText(/marked after it was generated/)).toBeNull();
    expect(within(page).getByText('Not marked yet: Cleo Test')).toBeTruthy();
  });

  it('sets the pupils marked after the analysis apart from its groups', () => {
    const insights = marked({
      status: 'ready',
      error: null,
      generatedAt: '2026-03-02T10:00:00Z',
      stale: true,
      result: testResult({ students: [{ studentId: 'stu_Ann', group: 'urgent', gaps: null, action: null }] }),
    });
    insights.stats.students = [...insights.stats.students, student('Dan', 30)];
    const help = within(report(insights)).getByRole('region', { name: 'Students who need help' });
    expect(within(help).getByText('Urgent support')).toBeTruthy();
    expect(within(help).getByText('Not in the analysis yet')).toBeTruthy();
    expect(within(help).getByText('1 · marked after it was generated')).toBeTruthy();
  });

  it('prints the analysis with its groups, mistakes and steps', () => {
    const page = report(
      marked({
        status: 'ready',
        error: null,
        generatedAt: '2026-03-02T10:00:00Z',
        stale: true,
        result: testResult({
          questions: [
            { key: 'q1', topic: 'Newton’s laws', commonMistake: 'Mixing up mass and weight', studentIds: ['stu_Ann'] },
          ],
          nextSteps: ['Re-teach free-body diagrams.'],
          students: [
            {
              studentId: 'stu_Ann',
              group: 'close',
              gaps: 'Forces in equilibrium',
              action: 'Work one example together.',
            },
          ],
        }),
      }),
    );
    expect(
      within(page).getByText(
        /^AI analysis generated .+\. Papers were marked or changed since, so it may not include them\.$/,
      ),
    ).toBeTruthy();
    expect(within(page).getByText('No clear strengths stood out on this paper.')).toBeTruthy();
    expect(
      within(within(page).getByRole('region', { name: 'Suggested next steps' })).getByText(
        'Re-teach free-body diagrams.',
      ),
    ).toBeTruthy();
    const help = within(page).getByRole('region', { name: 'Students who need help' });
    expect(within(help).getByText('Close to passing')).toBeTruthy();
    expect(within(help).getByText('→ Work one example together.')).toBeTruthy();
    const questions = within(page).getByRole('region', { name: 'Question by question' });
    expect(within(questions).getByText('Newton’s laws')).toBeTruthy();
    expect(within(questions).getByText('Common mistake Mixing up mass and weight (1 student)')).toBeTruthy();
    expect(screen.getAllByRole('row')).toHaveLength(1 + 1 + 1 + 2);
  });
});
