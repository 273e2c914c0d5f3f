/**
 * The marks over a page of an open paper, with the TOTAL's style read from
 * and saved to the paper's assessment copy (the server shares it with the
 * copies of the other classes, and so does the cache at once).
 */
import { useQueryClient } from '@tanstack/react-query';
import { useCallback } from 'react';
import { useAssessment } from '../assessments/queries';
import { updateAssessment } from '../assessments/updateAssessment';
import { useSchools } from '../ops/schools';
import type { PageMarksSlotProps } from '../marking/PagesSide';
import { PageMarks } from '../review/PageMarks';
import type { TotalStyle } from '../review/overlay/totalStyle';

export function PaperPageMarks(props: PageMarksSlotProps) {
  const assessment = useAssessment(props.paper.assessmentId).data;
  const client = useQueryClient();
  const { schoolId } = useSchools();
  const save = useCallback(
    async (totalStyle: TotalStyle) => {
      if (!assessment) return false;
      const otherIds = (assessment.classes ?? []).map((c) => c.assessmentId).filter((id) => id !== assessment.id);
      return (await updateAssessment(client, { schoolId, assessment, changes: { totalStyle }, otherIds })) !== null;
    },
    [assessment, client, schoolId],
  );
  return <PageMarks {...props} totalStyle={assessment?.totalStyle} onTotalStyle={save} />;
}
