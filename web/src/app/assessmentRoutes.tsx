/**
 * The assessment screens as routes of the signed-in area, composed here: the account menu
 * beside the list, the marking panel with its review of marked results for an open pupil,
 * the class insights among the pupil list's tools with their Export into the print panel, and
 * the assessment's unassigned papers.
 */
import { createLazyRoute } from '@tanstack/react-router';
import { AssessmentBrowser } from '../assessments/AssessmentBrowser';
import { AssessmentPage, type ClassPrintSlotProps, type PaperSlotProps, type ToolsSlotProps, type UnassignedSlotProps } from '../assessments/AssessmentPage';
import { useAssessment } from '../assessments/queries';
import { InsightsButton, type InsightsReport } from '../insights/InsightsDialog';
import { PrintedInsights } from '../insights/PrintedInsights';
import { PaperPanel } from '../marking/PaperPanel';
import { ClassPrintMenu, type InsightsPrintRequest, PaperPrintActions, PrintPanel } from '../print';
import { MarkedResults } from '../review/MarkedResults';
import { UnassignedPapers } from '../unassigned/UnassignedPapers';
import { PrintSheet } from '../review/overlay/PrintSheet';
import type { MarkedResultsProps } from '../marking/ResultsSide';
import { useMemo, useState } from 'react';
import { AccountButton } from './account';
import { paperCapture } from './paperCapture';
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
      paper={(props) => <OpenPaper {...props} />}
      unassigned={(props: UnassignedSlotProps) => <UnassignedPapers {...props} />}
      tools={(props) => <InsightsTools {...props} />}
      classPrint={(props) => <ClassPrint {...props} />}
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

function OpenPaper(props: PaperSlotProps) {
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
  return <PaperPanel {...props} groupWork={groupWork} markedResults={results} capture={paperCapture} />;
}
