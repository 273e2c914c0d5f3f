/**
 * The assessment screens as routes of the signed-in area, composed here: the account menu
 * beside the list, the marking panel with its review of marked results for an open pupil,
 * the class insights among the pupil list's tools, and the assessment's unassigned papers.
 */
import { createLazyRoute } from '@tanstack/react-router';
import { AssessmentBrowser } from '../assessments/AssessmentBrowser';
import { AssessmentPage, type PaperSlotProps, type UnassignedSlotProps } from '../assessments/AssessmentPage';
import { useAssessment } from '../assessments/queries';
import { InsightsButton } from '../insights/InsightsDialog';
import { PaperPanel } from '../marking/PaperPanel';
import { MarkedResults } from '../review/MarkedResults';
import { UnassignedPapers } from '../unassigned/UnassignedPapers';
import { AccountButton } from './account';
import { paperCapture } from './paperCapture';
import { PaperPageMarks } from './paperMarks';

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
      tools={(props) => <InsightsButton {...props} />}
    />
  );
}

function OpenPaper(props: PaperSlotProps) {
  const groupWork = useAssessment(props.row.assessmentId).data?.workMode === 'group';
  return <PaperPanel {...props} groupWork={groupWork} markedResults={MarkedResults} pageMarks={PaperPageMarks} capture={paperCapture} />;
}
