import { act, cleanup, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { BrightfoldApiError, api } from '../api';
import type { Assessment, AssessmentScores, Submission, WorkGroup } from '../api/types';
import { AssessmentPage, type PaperSlotProps } from './AssessmentPage';
import { renderScreen, stubSchool } from './testScreen';

const entry = (studentId: string, firstName: string) => ({
  studentId,
  firstName,
  lastName: 'Doe',
  marks: null,
  comment: null,
});
const scores: AssessmentScores = {
  assessment: { id: 'asm_1', name: 'Forces quiz', maxScore: 20 },
  entries: [entry('stu_ann', 'Ann'), entry('stu_ben', 'Ben')],
};
const paper = (fields: Partial<Submission>): Submission => ({
  id: 'sub_1',
  assessmentId: 'asm_1',
  studentId: 'stu_ann',
  status: 'graded',
  source: 'images',
  updatedAt: '2026-03-02T10:00:00Z',
  ...fields,
});
const assessment = (workMode: 'individual' | 'group'): Assessment => ({
  id: 'asm_1',
  classId: 'cls_a',
  name: 'Forces quiz',
  maxScore: 20,
  workMode,
  classes: [{ assessmentId: 'asm_1', classId: 'cls_a', className: 'S6 A' }],
});
const team: WorkGroup = {
  id: 'wg_1',
  name: 'Team Newton',
  members: ['stu_ann', 'stu_ben'].map((studentId) => ({
    studentId,
    firstName: '',
    lastName: '',
    adjustment: null,
    adjustmentReason: null,
  })),
};

beforeEach(stubSchool);
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const rowTexts = async () =>
  within(await screen.findByRole('list', { name: 'Students' }, { timeout: 20_000 }))
    .getAllByTestId('student-name')
    .map((n) => n.textContent);

describe('a pupil list whose reads fail', () => {
  it.each([
    [
      'the submissions, with the server’s message',
      'individual',
      'submissions',
      new BrightfoldApiError({ status: 503, type: 'api_error', code: 'down', message: 'Marking is down for upkeep.' }),
      'Marking is down for upkeep.',
      ['Ann Doe', 'Ben Doe'],
    ],
    [
      'the work groups, with the fallback',
      'group',
      'groups',
      new Error('offline'),
      "Couldn't load students.",
      ['Team Newton'],
    ],
  ] as const)(
    '%s: no rows from the list that did not load, and Try again reads it',
    async (_, workMode, failing, error, text, rows) => {
      vi.spyOn(api.assessments, 'get').mockResolvedValue(assessment(workMode));
      vi.spyOn(api.assessments.scores, 'list').mockResolvedValue(scores);
      const submissions = vi
        .spyOn(api.gradewise, 'list')
        .mockResolvedValue([paper({ workGroupId: workMode === 'group' ? 'wg_1' : undefined })]);
      const groups = vi.spyOn(api.assessments.workGroups, 'list').mockResolvedValue([team]);
      (failing === 'submissions' ? submissions : groups).mockRejectedValueOnce(error);

      renderScreen(() => <AssessmentPage assessmentId="asm_1" account={null} paper={() => null} auto={() => null} />);

      await screen.findByText(text, undefined, { timeout: 20_000 });
      expect(screen.queryByRole('list', { name: 'Students' })).toBeNull();
      expect(screen.queryByText('Not marked')).toBeNull();

      fireEvent.click(screen.getByRole('button', { name: 'Try again' }));
      expect(await rowTexts()).toEqual(rows);
      expect(screen.queryByText(text)).toBeNull();
      // The paper that failed to load, or the group's paper, shows on its row.
      within(screen.getByText(rows[0]).closest<HTMLElement>('[role="listitem"]')!).getByText('Marked');
    },
    60_000,
  );
});

describe('the work area', () => {
  it('shows the open pupil first, then the Auto view when Auto is on, else the class overview', async () => {
    vi.spyOn(api.assessments, 'get').mockResolvedValue(assessment('individual'));
    vi.spyOn(api.assessments.scores, 'list').mockResolvedValue(scores);
    vi.spyOn(api.gradewise, 'list').mockResolvedValue([paper({})]);
    let lastPaper: PaperSlotProps | null = null;
    renderScreen(() => (
      <AssessmentPage
        assessmentId="asm_1"
        account={null}
        paper={(props) => {
          lastPaper = props;
          return <div data-testid="paper">{`${props.row.entry.firstName}${props.autoOn ? ' over Auto' : ''}`}</div>;
        }}
        auto={(props) => (
          <div data-testid="auto">{`Auto over ${props.rows.length} rows${props.ready ? ', ready' : ''}`}</div>
        )}
      />
    ));
    await rowTexts();
    const auto = screen.getByRole('switch', { name: 'Auto' });
    const openAnn = () =>
      fireEvent.click(screen.getAllByTestId('student-name').find((n) => n.textContent === 'Ann Doe')!);

    openAnn();
    expect(screen.getByTestId('paper').textContent).toBe('Ann');
    // Turning Auto on closes the open pupil.
    fireEvent.click(auto);
    expect(screen.queryByTestId('paper')).toBeNull();
    expect(screen.getByTestId('auto').textContent).toBe('Auto over 2 rows, ready');
    // A pupil opened from Auto wins over it, and goes back to it.
    openAnn();
    expect(screen.getByTestId('paper').textContent).toBe('Ann over Auto');
    expect(screen.queryByTestId('auto')).toBeNull();
    act(() => lastPaper!.onAuto());
    expect(screen.queryByTestId('paper')).toBeNull();
    screen.getByTestId('auto');
    // Off again: the class overview.
    fireEvent.click(auto);
    expect(screen.queryByTestId('auto')).toBeNull();
    // A paper's " Auto" turns Auto on even when it was off.
    openAnn();
    act(() => lastPaper!.onAuto());
    screen.getByTestId('auto');
    expect((screen.getByRole('switch', { name: 'Auto' }) as HTMLInputElement).checked).toBe(true);
  }, 60_000);
});

describe('the ways into Auto', () => {
  const open = (count: number) => {
    vi.spyOn(api.assessments, 'get').mockResolvedValue(assessment('individual'));
    vi.spyOn(api.assessments.scores, 'list').mockResolvedValue(scores);
    vi.spyOn(api.gradewise, 'list').mockResolvedValue([]);
    const counted: (readonly string[])[] = [];
    renderScreen(() => (
      <AssessmentPage
        assessmentId="asm_1"
        account={null}
        paper={() => null}
        auto={() => <div data-testid="auto" />}
        unassigned={({ assessmentIds, children }) => {
          counted.push(assessmentIds);
          return children(count);
        }}
      />
    ));
    return counted;
  };
  const autoOn = () => (screen.getByRole('switch', { name: 'Auto' }) as HTMLInputElement).checked;

  it('the class overview asks whose the unassigned papers are and opens Auto', async () => {
    const counted = open(2);
    fireEvent.click(
      await screen.findByRole('button', { name: '2 unassigned papers — say whose they are' }, { timeout: 20_000 }),
    );
    expect(autoOn()).toBe(true);
    screen.getByTestId('auto');
    expect(counted.at(-1)).toEqual(['asm_1']);
  }, 60_000);

  it('the class overview without unassigned papers still offers Auto', async () => {
    open(0);
    fireEvent.click(
      await screen.findByRole(
        'button',
        { name: 'Or turn on Auto to mark everyone from one stack' },
        { timeout: 20_000 },
      ),
    );
    expect(autoOn()).toBe(true);
    expect(screen.queryByRole('button', { name: /unassigned/ })).toBeNull();
  }, 60_000);

  it('the compact assessment page points to Auto until it is on', async () => {
    vi.spyOn(window, 'innerWidth', 'get').mockReturnValue(400);
    open(1);
    fireEvent.click(
      await screen.findByRole('button', { name: '1 unassigned paper — assign it in Auto' }, { timeout: 20_000 }),
    );
    expect(autoOn()).toBe(true);
    await screen.findByTestId('auto');
    expect(screen.queryByRole('button', { name: '1 unassigned paper — assign it in Auto' })).toBeNull();
  }, 60_000);
});
