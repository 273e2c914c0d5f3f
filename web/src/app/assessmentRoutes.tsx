/**
 * The assessment screens as routes of the signed-in area, composed here: the account menu
 * beside the list, the marking panel with its review of marked results for an open pupil,
 * the class insights (with their Export into the print panel) and print menu among the
 * pupil list's tools, and the Auto view over the assessment's scan session with its
 * unassigned papers.
 */
import { createLazyRoute } from '@tanstack/react-router';
import { AssessmentBrowser } from '../assessments/AssessmentBrowser';
import {
  AssessmentPage,
  type ClassPrintSlotProps,
  type PaperSlotProps,
  type ToolsSlotProps,
  type UnassignedSlotProps,
} from '../assessments/AssessmentPage';
import { useAssessment } from '../assessments/queries';
import { InsightsButton, type InsightsReport } from '../insights/InsightsDialog';
import { PrintedInsights } from '../insights/PrintedInsights';
import { PaperPanel } from '../marking/PaperPanel';
import { ClassPrintMenu, type InsightsPrintRequest, PaperPrintActions, PrintPanel } from '../print';
import { MarkedResults } from '../review/MarkedResults';
import { PrintSheet } from '../review/overlay/PrintSheet';
import type { MarkedResultsProps } from '../marking/ResultsSide';
import { useUnassignedPapers } from '../unassigned/queries';
import { useMemo, useState } from 'react';
import { AccountButton } from './account';
import { AutoView } from './autoView';
import { useSessionView } from './scanSessionHooks';
import { paperCapture } from './paperCapture';
import { PaperPageMarks } from './paperMarks';

export const homeLazyRoute = createLazyRoute('/signed-in/')({ component: Home });
export const assessmentLazyRoute = createLazyRoute('/signed-in/assessments/$assessmentId')({
  component: AssessmentRoute,
});

function Home() {
  return <AssessmentBrowser account={<AccountButton />} />;
}

function AssessmentRoute() {
  const { assessmentId } = assessmentLazyRoute.useParams();
  return (
    <AssessmentPage
      key={assessmentId}
      assessmentId={assessmentId}
      account={<AccountButton />}
      paper={(props) => <OpenPaper {...props} stackId={assessmentId} />}
      tools={(props) => <InsightsTools {...props} />}
      classPrint={(props) => <ClassPrint {...props} />}
      auto={(props) => <AutoView {...props} />}
      unassigned={(props) => <UnassignedCount {...props} />}
    />
  );
}

/** The assessment's unassigned papers, counted over its copies, for the page's ways into Auto. */
function UnassignedCount({ assessmentIds, saving, children }: UnassignedSlotProps) {
  return <>{children(useUnassignedPapers(assessmentIds, saving).length)}</>;
}

/** Every print panel draws marks with the review's print sheet. */
const panelParts = { sheet: PrintSheet };

function ClassPrint(props: ClassPrintSlotProps) {
  return <ClassPrintMenu {...props} {...panelParts} />;
}

/** The insights dialog, whose Export opens the print panel with the insights report. */
function InsightsTools(props: ToolsSlotProps) {
  const [request, setRequest] = useState<InsightsPrintRequest | null>(null);
  const onExport = ({ insights, className }: InsightsReport) =>
    setRequest({
      kind: 'insights',
      assessmentName: props.assessmentName,
      // A single copy's report names no class, but the panel's subtitle still does.
      classLabel: className ?? props.copies[0]?.className ?? '',
      report: <PrintedInsights insights={insights} className={className} today={new Date()} />,
    });
  return (
    <>
      <InsightsButton {...props} onExport={onExport} />
      {request && <PrintPanel request={request} {...panelParts} onClose={() => setRequest(null)} />}
    </>
  );
}

/** What a pupil's paper opens the print panel on: its marks (perhaps one page of them) or its result report. */
interface PaperPrinting {
  document: 'marks' | 'report';
  page?: number;
}

export function OpenPaper({ stackId, autoOn, onAuto, ...props }: PaperSlotProps & { stackId: string }) {
  const groupWork = useAssessment(props.row.assessmentId).data?.workMode === 'group';
  const { row, roster, assessmentName, maxScore, totalStyle } = props;
  // The panel belongs to the paper, not to the results or the page that opened it: those are
  // drawn again whenever the paper changes (it is applied as it opens, lists refresh), and the
  // panel, with the jobs it is sending, must stay open through that, showing the paper as it is now.
  const [printing, setPrinting] = useState<PaperPrinting | null>(null);
  const results = useMemo(
    () =>
      function PrintableResults(p: MarkedResultsProps) {
        return (
          <>
            <PaperPrintActions onPrint={(document) => setPrinting({ document })} />
            <MarkedResults {...p} />
          </>
        );
      },
    [],
  );
  const request = useMemo(
    () => printing && ({ kind: 'paper', ...printing, row, roster, assessmentName, maxScore, totalStyle } as const),
    [printing, row, roster, assessmentName, maxScore, totalStyle],
  );
  const session = useSessionView(stackId)?.session;
  const stackHasContent = session !== undefined && (session.pages.length > 0 || session.sent.length > 0);
  const unassigned = useUnassignedPapers(props.assessmentIds).length;
  return (
    <>
      <PaperPanel
        {...props}
        onAuto={autoOn || stackHasContent || unassigned > 0 ? onAuto : null}
        groupWork={groupWork}
        markedResults={results}
        pageMarks={PaperPageMarks}
        onPrintPage={(page) => setPrinting({ document: 'marks', page })}
        capture={paperCapture}
      />
      {request && <PrintPanel request={request} {...panelParts} onClose={() => setPrinting(null)} />}
    </>
  );
}
