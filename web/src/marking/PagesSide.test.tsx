import { MantineProvider } from '@mantine/core';
import { notifications } from '@mantine/notifications';
import { type QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api } from '../api';
import type { Submission } from '../api/types';
import { schoolClient, testPaper } from '../domain/testPapers';
import { pageInView } from './CompactPages';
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

function pages(p: Submission | null) {
  render(
    <MantineProvider env="test">
      <QueryClientProvider client={client}>
        <PagesSide
          name="Ada"
          images={paper().images!}
          pending={[]}
          onAdd={null}
          accept=""
          addDisabled={false}
          marks={{ paper: p, maxScore: null, PageMarks: FakeMarks }}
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
