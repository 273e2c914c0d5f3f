import { MantineProvider } from '@mantine/core';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { BrightfoldApiError, api } from '../api';
import type { Insights } from '../api/types';
import { meQuery, useSchoolStore } from '../ops/schools';
import { InsightsButton, type InsightsButtonProps } from './InsightsDialog';
import { student, testInsights, testResult, twoMarkedStats } from './testInsights';
import { collectNotices } from '../ui/testNotices';

const marked = (over: { analysis?: Record<string, unknown> | null; stats?: Record<string, unknown> } = {}): Insights =>
  testInsights({
    stats: { ...twoMarkedStats, ...over.stats },
    analysis: over.analysis ?? null,
  });

const finished = {
  status: 'ready',
  error: null,
  generatedAt: new Date().toISOString(),
  stale: false,
  result: testResult({
    questions: [
      { key: 'q1', topic: 'Newton’s laws', commonMistake: 'Mixing up mass and weight', studentIds: ['stu_Ann'] },
    ],
    nextSteps: ['Re-teach free-body diagrams.'],
    students: [
      { studentId: 'stu_Ann', group: 'close', gaps: 'Forces in equilibrium', action: 'Work one example together.' },
    ],
  }),
};

let shown: string[];
beforeEach(() => {
  useSchoolStore.setState({ schoolId: 'sch_1' });
  shown = collectNotices();
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

async function openDialog(props: Partial<InsightsButtonProps> = {}) {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  client.setQueryData(meQuery('sch_1').queryKey, { schools: [{ id: 'sch_1', name: 'Lakeside', role: 'teacher' }] });
  const onOpenPupil = vi.fn();
  render(
    <MantineProvider>
      <QueryClientProvider client={client}>
        <InsightsButton
          copies={[{ assessmentId: 'asm_a', className: 'S6 A' }]}
          assessmentName="Forces"
          onOpenPupil={onOpenPupil}
          {...props}
        />
      </QueryClientProvider>
    </MantineProvider>,
  );
  fireEvent.click(screen.getByRole('button', { name: 'Insights' }));
  await screen.findByRole('dialog', { name: 'Class insights' }, wait);
  return { onOpenPupil, dialog: () => screen.getByRole('dialog', { name: 'Class insights' }) };
}

/** Reads and dialogs can take a while on a busy machine. */
const wait = { timeout: 20_000 };

const exportButton = () => screen.getByRole('button', { name: 'Export' });

// The dialog renders every chart in jsdom; on a loaded machine that outlasts the usual budget.
describe('the class insights dialog', { timeout: 60_000 }, () => {
  it('shows the figures of the first copy, switches copies with the class chips, and hands the shown copy to Export', async () => {
    const read = vi
      .spyOn(api.gradewise, 'insights')
      .mockImplementation(async (id) =>
        id === 'asm_a'
          ? marked()
          : marked({ stats: { markedCount: 1, passCount: 1, belowCount: 0, students: [student('Dan', 90)] } }),
      );
    const onExport = vi.fn();
    const { dialog } = await openDialog({
      copies: [
        { assessmentId: 'asm_a', className: 'S6 A' },
        { assessmentId: 'asm_b', className: 'S6 B' },
      ],
      onExport,
    });
    within(dialog()).getByText('Forces · How the class did, and who needs help.');
    await within(dialog()).findByText('1 of 2', undefined, wait);
    expect(read).toHaveBeenLastCalledWith('asm_a', expect.anything());
    within(within(dialog()).getByRole('group', { name: 'Passed (50%+)' })).getByText('1 below the pass mark');
    within(dialog()).getByText('1 student scored below 50%, lowest first.');
    within(dialog()).getByRole('button', { name: 'Ann Test · 40%' });

    fireEvent.click(within(dialog()).getByRole('radio', { name: 'S6 B' }));
    await within(dialog()).findByText('Every marked student reached 50%.', undefined, wait);
    expect(read).toHaveBeenLastCalledWith('asm_b', expect.anything());

    fireEvent.click(exportButton());
    expect(onExport).toHaveBeenCalledWith({
      insights: expect.objectContaining({ stats: expect.objectContaining({ markedCount: 1 }) }),
      className: 'S6 B',
    });
  });

  it.each<[string, Partial<InsightsButtonProps>, Insights, boolean]>([
    ['nothing marked', { onExport: vi.fn() }, testInsights({ stats: { rosterSize: 24 } }), true],
    ['no one to hand the report to yet', {}, marked(), true],
    ['marked, with the print panel there', { onExport: vi.fn() }, marked(), false],
  ])('Export with %s: disabled %s', async (_case, props, insights, disabled) => {
    vi.spyOn(api.gradewise, 'insights').mockResolvedValue(insights);
    const { dialog } = await openDialog(props);
    await within(dialog()).findByText(
      insights.stats.markedCount > 0 ? 'Class average' : 'No marked papers yet',
      undefined,
      wait,
    );
    if (insights.stats.markedCount === 0) {
      within(dialog()).getByText(
        "Class insights appear once students' papers for this assessment are marked with Gradewise. 24 students on the roster.",
      );
      expect(within(dialog()).queryByText('Where each student sits')).toBeNull();
    }
    expect((exportButton() as HTMLButtonElement).disabled).toBe(disabled);
  });

  it.each<[string, unknown, string]>([
    [
      'the server’s message',
      new BrightfoldApiError({ status: 503, type: 'api_error', code: 'down', message: 'Insights are resting.' }),
      'Insights are resting.',
    ],
    ['its own words for any other failure', new Error('offline'), "Couldn't load the class insights."],
  ])('a failed read shows %s in place of the view', async (_case, error, text) => {
    vi.spyOn(api.gradewise, 'insights').mockRejectedValue(error);
    const { dialog } = await openDialog();
    expect((await within(dialog()).findByRole('alert', undefined, wait)).textContent).toBe(text);
    expect((exportButton() as HTMLButtonElement).disabled).toBe(true);
  });

  it('closes and opens the pupil clicked anywhere in the view', async () => {
    vi.spyOn(api.gradewise, 'insights').mockResolvedValue(marked({ analysis: finished }));
    const { dialog, onOpenPupil } = await openDialog();
    const help = await within(dialog()).findByRole('region', { name: 'Students who need help' }, wait);
    within(help).getByText('Close to passing');
    fireEvent.click(within(help).getByText('Ann Test'));
    expect(onOpenPupil).toHaveBeenCalledWith('asm_a', 'stu_Ann');
    await waitFor(() => expect(screen.queryByRole('dialog', { name: 'Class insights' })).toBeNull(), wait);
  });

  it('asks for the analysis, follows it while it is written, and shows its result', async () => {
    const read = vi
      .spyOn(api.gradewise, 'insights')
      .mockResolvedValueOnce(marked())
      .mockResolvedValue(marked({ analysis: finished }));
    const generate = vi
      .spyOn(api.gradewise, 'generateInsights')
      .mockResolvedValue(
        marked({ analysis: { status: 'generating', error: null, generatedAt: null, stale: false, result: null } }),
      );
    const { dialog } = await openDialog();
    const panel = await within(dialog()).findByRole('region', { name: 'AI analysis' }, wait);
    within(panel).getByText('Get the AI class analysis');
    fireEvent.click(within(panel).getByRole('button', { name: 'Generate analysis' }));
    await within(panel).findByText('Analysing 2 marked papers…', undefined, wait);
    expect(generate).toHaveBeenCalledWith('asm_a');
    // The next read comes by itself while the analysis is being written.
    await within(panel).findByText(/^· generated /, undefined, { timeout: 45_000 });
    expect(read).toHaveBeenCalledTimes(2);
    within(dialog()).getByText('Common mistake: Mixing up mass and weight · 1 student');
    within(dialog()).getByText('Re-teach free-body diagrams.');
    within(dialog()).getByText('Forces in equilibrium');
  });

  it('keeps the panel as it was when the request to generate fails', async () => {
    vi.spyOn(api.gradewise, 'insights').mockResolvedValue(marked({ analysis: { ...finished, stale: true } }));
    vi.spyOn(api.gradewise, 'generateInsights').mockRejectedValue(new Error('offline'));
    const { dialog } = await openDialog();
    const panel = await within(dialog()).findByRole('region', { name: 'AI analysis' }, wait);
    within(panel).getByText('Papers were marked or changed since. Regenerate to include them.');
    expect(within(panel).getByRole('button', { name: 'Regenerate' }).getAttribute('data-variant')).toBe('filled');
    fireEvent.click(within(panel).getByRole('button', { name: 'Regenerate' }));
    await waitFor(() => expect(shown).toEqual(["Couldn't start the class analysis."]), wait);
    within(panel).getByText('Papers were marked or changed since. Regenerate to include them.');
    expect((within(panel).getByRole('button', { name: 'Regenerate' }) as HTMLButtonElement).disabled).toBe(false);
  });
});
