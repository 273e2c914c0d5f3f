import { MantineProvider } from '@mantine/core';
import { notifications } from '@mantine/notifications';
import { type QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { useEffect } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api } from '../api';
import type { Submission } from '../api/types';
import { testPaper } from '../domain/testPapers';
import { schoolClient } from '../ops/testSchool';
import { CompactPages, pageInView } from './CompactPages';
import { type PageMarksSlotProps, PagesSide } from './PagesSide';

const paper = (over: Partial<Submission> = {}): Submission => ({
  ...testPaper(2),
  questions: [{ label: '1', pointsEarned: 1, pointsPossible: 2, marker: { page: 1, x: 0.5, y: 0.5 } }],
  ...over,
});

const disabled = (el: HTMLElement) => el.hasAttribute('disabled') || el.hasAttribute('data-disabled');

/** Stands in for the overlay, which the composing layer supplies. */
function FakeMarks(props: PageMarksSlotProps) {
  return (
    <div data-testid="marks" data-page={props.page}>
      {props.children}
    </div>
  );
}

let client: QueryClient;
beforeEach(() => {
  client = schoolClient();
  vi.spyOn(notifications, 'show').mockImplementation(() => '');
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const removal = { disabled: false, remove: vi.fn(async () => true) };
const marks = (p: Submission | null) => ({ paper: p, maxScore: null, PageMarks: FakeMarks });

function pages(p: Submission | null, remove?: typeof removal, onPrintPage?: (page: number) => void) {
  render(
    <MantineProvider env="test">
      <QueryClientProvider client={client}>
        <PagesSide
          paperKey="stu_ada"
          name="Ada"
          images={paper().images!}
          pending={[]}
          onAdd={null}
          accept=""
          addDisabled={false}
          removal={remove}
          marks={{ ...marks(p), onPrintPage }}
        />
      </QueryClientProvider>
    </MantineProvider>,
  );
}

describe('the marks on the pages side', () => {
  it('draws the shown page’s marks and the Markers switch takes them off and back', () => {
    pages(paper());
    fireEvent.click(screen.getByRole('button', { name: 'Next page' }));
    expect(screen.getByTestId('marks').dataset.page).toBe('2');
    fireEvent.click(screen.getByRole('switch', { name: 'Markers' }));
    expect(screen.queryByTestId('marks')).toBeNull();
    screen.getByRole('img', { name: 'Ada — page 2' });
    expect(screen.queryByRole('button', { name: 'More page actions' })).toBeNull();
    fireEvent.click(screen.getByRole('switch', { name: 'Markers' }));
    screen.getByTestId('marks');
  });

  it.each<[string, Submission | null, boolean, boolean]>([
    ['a marked scan: marks and fixing', paper(), true, true],
    ['a paper still marking: neither', paper({ status: 'grading', questions: [] }), false, false],
    ['an online paper: marks, but nothing to fix on its pages', paper({ source: 'online' }), true, false],
    ['no paper: neither', null, false, false],
  ])('%s', (_name, p, marks, fix) => {
    pages(p);
    expect(screen.queryByTestId('marks') !== null).toBe(marks);
    expect(screen.queryByRole('switch', { name: 'Markers' }) !== null).toBe(marks);
    expect(screen.queryByRole('button', { name: 'More page actions' }) !== null).toBe(fix);
  });

  it('fixes the markers of the shown page, one page at a time', async () => {
    let answer!: (s: Submission) => void;
    const reposition = vi.spyOn(api.gradewise, 'reposition').mockReturnValue(new Promise((r) => (answer = r)));
    pages(paper());
    fireEvent.click(screen.getByRole('button', { name: 'Next page' }));
    fireEvent.click(screen.getByRole('button', { name: 'More page actions' }));
    fireEvent.click(await screen.findByRole('menuitem', { name: 'Fix markers on this page' }));
    expect(reposition).toHaveBeenCalledWith('sub_1', 2);

    const item = async (name: string) => {
      if (!screen.queryByRole('menu')) fireEvent.click(screen.getByRole('button', { name: 'More page actions' }));
      return screen.findByRole('menuitem', { name });
    };
    expect(disabled(await item('Fixing markers…'))).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Previous page' }));
    const other = await item('Fix markers on this page');
    expect(disabled(other)).toBe(true);
    fireEvent.click(other);
    expect(reposition).toHaveBeenCalledTimes(1);

    answer(paper());
    await waitFor(async () => expect(disabled(await item('Fix markers on this page'))).toBe(false));
  });
});

describe('the page actions beside removing pages', () => {
  const menuItems = async () => {
    fireEvent.click(screen.getByRole('button', { name: 'More page actions' }));
    await screen.findByRole('menu');
    return screen.getAllByRole('menuitem').map((i) => i.textContent);
  };

  it.each<[string, Submission, boolean, string[]]>([
    ['a marked scan: fixing, then removing', paper(), true, ['Fix markers on this page', ' Remove pages…']],
    ['markers hidden: removing only', paper(), false, [' Remove pages…']],
    ['a paper still marking: removing only', paper({ status: 'grading', questions: [] }), true, [' Remove pages…']],
  ])('one menu holds them: %s', async (_name, p, markersShown, expected) => {
    pages(p, removal);
    if (!markersShown) fireEvent.click(screen.getByRole('switch', { name: 'Markers' }));
    expect(await menuItems()).toEqual(expected);
  });

  it('removing pages from the menu turns the thumbnails into a selection', async () => {
    pages(paper(), removal);
    await menuItems();
    fireEvent.click(screen.getByRole('menuitem', { name: 'Remove pages…' }));
    screen.getByRole('checkbox', { name: 'Toggle page 2 selected' });
    screen.getByText('0 of 2 selected');
  });

  it('the compact layout offers both as buttons, and the selection bar replaces them', () => {
    render(
      <MantineProvider env="test">
        <QueryClientProvider client={client}>
          <CompactPages name="Ada" images={paper().images!} pending={[]} removal={removal} marks={marks(paper())} />
        </QueryClientProvider>
      </MantineProvider>,
    );
    expect(screen.getAllByTestId('marks').map((m) => m.dataset.page)).toEqual(['1', '2']);
    screen.getByRole('button', { name: 'Fix markers' });
    fireEvent.click(screen.getByRole('button', { name: 'Select pages to remove' }));
    expect(screen.queryByRole('button', { name: 'Fix markers' })).toBeNull();
    expect(screen.getAllByRole('checkbox').map((c) => c.getAttribute('aria-label'))).toEqual([
      'Toggle page 1 selected',
      'Toggle page 2 selected',
    ]);
  });
});

describe("printing one page's markers", () => {
  const name = "Print this page's markers";

  it('the button and the page actions menu open the print panel on the shown page', async () => {
    const onPrintPage = vi.fn();
    pages(paper(), undefined, onPrintPage);
    fireEvent.click(screen.getByRole('button', { name: 'Next page' }));
    fireEvent.click(screen.getByRole('button', { name }));
    expect(onPrintPage).toHaveBeenLastCalledWith(2);
    fireEvent.click(screen.getByRole('button', { name: 'Previous page' }));
    fireEvent.click(screen.getByRole('button', { name: 'More page actions' }));
    fireEvent.click(await screen.findByRole('menuitem', { name }));
    expect(onPrintPage).toHaveBeenLastCalledWith(1);
  });

  it.each<[string, Submission]>([
    ['a paper still marking', paper({ status: 'grading', questions: [] })],
    ['a draft', paper({ status: 'draft', questions: [] })],
  ])('%s has nothing to print', (_name, p) => {
    pages(p, undefined, vi.fn());
    expect(screen.queryByRole('button', { name })).toBeNull();
  });

  it('the compact layout prints the page in view', () => {
    const onPrintPage = vi.fn();
    render(
      <MantineProvider env="test">
        <QueryClientProvider client={client}>
          <CompactPages name="Ada" images={paper().images!} pending={[]} marks={{ ...marks(paper()), onPrintPage }} />
        </QueryClientProvider>
      </MantineProvider>,
    );
    fireEvent.click(screen.getByRole('button', { name }));
    expect(onPrintPage).toHaveBeenCalledWith(1);
  });
});

describe('the page in view in the compact layout', () => {
  const three = [0, 310, 620].map((offsetLeft) => ({ offsetLeft, offsetWidth: 300 }));
  it.each([
    ['at the start, the first page', 0, 1],
    ['scrolled most of a page, the second', 250, 2],
    ['at the end, the last', 620, 3],
  ])('%s', (_name, scrollLeft, expected) => {
    expect(pageInView({ scrollLeft, clientWidth: 300 }, three)).toBe(expected);
  });
});

describe('the Scan button of a pupil’s paper', () => {
  it('stays the same button while the first pages arrive, are uploaded and another pupil is opened', () => {
    const mounted = vi.fn();
    function Scan() {
      useEffect(() => mounted(), []);
      return <button type="button">Scan</button>;
    }
    const side = (paperKey: string, images: Submission['images'], pending: string[]) => (
      <MantineProvider env="test">
        <QueryClientProvider client={client}>
          <PagesSide
            paperKey={paperKey}
            name="Ada"
            images={images ?? []}
            pending={pending}
            onAdd={vi.fn()}
            accept=""
            addDisabled={false}
            scan={<Scan />}
            marks={marks(null)}
          />
        </QueryClientProvider>
      </MantineProvider>
    );
    const view = render(side('stu_ada', [], []));
    screen.getByText("Add Ada's paper");
    view.rerender(side('stu_ada', [], ['blob:1']));
    screen.getByText('No pages yet');
    view.rerender(side('stu_ada', paper().images, []));
    screen.getByText('Page 1 of 2');
    view.rerender(side('stu_ben', [], []));
    screen.getByRole('button', { name: 'Scan' });
    expect(mounted).toHaveBeenCalledTimes(1);
  });

  it('opens another pupil’s paper at its first page, with its markers, out of remove mode', async () => {
    const side = (paperKey: string) => (
      <MantineProvider env="test">
        <QueryClientProvider client={client}>
          <PagesSide
            paperKey={paperKey}
            name="Ada"
            images={paper().images!}
            pending={[]}
            onAdd={null}
            accept=""
            addDisabled={false}
            removal={removal}
            marks={marks(paper())}
          />
        </QueryClientProvider>
      </MantineProvider>
    );
    const view = render(side('stu_ada'));
    fireEvent.click(screen.getByRole('button', { name: 'Go to page 2' }));
    screen.getByText('Page 2 of 2');
    fireEvent.click(screen.getByRole('switch', { name: 'Markers' }));
    fireEvent.click(screen.getByRole('button', { name: 'More page actions' }));
    fireEvent.click(await screen.findByRole('menuitem', { name: 'Remove pages…' }));
    screen.getByText('0 of 2 selected');
    view.rerender(side('stu_ben'));
    screen.getByText('Page 1 of 2');
    expect(screen.getByRole('switch', { name: 'Markers' })).toHaveProperty('checked', true);
    expect(screen.queryByText('0 of 2 selected')).toBeNull();
  });
});
