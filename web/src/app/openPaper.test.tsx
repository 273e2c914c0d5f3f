import { MantineProvider } from '@mantine/core';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';
import type { MarkedResultsProps } from '../marking/ResultsSide';
import type { PaperPanelProps } from '../marking/PaperPanel';
import type { PrintRequest } from '../print';
import { testRow } from '../domain/testRows';
import { OpenPaper } from './assessmentRoutes';

// The paper's view draws its marked results through the slot it is given, and
// the panel shows which paper it prints and how that paper stands.
vi.mock('../marking/PaperPanel', () => ({
  PaperPanel: (p: PaperPanelProps) => (
    <div>
      <p.markedResults {...({} as MarkedResultsProps)} />
      <button onClick={() => p.onPrintPage?.(2)}>Page 2 markers</button>
    </div>
  ),
}));
vi.mock('../review/MarkedResults', () => ({ MarkedResults: () => null }));
vi.mock('../print/PrintPanel', () => ({
  PrintPanel: ({ request }: { request: PrintRequest }) => (
    <div role="dialog" aria-label="Print panel">
      {request.kind === 'paper' && `${request.document} ${request.page ?? 'all'} ${request.row.submission?.status}`}
    </div>
  ),
}));
vi.mock('../assessments/queries', () => ({ useAssessment: () => ({ data: undefined }) }));
vi.mock('./scanSessionHooks', () => ({ useSessionView: () => undefined }));
vi.mock('../unassigned/queries', () => ({ useUnassignedPapers: () => [] }));

afterEach(cleanup);

function paperView(status: 'graded' | 'applied') {
  const row = testRow({ first: 'Aline', last: 'Uwase', status });
  return (
    <MantineProvider env="test">
      <OpenPaper
        stackId="a"
        row={row}
        roster={[row]}
        assessmentIds={['a']}
        maxScore={50}
        assessmentName="Physics Paper 1"
        totalStyle={null}
        onNext={null}
        autoOn={false}
        onAuto={() => {}}
      />
    </MantineProvider>
  );
}

// A graded paper is applied as it opens, and the lists refresh it: a panel
// opened from its results must stay open through that, or the job it is
// sending is lost with it.
it.each<[string, () => void]>([
  [
    'the result report, from the results',
    () => {
      fireEvent.click(screen.getByRole('button', { name: 'Print' }));
      fireEvent.click(screen.getByRole('menuitem', { name: 'Print Results' }));
    },
  ],
  ["one page's marks, from the page", () => fireEvent.click(screen.getByRole('button', { name: 'Page 2 markers' }))],
])('the print panel on %s stays open when the paper changes, and shows it as it is now', async (_name, open) => {
  const view = render(paperView('graded'));
  open();
  const before = screen.getByRole('dialog', { name: 'Print panel' }).textContent;
  expect(before).toMatch(/ graded$/);
  view.rerender(paperView('applied'));
  expect(screen.getByRole('dialog', { name: 'Print panel' }).textContent).toBe(before!.replace('graded', 'applied'));
});
