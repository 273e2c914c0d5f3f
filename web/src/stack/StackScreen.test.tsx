import { MantineProvider } from '@mantine/core';
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { GroupReadiness, StackActions, StackGroup, StackPage, StackPupil, StackSession, StackView } from './model';
import { StackScreen } from './StackScreen';

afterEach(cleanup);

const page = (id: string, extra: Partial<StackPage> = {}): StackPage => ({ id, url: `blob:${id}`, identity: 'done', result: null, ...extra });
const paperFlags = (extra: Partial<NonNullable<StackGroup['paper']>> = {}) => ({
  expectedPages: 2,
  firstPageFound: true,
  duplicate: false,
  alreadySent: false,
  suggestedStudentId: null,
  ...extra,
});
const group = (key: string, pageIds: string[], extra: Partial<StackGroup> = {}): StackGroup => ({
  key,
  studentId: null,
  pageIds,
  confidence: null,
  merged: false,
  identifying: false,
  ...extra,
});
const pupil = (studentId: string, name: string, extra: Partial<StackPupil> = {}): StackPupil => ({
  studentId,
  name,
  className: 'S6 A',
  members: [],
  memberIds: [],
  group: false,
  paper: null,
  ...extra,
});
const session = (extra: Partial<StackSession> = {}): StackSession => ({
  pages: [],
  paper: { pageCount: 2 },
  remark: new Set(),
  deselected: new Set(),
  sent: [],
  markAllPhase: 'idle',
  markAllUploading: [],
  keeping: [],
  ...extra,
});
const view = (s: StackSession, groups: StackGroup[], states: [string, GroupReadiness][], extra: Partial<StackView> = {}): StackView => ({
  session: s,
  groups,
  stage: 'ready',
  readiness: new Map(states),
  markCount: states.filter(([, r]) => r === 'ready').length,
  ...extra,
});

const pupils = [pupil('stu_ann', 'Ann Doe'), pupil('stu_ben', 'Ben Roe', { paper: { id: 'sub_b', status: 'graded' } }), pupil('stu_cy', 'Cy Poe')];

function actions() {
  return {
    assign: vi.fn<StackActions['assign']>(),
    startHere: vi.fn<StackActions['startHere']>(),
    joinPrevious: vi.fn<StackActions['joinPrevious']>(),
    retryPage: vi.fn<StackActions['retryPage']>(),
    removePage: vi.fn<StackActions['removePage']>(),
    retryFailed: vi.fn<StackActions['retryFailed']>(),
    toggleSelect: vi.fn<StackActions['toggleSelect']>(),
    toggleRemark: vi.fn<StackActions['toggleRemark']>(),
    clearSent: vi.fn<StackActions['clearSent']>(),
    markSelected: vi.fn<StackActions['markSelected']>(),
    openPaper: vi.fn<StackActions['openPaper']>(),
    makeGroup: vi.fn<NonNullable<StackActions['makeGroup']>>(),
  };
}

function show(v: StackView | undefined, templatePages: number | null = 2, acts = actions()) {
  render(
    <MantineProvider>
      <StackScreen
        view={v}
        templatePages={templatePages}
        pupils={pupils}
        actions={acts}
        groupWork={false}
        compact={false}
        tools={(disabled) => <button disabled={disabled}>Scan</button>}
        paperStatus={(p) => <span>{`status of ${p.name}`}</span>}
        unassignedPapers={<div>the unassigned papers</div>}
      />
    </MantineProvider>,
  );
  return acts;
}

const steps = () => screen.queryAllByRole('region').map((r) => r.getAttribute('aria-label'));

describe('an empty stack', () => {
  it.each([
    [2, /^Gradewise cuts the stack into 2-page papers/, true],
    [null, /^Pages are grouped by the name on each sheet/, false],
  ] as const)('with %s-page papers says how it will be cut', (pages, text, badge) => {
    show(undefined, pages);
    screen.getByText('Scan a stack of papers');
    screen.getByText(text);
    expect(screen.queryByText('2-page paper') !== null).toBe(badge);
    expect(steps()).not.toContain('Assigning');
    screen.getByText('the unassigned papers');
  });

  it('shows Assigning for papers uploaded but not started, and Results only for what was sent', () => {
    const sent = [
      { studentId: 'stu_ann', submissionId: 'sub_a', urls: ['blob:a1'], draft: true },
      { studentId: 'stu_cy', submissionId: 'sub_c', urls: [], draft: false },
    ];
    const acts = show(view(session({ sent }), [], [], { stage: 'empty', markCount: 1 }));
    expect(steps()).toEqual(['Pages', 'Assigning', 'Results']);
    screen.getByText('1 paper uploaded and ready to mark');
    fireEvent.click(screen.getByRole('button', { name: 'Mark 1' }));
    expect(acts.markSelected).toHaveBeenCalled();
    const results = screen.getByRole('region', { name: 'Results' });
    within(results).getByText('status of Ann Doe');
    fireEvent.click(within(within(results).getByRole('group', { name: 'Result of Cy Poe' })).getByRole('button', { name: 'Open paper' }));
    expect(acts.openPaper).toHaveBeenCalledWith('stu_cy');
    fireEvent.click(within(results).getByRole('button', { name: 'Clear' }));
    expect(acts.clearSent).toHaveBeenCalled();
  });

  it('lists the assessment\'s papers under Results when nothing was sent from this stack', () => {
    show(view(session(), [], [], { stage: 'empty' }));
    expect(steps()).toEqual(['Pages', 'Results']);
    screen.getByText('status of Ben Roe');
  });
});

