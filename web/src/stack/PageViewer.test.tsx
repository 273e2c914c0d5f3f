import { MantineProvider } from '@mantine/core';
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import type { StackGroup, StackSession, StackView } from './model';
import { testActions, testGroup, testPage, testPaperFlags, testPupil, testSession } from './testStack';
import { StackScreen } from './StackScreen';

afterEach(cleanup);

const page = testPage;
const group = (key: string, pageIds: string[], extra: Partial<StackGroup> = {}) =>
  testGroup(key, pageIds, { paper: testPaperFlags(), ...extra });
const pupil = testPupil;
const pupils = [pupil('stu_ann', 'Ann Doe'), pupil('stu_ben', 'Ben Roe')];

const annRead = { studentId: 'stu_ann', confidence: 0.91, extractedName: 'Ann Doe', extractedCode: '' };
const allPages = [page('a', { result: annRead }), page('b', { identity: 'failed' }), page('c'), page('d'), page('e')];
const allGroups = [
  group('paper-a', ['a', 'b'], { studentId: 'stu_ann', confidence: 0.91 }),
  group('paper-c', ['c']),
  group('paper-d', ['d', 'e'], { identifying: true }),
];

function stack(pageIds: string[] = allPages.map((p) => p.id), extra: Partial<StackSession> = {}): StackView {
  const keep = new Set(pageIds);
  return {
    session: testSession({ pages: allPages.filter((p) => keep.has(p.id)), ...extra }),
    groups: allGroups
      .map((g) => ({ ...g, pageIds: g.pageIds.filter((id) => keep.has(id)) }))
      .filter((g) => g.pageIds.length > 0),
    stage: 'ready',
    readiness: new Map(),
    markCount: 0,
    setAside: [],
  };
}

const actions = testActions;

function screenOf(view: StackView, acts: ReturnType<typeof actions>, compact = false) {
  return (
    <MantineProvider env="test">
      <StackScreen
        view={view}
        templatePages={2}
        pupils={pupils}
        actions={acts}
        groupWork={false}
        compact={compact}
        tools={() => null}
        paperStatus={() => null}
        unassignedPapers={null}
      />
    </MantineProvider>
  );
}

function show(view = stack(), compact = false) {
  const acts = actions();
  const result = render(screenOf(view, acts, compact));
  return { acts, rerender: (v: StackView) => result.rerender(screenOf(v, acts, compact)) };
}

/** Opens the viewer by clicking a thumbnail of a row in the Assigning step. */
function open(rowIndex: number, pageNumber: number) {
  const row = within(screen.getByRole('region', { name: 'Assigning' })).getAllByRole('group', { name: /^Paper/ })[
    rowIndex
  ]!;
  fireEvent.click(within(row).getByRole('listitem', { name: `Page ${pageNumber}` }));
  return screen.getByRole('dialog');
}

const panelText = (dialog: HTMLElement, text: string | RegExp) => within(dialog).getByText(text);
const button = (dialog: HTMLElement, name: string) => within(dialog).getByRole('button', { name }) as HTMLButtonElement;

