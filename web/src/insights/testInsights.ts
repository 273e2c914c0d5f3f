/** Small class insights for the tests: each case states only what it is about. */
import {
  type AnalysisResult,
  type InsightStudent,
  type Insights,
  analysisResultSchema,
  insightsSchema,
} from '../api/types';

export const student = (first: string, pct: number, questions: [string, number, number][] = []): InsightStudent => ({
  studentId: `stu_${first}`,
  submissionId: `sub_${first}`,
  firstName: first,
  lastName: 'Test',
  earned: pct / 10,
  possible: 10,
  pct,
  questions: questions.map(([key, earned, possible]) => ({ key, earned, possible })),
});

export function testInsights(
  over: {
    stats?: Record<string, unknown>;
    assessment?: Record<string, unknown>;
    analysis?: Record<string, unknown> | null;
  } = {},
): Insights {
  return insightsSchema.parse({
    assessment: { name: 'Forces', subjectName: 'Physics', maxScore: null, ...over.assessment },
    stats: {
      markedCount: 0,
      rosterSize: 0,
      passPct: 50,
      passCount: 0,
      belowCount: 0,
      averagePct: 0,
      medianPct: 0,
      highestPct: 0,
      lowestPct: 0,
      ...over.stats,
    },
    analysis: over.analysis ?? null,
  });
}

export const testResult = (over: Partial<Record<keyof AnalysisResult, unknown>> = {}): AnalysisResult =>
  analysisResultSchema.parse({ questions: [], themes: [], strengths: [], nextSteps: [], students: [], ...over });

/** Two of three pupils marked on one question, one of them below the pass mark. */
export const twoMarkedStats = {
  markedCount: 2,
  rosterSize: 3,
  passCount: 1,
  belowCount: 1,
  averagePct: 57.5,
  medianPct: 57.5,
  highestPct: 75,
  lowestPct: 40,
  notMarked: [{ firstName: 'Cleo', lastName: 'Test' }],
  students: [student('Ann', 40, [['q1', 0, 2]]), student('Ben', 75, [['q1', 2, 2]])],
  questions: [
    {
      key: 'q1',
      label: '1',
      questionText: 'Define force.',
      section: null,
      averagePct: 50,
      correct: 1,
      partial: 0,
      missed: 1,
      attempts: 2,
      pointsPossible: 2,
    },
  ],
};
