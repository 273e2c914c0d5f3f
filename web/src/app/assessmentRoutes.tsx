/**
 * The assessment screens as routes of the signed-in area, composed here: the account menu
 * beside the list, the marking panel with its review of marked results for an open pupil,
 * the class insights (with their Export into the print panel) and print menu among the
 * pupil list's tools, and the Auto view over the assessment's scan session with its
 * unassigned papers.
 */
import { createLazyRoute } from '@tanstack/react-router';
import { AssessmentBrowser } from '../assessments/AssessmentBrowser';
import { AssessmentPage, type ClassPrintSlotProps, type PaperSlotProps, type ToolsSlotProps } from '../assessments/AssessmentPage';
import { useAssessment } from '../assessments/queries';
import { InsightsButton, type InsightsReport } from '../insights/InsightsDialog';
import { PrintedInsights } from '../insights/PrintedInsights';
import { PaperPanel } from '../marking/PaperPanel';
import { ClassPrintMenu, type InsightsPrintRequest, PaperPrintActions, PrintPanel } from '../print';
import { MarkedResults } from '../review/MarkedResults';
import { PrintSheet } from '../review/overlay/PrintSheet';
import type { MarkedResultsProps } from '../marking/ResultsSide';
import { useMemo, useState } from 'react';
import { AccountButton } from './account';
import { AutoView } from './autoView';
import { useSessionView } from './scanSessionHooks';
import { paperCapture } from './paperCapture';
import { PaperPageMarks } from './paperMarks';
import { PanelPrintQueue } from './printQueue';

export const homeLazyRoute = createLazyRoute('/signed-in/')({ component: Home });
export const assessmentLazyRoute = createLazyRoute('/signed-in/assessments/$assessmentId')({ component: AssessmentRoute });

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
    />
  );
}

/** Every print panel draws marks with the review's print sheet and lists its jobs in the print queue. */
const panelParts = { sheet: PrintSheet, queue: <PanelPrintQueue /> };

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

function OpenPaper({ stackId, autoOn, onAuto, ...props }: PaperSlotProps & { stackId: string }) {
  const groupWork = useAssessment(props.row.assessmentId).data?.workMode === 'group';
  const { row, roster, assessmentName, maxScore, totalStyle } = props;
  // The marked results come with the ways to print them.
  const results = useMemo(
    () =>
      function PrintableResults(p: MarkedResultsProps) {
        return (
          <>
            <PaperPrintActions row={row} roster={roster} assessmentName={assessmentName} maxScore={maxScore} totalStyle={totalStyle} {...panelParts} />
            <MarkedResults {...p} />
          </>
        );
      },
    [row, roster, assessmentName, maxScore, totalStyle],
  );
  // A page's own print button opens the panel on that page's marks.
  const [printedPage, setPrintedPage] = useState<number | null>(null);
  const session = useSessionView(stackId)?.session;
  const stackHasContent = session !== undefined && (session.pages.length > 0 || session.sent.length > 0);
  return (
    <>
      <PaperPanel
        {...props}
        onAuto={autoOn || stackHasContent ? onAuto : null}
        groupWork={groupWork}
        markedResults={results}
        pageMarks={PaperPageMarks}
        onPrintPage={setPrintedPage}
        capture={paperCapture}
      />
      {printedPage !== null && (
        <PrintPanel
          request={{ kind: 'paper', document: 'marks', page: printedPage, row, roster, assessmentName, maxScore, totalStyle }}
          {...panelParts}
          onClose={() => setPrintedPage(null)}
        />
      )}
    </>
  );
}
