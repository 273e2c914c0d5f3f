/**
 * The assessment screens as routes of the signed-in area, composed here: the account menu
 * beside the list, and the marking panel with its review of marked results for an open pupil.
 */
import { createLazyRoute } from '@tanstack/react-router';
import { AssessmentBrowser } from '../assessments/AssessmentBrowser';
import { AssessmentPage, type PaperSlotProps } from '../assessments/AssessmentPage';
import { useAssessment } from '../assessments/queries';
import { PaperPanel } from '../marking/PaperPanel';
import { MarkedResults } from '../review/MarkedResults';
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
  return <AssessmentPage key={assessmentId} assessmentId={assessmentId} account={<AccountButton />} paper={(props) => <OpenPaper {...props} />} />;
}

function OpenPaper(props: PaperSlotProps) {
  const groupWork = useAssessment(props.row.assessmentId).data?.workMode === 'group';
  return <PaperPanel {...props} groupWork={groupWork} markedResults={MarkedResults} pageMarks={PaperPageMarks} capture={paperCapture} />;
}
