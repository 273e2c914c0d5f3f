/** The results side of a marked (or applied) paper, read-only. */
import { Stack } from '@mantine/core';
import type { RowGroup } from '../domain/roster';
import { GroupMarks } from './GroupMarks';
import classes from './MarkedResults.module.css';
import { OverallFeedback } from './OverallFeedback';
import { type PaperRecord, memberMarks } from '../domain/paper';
import { reviewAvailable } from '../domain/revise';
import { QuestionList } from './QuestionList';
import { ResultsSummary } from './ResultsSummary';

export function MarkedResults({
  paper,
  maxScore,
  group,
}: {
  paper: PaperRecord;
  maxScore: number | null;
  group: RowGroup | null;
}) {
  const editable = reviewAvailable(paper);
  return (
    <Stack gap="md" aria-label="Results" className={classes.results}>
      <ResultsSummary paper={paper} maxScore={maxScore} editable={editable} />
      {group && <GroupMarks groupName={group.name} members={memberMarks(group, paper, maxScore)} maxScore={maxScore} />}
      <OverallFeedback overall={paper.overall} />
      <QuestionList paper={paper} editable={editable} />
    </Stack>
  );
}