describe('the Mark button', () => {
  it.each([
    ['idle', 0, 'Mark', false],
    ['idle', 2, 'Mark 2', true],
    ['uploading', 2, 'Uploading…', false],
    ['starting', 2, 'Starting…', false],
    ['keeping', 2, 'Keeping…', false],
  ] as const)('%s with %i reads %s', (phase, count, label, enabled) => {
    show(view(session({ pages: [page('a'), page('b')], markAllPhase: phase }), [group('paper-a', ['a', 'b'])], [['paper-a', 'unassigned']], { markCount: count }));
    expect((screen.getByRole('button', { name: label }) as HTMLButtonElement).disabled).toBe(!enabled);
    // The capture tools are held back while the Mark run is busy.
    expect((screen.getByRole('button', { name: 'Scan' }) as HTMLButtonElement).disabled).toBe(phase !== 'idle');
  });
});

describe('group rows', () => {
  const pages = [page('a'), page('b'), page('c', { identity: 'pending' }), page('d', { identity: 'failed' }), page('e'), page('f')];
  const s = session({ pages, remark: new Set(), deselected: new Set(['stu_cy']) });
  const groups = [
    group('paper-a', ['a', 'b'], { studentId: 'stu_ann', confidence: 0.874, paper: paperFlags() }),
    group('paper-c', ['c'], { identifying: true, paper: paperFlags() }),
    group('paper-d', ['d'], { paper: paperFlags({ suggestedStudentId: 'stu_cy', firstPageFound: false }) }),
    group('paper-e', ['e', 'f'], { studentId: 'stu_ben', confidence: 1, paper: paperFlags({ duplicate: true }) }),
  ];
  const rowOf = (name: string) => screen.getByRole('group', { name });

  it('name the paper, flag what needs checking and act on the session', () => {
    const acts = show(view(s, groups, [['paper-a', 'ready'], ['paper-c', 'reading'], ['paper-d', 'unassigned'], ['paper-e', 'duplicate']]));
    const ann = rowOf('Paper of Ann Doe');
    within(ann).getByText('87%');
    fireEvent.click(within(ann).getByRole('checkbox', { name: 'Include Ann Doe in marking' }));
    expect(acts.toggleSelect).toHaveBeenCalledWith('stu_ann');

    screen.getByText('Reading the name…');

    const unread = screen.getAllByRole('group', { name: 'Paper' })[1]!;
    within(unread).getByPlaceholderText('Unassigned (1)');
    within(unread).getByText('First page not found');
    within(unread).getByText('1 of 2 pages');
    within(unread).getByLabelText("The name couldn't be read");
    fireEvent.click(within(unread).getByRole('button', { name: 'Looks like Cy Poe?' }));
    expect(acts.assign).toHaveBeenCalledWith('d', 'stu_cy');

    const ben = rowOf('Paper of Ben Roe');
    within(ben).getByText('Also on another paper');
    fireEvent.click(within(ben).getByRole('switch', { name: 'already marked, skip' }));
    expect(acts.toggleRemark).toHaveBeenCalledWith('stu_ben');
    fireEvent.click(within(ben).getByRole('button', { name: 'Open paper' }));
    expect(acts.openPaper).toHaveBeenCalledWith('stu_ben');
  });

  it('offer to read failed pages again once the stack is ready', () => {
    const acts = show(view(s, groups, [['paper-a', 'ready']]));
    fireEvent.click(screen.getByRole('button', { name: '1 unread' }));
    expect(acts.retryFailed).toHaveBeenCalled();
    cleanup();
    show(view(s, groups, [['paper-a', 'ready']], { stage: 'reading' }));
    expect(screen.queryByRole('button', { name: '1 unread' })).toBeNull();
    within(screen.getByRole('status', { name: 'Stack status' })).getByText('Reading names on first pages… · 1 selected');
  });

  it('say who was given a paper the roster does not know, and show uploading and keeping', () => {
    const rows = [
      group('paper-a', ['a', 'b'], { studentId: 'stu_gone', confidence: 1, paper: paperFlags() }),
      group('paper-e', ['e', 'f'], { studentId: 'stu_ann', confidence: 1, paper: paperFlags() }),
      group('paper-c', ['c', 'd'], { paper: paperFlags() }),
    ];
    show(view(session({ pages, markAllUploading: ['stu_ann'], keeping: ['c'] }), rows, []));
    screen.getByText('Unknown student');
    screen.getByLabelText('Include this student in marking');
    within(rowOf('Paper of Ann Doe')).getByText('Uploading');
    expect((within(rowOf('Paper of Ann Doe')).getByRole('checkbox') as HTMLInputElement).disabled).toBe(true);
    screen.getByText('Moving to Unassigned papers');
  });
});
