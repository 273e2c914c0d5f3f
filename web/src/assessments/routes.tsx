/** The assessment screens as routes of the signed-in area. */
import { createLazyRoute } from '@tanstack/react-router';
import { AssessmentBrowser } from './AssessmentBrowser';
import { AssessmentPage } from './AssessmentPage';

export const homeLazyRoute = createLazyRoute('/signed-in/')({ component: AssessmentBrowser });
export const assessmentLazyRoute = createLazyRoute('/signed-in/assessments/$assessmentId')({ component: AssessmentRoute });

function AssessmentRoute() {
  const { assessmentId } = assessmentLazyRoute.useParams();
  return <AssessmentPage key={assessmentId} assessmentId={assessmentId} />;
}
