import { MantineProvider } from '@mantine/core';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { StackSession, StackView } from './model';
import { testActions, testGroup, testPage, testPaperFlags, testPupil, testSession, testView } from './testStack';
import { StackScreen } from './StackScreen';

afterEach(cleanup);

const page = testPage;
const paperFlags = testPaperFlags;
const group = testGroup;
const pupil = testPupil;
const session = testSession;
const view = testView;

const pupils = [
  pupil('stu_ann', 'Ann Doe'),
  pupil('stu_ben', 'Ben Roe', { paper: { id: 'sub_b', status: 'graded' } }),
  pupil('stu_cy', 'Cy Poe'),
];

const actions = testActions;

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
        tools={(disabled, restart) => (
          <>
            <button disabled={disabled}>Scan</button>
            {restart}
          </>
        )}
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
    fireEvent.click(
      within(within(results).getByRole('group', { name: 'Result of Cy Poe' })).getByRole('button', {
        name: 'Open paper',
      }),
    );
    expect(acts.openPaper).toHaveBeenCalledWith('stu_cy');
    fireEvent.click(within(results).getByRole('button', { name: 'Clear' }));
    expect(acts.clearSent).toHaveBeenCalled();
  });

  it("lists the assessment's papers under Results when nothing was sent from this stack", () => {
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
    show(
      view(
        session({ pages: [page('a'), page('b')], markAllPhase: phase }),
        [group('paper-a', ['a', 'b'])],
        [['paper-a', 'unassigned']],
        { markCount: count },
      ),
    );
    expect((screen.getByRole('button', { name: label }) as HTMLButtonElement).disabled).toBe(!enabled);
    // The capture tools are held back while the Mark run is busy.
    expect((screen.getByRole('button', { name: 'Scan' }) as HTMLButtonElement).disabled).toBe(phase !== 'idle');
  });
});