describe('the page viewer', () => {
  it('opens at the clicked page and walks the whole stack group by group, by buttons and keys', () => {
    show();
    const dialog = open(0, 2);
    expect(screen.getByRole('dialog', { name: 'Ann Doe' })).toBe(dialog);
    panelText(dialog, 'Page 2 of 2 · page 2 of 5 in the stack');
    screen.getByText('← → previous / next page · Z zoom');

    fireEvent.click(button(dialog, 'Next page'));
    panelText(dialog, 'Page 1 of 1 (expected 2) · page 3 of 5 in the stack');
    screen.getByRole('dialog', { name: 'Unassigned' });
    fireEvent.keyDown(window, { key: 'ArrowRight' });
    panelText(dialog, 'Page 1 of 2 · page 4 of 5 in the stack');
    screen.getByRole('dialog', { name: 'Being read…' });
    fireEvent.keyDown(window, { key: 'ArrowRight' });
    expect(button(dialog, 'Next page').disabled).toBe(true);
    fireEvent.keyDown(window, { key: 'ArrowLeft' });
    fireEvent.keyDown(window, { key: 'ArrowLeft' });
    fireEvent.keyDown(window, { key: 'ArrowLeft' });
    panelText(dialog, 'Page 2 of 2 · page 2 of 5 in the stack');

    // The group's thumbnails lead to its other pages.
    fireEvent.click(
      within(within(dialog).getByRole('list', { name: 'Pages of this paper' })).getByRole('button', { name: 'Page 1' }),
    );
    panelText(dialog, 'Page 1 of 2 · page 1 of 5 in the stack');
    panelText(dialog, 'Name read on this page: Ann Doe (91%)');
    fireEvent.click(button(dialog, 'Previous page'));
    expect(button(dialog, 'Previous page').disabled).toBe(true);
  });

  it('zooms by clicking the page or pressing Z', () => {
    show();
    const dialog = open(1, 1);
    fireEvent.click(button(dialog, 'Zoom in'));
    fireEvent.keyDown(window, { key: 'z' });
    fireEvent.keyDown(window, { key: 'Z' });
    fireEvent.click(button(dialog, 'Fit page'));
    button(dialog, 'Zoom in');
  });

  it('leaves keys typed into a picker to the picker', () => {
    show();
    const dialog = open(0, 1);
    fireEvent.keyDown(within(dialog).getByRole('combobox', { name: 'Give to another student…' }), {
      key: 'ArrowRight',
    });
    panelText(dialog, /^Page 1 of 2 · page 1 of 5/);
  });

  it('offers the page actions that fit the page and calls the session', () => {
    const { acts } = show();
    let dialog = open(0, 2);
    expect(within(dialog).queryByRole('button', { name: 'Join the paper before' })).toBeNull();
    fireEvent.click(button(dialog, 'A new paper starts here'));
    expect(acts.startHere).toHaveBeenCalledWith('b');
    fireEvent.click(button(dialog, 'Read the name again'));
    expect(acts.retryPage).toHaveBeenCalledWith('b');

    fireEvent.click(within(dialog).getByRole('combobox', { name: 'A new paper for…' }));
    fireEvent.click(screen.getByRole('option', { name: 'Ben Roe' }));
    expect(acts.startHere).toHaveBeenLastCalledWith('b', 'stu_ben');

    // The paper's own pupil is not offered as another one; the batch goes to its first page.
    fireEvent.click(within(dialog).getByRole('combobox', { name: 'Give to another student…' }));
    expect(screen.queryByRole('option', { name: 'Ann Doe' })).toBeNull();
    fireEvent.click(screen.getByRole('option', { name: 'Ben Roe' }));
    expect(acts.assign).toHaveBeenCalledWith('a', 'stu_ben');

    fireEvent.click(button(dialog, 'Next page'));
    expect(within(dialog).queryByRole('button', { name: 'A new paper starts here' })).toBeNull();
    expect(within(dialog).queryByRole('button', { name: 'Read the name again' })).toBeNull();
    within(dialog).getByRole('combobox', { name: 'Give to a student…' });
    fireEvent.click(button(dialog, 'Join the paper before'));
    expect(acts.joinPrevious).toHaveBeenCalledWith('c');

    cleanup();
    show(stack(undefined, { paper: null }));
    dialog = open(0, 2);
    expect(within(dialog).queryByRole('button', { name: 'A new paper starts here' })).toBeNull();
    within(dialog).getByRole('combobox', { name: 'A new student starts here…' });
  });

  it('moves to the next page after a removal, then to the one before, then closes', () => {
    const { acts, rerender } = show();
    const dialog = open(1, 1);
    fireEvent.click(button(dialog, 'Remove this page'));
    expect(acts.removePage).toHaveBeenCalledWith('c');
    rerender(stack(['a', 'b', 'd', 'e']));
    panelText(screen.getByRole('dialog'), 'Page 1 of 2 · page 3 of 4 in the stack');

    // A removal the session refused leaves the viewer where it was.
    rerender(stack(['a', 'b', 'd', 'e']));
    panelText(screen.getByRole('dialog'), 'Page 1 of 2 · page 3 of 4 in the stack');

    fireEvent.keyDown(window, { key: 'ArrowRight' });
    rerender(stack(['a', 'b', 'd']));
    panelText(screen.getByRole('dialog'), 'Page 1 of 1 (expected 2) · page 3 of 3 in the stack');
    rerender(stack([]));
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('lets a locked paper be looked at but not changed', () => {
    show(stack(undefined, { markAllPhase: 'uploading' }));
    const dialog = open(0, 2);
    for (const name of ['A new paper starts here', 'Read the name again', 'Remove this page'])
      expect(button(dialog, name).disabled).toBe(true);
    for (const name of ['Give to another student…', 'A new paper for…'])
      expect((within(dialog).getByRole('combobox', { name }) as HTMLInputElement).disabled).toBe(true);
    expect(button(dialog, 'Next page').disabled).toBe(false);
    fireEvent.click(button(dialog, 'Zoom in'));
    button(dialog, 'Fit page');
  });

  it('fills the screen without the key hint in the compact layout', () => {
    show(stack(), true);
    open(0, 1);
    expect(screen.queryByText('← → previous / next page · Z zoom')).toBeNull();
  });
});
