/**
 * The assessment screens as routes of the signed-in area, composed here: the account menu
 * beside the list, the marking panel with its review of marked results for an open pupil, and
 * the Auto view over the assessment's scan session.
 */
import { createLazyRoute } from '@tanstack/react-router';
import { AssessmentBrowser } from '../assessments/AssessmentBrowser';
import { AssessmentPage, type PaperSlotProps } from '../assessments/AssessmentPage';
import { useAssessment } from '../assessments/queries';
import { PaperPanel } from '../marking/PaperPanel';
import { MarkedResults } from '../review/MarkedResults';
import { AccountButton } from './account';
import { AutoView } from './autoView';
import { useSessionView } from './scanSessionHooks';
import { paperCapture } from './paperCapture';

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
      auto={(props) => <AutoView {...props} />}
    />
  );
}

function OpenPaper({ stackId, autoOn, onAuto, ...props }: PaperSlotProps & { stackId: string }) {
  const groupWork = useAssessment(props.row.assessmentId).data?.workMode === 'group';
  const session = useSessionView(stackId)?.session;
  const stackHasContent = session !== undefined && (session.pages.length > 0 || session.sent.length > 0);
  return (
    <PaperPanel
      {...props}
      onAuto={autoOn || stackHasContent ? onAuto : null}
      groupWork={groupWork}
      markedResults={MarkedResults}
      capture={paperCapture}
    />
  );
}