describe('group rows', () => {
  const pages = [
    page('a'),
    page('b'),
    page('c', { identity: 'pending' }),
    page('d', { identity: 'failed' }),
    page('e'),
    page('f'),
  ];
  const s = session({ pages, remark: new Set(), deselected: new Set(['stu_cy']) });
  const groups = [
    group('paper-a', ['a', 'b'], { studentId: 'stu_ann', confidence: 0.874, paper: paperFlags() }),
    group('paper-c', ['c'], { identifying: true, paper: paperFlags() }),
    group('paper-d', ['d'], { paper: paperFlags({ suggestedStudentId: 'stu_cy', firstPageFound: false }) }),
    group('paper-e', ['e', 'f'], { studentId: 'stu_ben', confidence: 1, paper: paperFlags({ duplicate: true }) }),
  ];
  const rowOf = (name: string) => screen.getByRole('group', { name });

  it('name the paper, flag what needs checking and act on the session', () => {
    const acts = show(
      view(s, groups, [
        ['paper-a', 'ready'],
        ['paper-c', 'reading'],
        ['paper-d', 'unassigned'],
        ['paper-e', 'duplicate'],
      ]),
    );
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

  it('take the name off a paper with a template, and only change it without one', () => {
    const named = [group('paper-a', ['a', 'b'], { studentId: 'stu_ann', confidence: 0.9, paper: paperFlags() })];
    const acts = show(view(session({ pages }), named, [['paper-a', 'ready']]));
    fireEvent.click(within(rowOf('Paper of Ann Doe')).getByRole('button', { name: 'Take the name off this paper' }));
    expect(acts.assign).toHaveBeenCalledWith('a', null);
    cleanup();
    show(
      view(
        session({ pages, paper: null }),
        [group('stu_ann', ['a', 'b'], { studentId: 'stu_ann', confidence: 0.9 })],
        [['stu_ann', 'ready']],
      ),
      null,
    );
    expect(
      within(rowOf('Paper of Ann Doe')).queryByRole('button', { name: 'Take the name off this paper' }),
    ).toBeNull();
  });

  it('hold a paper of the wrong length for checking until the teacher says its pages are right', () => {
    const short = [group('paper-a', ['a'], { studentId: 'stu_ann', confidence: 0.9, paper: paperFlags() })];
    const acts = show(view(session({ pages }), short, [['paper-a', 'checking']]));
    within(screen.getByRole('status', { name: 'Stack status' })).getByText('0 students ready · 1 paper needs checking');
    expect(screen.getByRole('button', { name: 'Mark' })).toHaveProperty('disabled', true);
    fireEvent.click(within(rowOf('Paper of Ann Doe')).getByRole('button', { name: 'Pages are right' }));
    expect(acts.assign).toHaveBeenCalledWith('a', 'stu_ann');
    cleanup();
    show(view(session({ pages }), short, [['paper-a', 'ready']]));
    expect(screen.queryByRole('button', { name: 'Pages are right' })).toBeNull();
  });

  it('offer to read failed pages again once the stack is ready', () => {
    const acts = show(view(s, groups, [['paper-a', 'ready']]));
    fireEvent.click(screen.getByRole('button', { name: '1 unread' }));
    expect(acts.retryFailed).toHaveBeenCalled();
    cleanup();
    show(view(s, groups, [['paper-a', 'ready']], { stage: 'reading' }));
    expect(screen.queryByRole('button', { name: '1 unread' })).toBeNull();
    within(screen.getByRole('status', { name: 'Stack status' })).getByText(
      'Reading names on first pages… · 1 selected',
    );
  });

  it('say who was given a paper the roster does not know, and show uploading and keeping', () => {
    const rows = [
      group('paper-a', ['a', 'b'], { studentId: 'stu_gone', confidence: 1, paper: paperFlags() }),
      group('paper-e', ['e', 'f'], { studentId: 'stu_ann', confidence: 1, paper: paperFlags() }),
      group('paper-c', ['c', 'd'], { paper: paperFlags() }),
    ];
    show(view(session({ pages, markAllUploading: ['stu_ann'], keeping: ['c'] }), rows, []));
    const gone = screen.getAllByRole('group', { name: 'Paper' })[0]!;
    within(gone).getByDisplayValue('Unknown student');
    expect(within(gone).queryByPlaceholderText(/Unassigned/)).toBeNull();
    screen.getByLabelText('Include this student in marking');
    within(rowOf('Paper of Ann Doe')).getByText('Uploading');
    expect((within(rowOf('Paper of Ann Doe')).getByRole('checkbox') as HTMLInputElement).disabled).toBe(true);
    screen.getByText('Moving to Unassigned papers');
  });
});

describe('what the teacher is asked to check', () => {
  const pages = ['a', 'b', 'c', 'd', 'e', 'f'].map((id) => page(id));
  const s = session({ pages });
  const rowOf = (name: string) => screen.getByRole('group', { name });

  it('a narrow cut carries its badge and a one-click "This is right"', () => {
    const acts = show(
      view(
        s,
        [group('paper-a', ['a', 'b'], { studentId: 'stu_ann', paper: paperFlags({ uncertain: true }) })],
        [['paper-a', 'ready']],
      ),
    );
    const ann = rowOf('Paper of Ann Doe');
    within(ann).getByText('Check this cut');
    fireEvent.click(within(ann).getByRole('button', { name: 'This is right' }));
    expect(acts.confirmCut).toHaveBeenCalledWith('paper-a');
    screen.getByText('1 student ready · 1 cut to check');
  });

  it.each([
    ['another paper of the stack', 'paper-c', 'Keep this copy', 'keepCopy'],
    ['a paper already sent', 'sent:sub_1', 'Set this copy aside', 'setCopyAside'],
  ] as const)('a copy of %s says so and offers the choice', (_, twin, button, action) => {
    const acts = show(
      view(
        s,
        [group('paper-a', ['a', 'b'], { studentId: 'stu_ann', paper: paperFlags({ twin }) })],
        [['paper-a', 'copy']],
      ),
    );
    const ann = rowOf('Paper of Ann Doe');
    within(ann).getByText('Scanned twice');
    fireEvent.click(within(ann).getByRole('button', { name: button }));
    expect(acts[action]).toHaveBeenCalledWith('paper-a');
    fireEvent.click(within(ann).getByRole('button', { name: 'Not the same paper' }));
    expect(acts.notACopy).toHaveBeenCalledWith('paper-a');
    screen.getByText('0 students ready · 1 paper needs checking');
  });

  it('says how many pages were set aside, shows them on asking, and brings one back', () => {
    const acts = show(
      view(s, [group('paper-a', ['a', 'b'])], [['paper-a', 'unassigned']], {
        setAside: [page('e'), page('f', { setAsideCopy: true })],
      }),
    );
    const aside = screen.getByRole('group', { name: 'Set-aside pages' });
    within(aside).getByText('1 blank page and 1 page of a second scan set aside');
    expect(within(aside).queryByRole('list')).toBeNull();
    fireEvent.click(within(aside).getByRole('button', { name: 'Show' }));
    const second = within(aside).getByRole('listitem', { name: 'Set-aside page 2' });
    fireEvent.click(within(second).getByRole('button', { name: 'Bring back' }));
    expect(acts.bringBack).toHaveBeenCalledWith('f');
  });
});

describe('starting the stack again', () => {
  // One paper nobody was given and three pages of Ann's paper: the dialog's own example.
  const pages = [page('a'), page('b'), page('c'), page('d'), page('e'), page('f')];
  const groups = [
    group('paper-a', ['a', 'b', 'c'], { studentId: 'stu_ann', confidence: 1, paper: paperFlags() }),
    group('paper-d', ['d', 'e', 'f'], { paper: paperFlags() }),
  ];
  const stack = (extra: Partial<StackSession> = {}) =>
    view(session({ pages, ...extra }), groups, [
      ['paper-a', 'ready'],
      ['paper-d', 'unassigned'],
    ]);
  const restartButton = () => screen.getByRole('button', { name: 'Start this stack again' }) as HTMLButtonElement;

  it('is offered only with pages, and not while the Mark run is busy', () => {
    show(
      view(session({ sent: [{ studentId: 'stu_ann', submissionId: 's', urls: [], draft: true }] }), [], [], {
        stage: 'empty',
      }),
    );
    expect(screen.queryByRole('button', { name: 'Start this stack again' })).toBeNull();
    cleanup();
    show(stack({ markAllPhase: 'uploading' }));
    expect(restartButton().disabled).toBe(true);
  });

  it('keeps the dialog open while papers are kept, and says why when they could not be and nothing was cleared', async () => {
    const acts = actions();
    let finish!: (outcome: string | null) => void;
    acts.startAgain.mockImplementation(() => new Promise((resolve) => (finish = resolve)));
    show(stack(), 2, acts);
    fireEvent.click(restartButton());
    const dialog = await screen.findByRole('dialog', { name: 'Start this stack again?' });
    within(dialog).getByText(
      "The paper nobody's been given goes to Unassigned papers, to assign from any device. The other 3 pages not yet sent for marking leave this device. Papers already sent stay as they are.",
    );

    fireEvent.click(within(dialog).getByRole('button', { name: 'Clear the stack' }));
    expect(acts.startAgain).toHaveBeenCalledTimes(1);
    const keeping = within(dialog).getByRole('button', { name: 'Keeping papers…' }) as HTMLButtonElement;
    expect(keeping.disabled).toBe(true);
    expect((within(dialog).getByRole('button', { name: 'Cancel' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.keyDown(dialog, { key: 'Escape' });
    expect(screen.getByRole('dialog', { name: 'Start this stack again?' })).toBe(dialog);

    const failure =
      "1 unassigned paper couldn't be kept online — it's still here on this device. Couldn't reach the brightfold server. Check your internet connection and try again. The stack wasn't cleared.";
    await act(async () => finish(failure));
    within(dialog).getByRole('alert');
    within(dialog).getByText(failure);
    // Still open, and the teacher may try again or walk away.
    expect((within(dialog).getByRole('button', { name: 'Clear the stack' }) as HTMLButtonElement).disabled).toBe(false);
    fireEvent.click(within(dialog).getByRole('button', { name: 'Cancel' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
  });

  it('closes once the stack is cleared', async () => {
    const acts = actions();
    acts.startAgain.mockResolvedValue(null);
    show(stack(), 2, acts);
    fireEvent.click(restartButton());
    fireEvent.click(within(await screen.findByRole('dialog')).getByRole('button', { name: 'Clear the stack' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
  });
});

describe('dragging a page', () => {
  // jsdom lays nothing out: each row and thumbnail gets a box by its key,
  // rows 100 px apart, thumbnails 64 px wide and 10 px apart.
  const rowTop: Record<string, number> = { 'paper-a': 0, 'paper-c': 100, 'paper-e': 200 };
  const pageBox: Record<string, [string, number]> = {
    a: ['paper-a', 0],
    b: ['paper-a', 1],
    c: ['paper-c', 0],
    d: ['paper-c', 1],
    e: ['paper-e', 0],
  };
  function layOut() {
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
      const row = this.getAttribute('data-drop-group');
      const thumb = this.getAttribute('data-drop-page');
      let box = { left: 0, top: 0, width: 0, height: 0 };
      if (row && row in rowTop) box = { left: 0, top: rowTop[row]!, width: 400, height: 90 };
      else if (thumb && thumb in pageBox) {
        const [key, i] = pageBox[thumb]!;
        box = { left: 10 + i * 74, top: rowTop[key]! + 5, width: 64, height: 80 };
      }
      return {
        ...box,
        x: box.left,
        y: box.top,
        right: box.left + box.width,
        bottom: box.top + box.height,
        toJSON: () => box,
      } as DOMRect;
    });
  }
  afterEach(() => vi.restoreAllMocks());

  const pages = ['a', 'b', 'c', 'd', 'e'].map((id) => page(id));
  const groups = [
    group('paper-a', ['a', 'b'], { studentId: 'stu_ann', confidence: 1, paper: paperFlags() }),
    group('paper-c', ['c', 'd'], { studentId: 'stu_cy', confidence: 1, paper: paperFlags() }),
    group('paper-e', ['e'], { studentId: 'stu_ben', confidence: 1, paper: paperFlags() }),
  ];
  const thumb = (id: string) => document.querySelector(`[data-drop-page="${id}"]`)!;
  const now = vi.fn(() => 1000);
  /** Presses a thumbnail at its centre, moves by (dx, dy) and lets go. */
  function dragBy(id: string, dx: number, dy: number, pointerType = 'mouse') {
    const r = thumb(id).getBoundingClientRect();
    const x = r.left + r.width / 2;
    const y = r.top + r.height / 2;
    fireEvent.pointerDown(thumb(id), { pointerId: 1, pointerType, button: 0, clientX: x, clientY: y });
    fireEvent.pointerMove(window, { pointerId: 1, pointerType, clientX: x + dx / 2, clientY: y + dy / 2 });
    fireEvent.pointerMove(window, { pointerId: 1, pointerType, clientX: x + dx, clientY: y + dy });
    fireEvent.pointerUp(window, { pointerId: 1, pointerType, clientX: x + dx, clientY: y + dy });
  }

  it('moves the page where the bar shows, and the click that ends the drop does not open it', () => {
    layOut();
    vi.spyOn(performance, 'now').mockImplementation(now);
    const acts = show(view(session({ pages }), groups, []));
    // From a (centre 42, 45) to the right half of d (centre 116, 145): after d.
    dragBy('a', 80, 100);
    expect(acts.movePage).toHaveBeenCalledWith({ pageId: 'a', toKey: 'paper-c', index: 2 });
    fireEvent.click(thumb('a'));
    now.mockReturnValue(1299);
    fireEvent.click(thumb('a'));
    expect(screen.queryByRole('dialog')).toBeNull();
    now.mockReturnValue(1300);
    fireEvent.click(thumb('a'));
    within(screen.getByRole('dialog')).getByText(/page 1 of 5 in the stack/);
  });

  it('takes a shaky click as a click, and shows the bar only while dragging', async () => {
    layOut();
    const acts = show(view(session({ pages }), groups, []));
    dragBy('c', 5, 3);
    fireEvent.click(thumb('c'));
    expect(acts.movePage).not.toHaveBeenCalled();
    within(screen.getByRole('dialog')).getByText(/page 3 of 5 in the stack/);
    fireEvent.keyDown(screen.getByRole('dialog'), { key: 'Escape' });
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());

    const r = thumb('c').getBoundingClientRect();
    fireEvent.pointerDown(thumb('c'), {
      pointerId: 2,
      pointerType: 'mouse',
      button: 0,
      clientX: r.left + 30,
      clientY: r.top + 40,
    });
    fireEvent.pointerMove(window, { pointerId: 2, pointerType: 'mouse', clientX: r.left + 30, clientY: r.top + 140 });
    expect(screen.getByTestId('drop-bar')).toBeTruthy();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByTestId('drop-bar')).toBeNull();
    fireEvent.pointerUp(window, { pointerId: 2, pointerType: 'mouse' });
    expect(acts.movePage).not.toHaveBeenCalled();
  });

  it('neither takes pages from nor drops them into a paper that is uploading', () => {
    layOut();
    const acts = show(view(session({ pages, markAllUploading: ['stu_cy'] }), groups, []));
    dragBy('c', 0, 100);
    dragBy('a', 0, 100);
    expect(acts.movePage).not.toHaveBeenCalled();
    dragBy('a', -5, 200);
    expect(acts.movePage).toHaveBeenCalledWith({ pageId: 'a', toKey: 'paper-e', index: 0 });
  });

  it('starts a finger drag only after the finger rests', () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'performance'] });
    try {
      layOut();
      const acts = show(view(session({ pages }), groups, []));
      const r = thumb('a').getBoundingClientRect();
      const at = { clientX: r.left + 32, clientY: r.top + 40 };
      const finger = { pointerId: 3, pointerType: 'touch' };
      // Moving at once is a scroll.
      fireEvent.pointerDown(thumb('a'), { ...finger, ...at });
      fireEvent.pointerMove(window, { ...finger, clientX: at.clientX - 5, clientY: at.clientY + 100 });
      act(() => vi.advanceTimersByTime(250));
      fireEvent.pointerUp(window, { ...finger, clientX: at.clientX - 5, clientY: at.clientY + 100 });
      expect(acts.movePage).not.toHaveBeenCalled();
      // Resting first makes it a drag.
      fireEvent.pointerDown(thumb('a'), { ...finger, ...at });
      act(() => vi.advanceTimersByTime(250));
      fireEvent.pointerMove(window, { ...finger, clientX: at.clientX - 5, clientY: at.clientY + 100 });
      fireEvent.pointerUp(window, { ...finger, clientX: at.clientX - 5, clientY: at.clientY + 100 });
      expect(acts.movePage).toHaveBeenCalledWith({ pageId: 'a', toKey: 'paper-c', index: 0 });
    } finally {
      vi.useRealTimers();
    }
  });
});
