/**
 * The class insights of one assessment copy as the server sends them. Only
 * the fields the view reads are checked; lists the server may leave out
 * read as empty.
 */
import { z } from 'zod/mini';

const str = z.string();
const optStr = z.nullish(z.string());
const num = z.number();
const list = <T extends z.ZodMiniType>(item: T) => z._default(z.array(item), []);

const pupilName = { firstName: optStr, lastName: optStr };

export const insightStudentSchema = z.looseObject({
  studentId: str,
  submissionId: optStr,
  ...pupilName,
  earned: num,
  possible: num,
  pct: num,
  questions: list(z.looseObject({ key: str, earned: num, possible: num })),
});
export type InsightStudent = z.infer<typeof insightStudentSchema>;

export const insightQuestionSchema = z.looseObject({
  key: str,
  label: str,
  questionText: optStr,
  section: optStr,
  averagePct: num,
  correct: num,
  partial: num,
  missed: num,
  attempts: num,
  pointsPossible: num,
});
export type InsightQuestion = z.infer<typeof insightQuestionSchema>;

export const insightSectionSchema = z.looseObject({ name: str, averagePct: num, questionKeys: list(str) });
export type InsightSection = z.infer<typeof insightSectionSchema>;

export const insightStatsSchema = z.looseObject({
  markedCount: num,
  rosterSize: num,
  passPct: num,
  passCount: num,
  belowCount: num,
  averagePct: num,
  medianPct: num,
  highestPct: num,
  lowestPct: num,
  notMarked: list(z.looseObject(pupilName)),
  students: list(insightStudentSchema),
  questions: list(insightQuestionSchema),
  sections: list(insightSectionSchema),
});
export type InsightStats = z.infer<typeof insightStatsSchema>;

export const helpGroups = ['urgent', 'close', 'careless'] as const;
export type HelpGroup = (typeof helpGroups)[number];

export const analysisResultSchema = z.looseObject({
  questions: list(z.looseObject({ key: str, topic: optStr, commonMistake: optStr, studentIds: list(str) })),
  themes: list(
    z.looseObject({
      title: str,
      studentIds: list(str),
      questionKeys: list(str),
      explanation: optStr,
      example: optStr,
      recommendation: optStr,
    }),
  ),
  strengths: list(z.looseObject({ title: str, questionKeys: list(str), note: optStr })),
  nextSteps: list(str),
  // A group this client does not know leaves the pupil among those the analysis has not placed.
  students: list(z.looseObject({ studentId: str, group: z.catch(z.nullable(z.enum(helpGroups)), null), gaps: optStr, action: optStr })),
});
export type AnalysisResult = z.infer<typeof analysisResultSchema>;

export const analysisSchema = z.looseObject({
  /** `generating`, `waiting`, `failed`, or any other word for a finished analysis. */
  status: str,
  error: optStr,
  generatedAt: optStr,
  stale: z.nullish(z.boolean()),
  result: z.nullish(analysisResultSchema),
});
export type Analysis = z.infer<typeof analysisSchema>;

export const insightsSchema = z.looseObject({
  assessment: z.looseObject({ name: str, subjectName: optStr, maxScore: z.nullish(num) }),
  stats: insightStatsSchema,
  analysis: z.nullish(analysisSchema),
});
export type Insights = z.infer<typeof insightsSchema>;
