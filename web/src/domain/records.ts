/**
 * The server's records as the client reads them, and the answer shapes the
 * screens rely on. Only the fields the client reads are checked; anything
 * else the server sends passes through untouched. The compact zod build keeps
 * these checks out of the way of the first screen. One module for all of
 * them, past the usual length: the records nest in one another (a paper's
 * questions, an assessment's classes, the insights' sections) and share their
 * small checks.
 */
import { z } from 'zod/mini';

const str = z.string();
const optStr = z.nullish(z.string());

/**
 * A list of records each checked on its own: a record the client cannot read
 * is left out (and logged) so that one odd record never hides the rest.
 */
export const listOf = <T extends z.ZodMiniType>(item: T) =>
  z.pipe(
    z.array(z.unknown()),
    z.transform((records): z.output<T>[] =>
      records.flatMap((record) => {
        const parsed = item.safeParse(record);
        if (parsed.success) return [parsed.data as z.output<T>];
        console.error('[gradewise] unexpected server answer: a record left out of a list', parsed.error);
        return [];
      }),
    ),
  );

export const pagedSchema = <T extends z.ZodMiniType>(item: T) =>
  z.looseObject({
    data: listOf(item),
    meta: z.looseObject({ total: z.number(), offset: z.optional(z.number()), hasMore: z.optional(z.boolean()) }),
  });
export interface Paged<T> {
  data: T[];
  meta: { total: number; offset?: number | undefined; hasMore?: boolean | undefined };
}

export const schoolSchema = z.looseObject({ id: str, name: str, role: str });
export type School = z.infer<typeof schoolSchema>;

export const meSchema = z.looseObject({ schools: z._default(listOf(schoolSchema), []) });
export type Me = z.infer<typeof meSchema>;

export const myAssignmentsSchema = z.looseObject({
  scoped: z.optional(z.boolean()),
  classes: z._default(z.array(z.looseObject({ classId: str, subjectIds: z.array(str) })), []),
});
export type MyAssignments = z.infer<typeof myAssignmentsSchema>;

export const academicYearSchema = z.looseObject({
  id: str,
  name: str,
  isCurrent: z.optional(z.boolean()),
  startDate: optStr,
  endDate: optStr,
});
export type AcademicYear = z.infer<typeof academicYearSchema>;

export const academicTermSchema = z.looseObject({ id: str, name: str, startDate: optStr, endDate: optStr });
export type AcademicTerm = z.infer<typeof academicTermSchema>;

export const programSchema = z.looseObject({
  id: str,
  name: str,
  blueprint: z.optional(
    z.looseObject({
      levels: z._default(z.array(z.looseObject({ id: str, name: str })), []),
      subjects: z._default(z.array(z.looseObject({ id: str, name: str, levelIds: z._default(z.array(str), []) })), []),
      gradingScheme: z.optional(
        z.looseObject({
          type: str,
          categories: z._default(z.array(z.looseObject({ key: str, name: str })), []),
        }),
      ),
    }),
  ),
});
export type Program = z.infer<typeof programSchema>;

export const classSchema = z.looseObject({ id: str, name: str, programId: optStr, levelId: optStr });
export type SchoolClass = z.infer<typeof classSchema>;

const optNum = z.nullish(z.number());
const pointSchema = z.looseObject({ page: z.number(), x: z.number(), y: z.number() });

/** How the total is stamped on the papers of an assessment; every field has a default, so any may be missing. */
export const totalStyleSchema = z.looseObject({
  look: z.optional(str),
  shows: z.optional(str),
  color: z.optional(str),
  size: z.optional(str),
  at: z.nullish(pointSchema),
});
export type TotalStyle = z.infer<typeof totalStyleSchema>;

const workModeSchema = z.enum(['individual', 'group']);

export const assessmentSchema = z.looseObject({
  id: str,
  organizationId: optStr,
  classId: str,
  subjectId: optStr,
  subjectName: optStr,
  termId: optStr,
  name: str,
  categoryKey: optStr,
  categoryName: optStr,
  maxScore: optNum,
  gradingType: optStr,
  administeredOn: optStr,
  markingGuide: z.nullish(z.looseObject({ url: str, fileName: str, contentType: str, size: z.optional(z.number()) })),
  markingNotes: optStr,
  expectedPaper: z.nullish(
    z.looseObject({
      pageCount: z.number(),
      updatedAt: z.optional(str),
      // A page the server has no print of, or whose print this client cannot read, has no fingerprint.
      pages: z.optional(
        z.array(z.catch(z.looseObject({ fingerprint: z.catch(z.nullable(str), null) }), { fingerprint: null })),
      ),
      identityRegion: z.optional(z.unknown()),
    }),
  ),
  totalStyle: z.nullish(totalStyleSchema),
  workMode: z.optional(workModeSchema),
  groupId: optStr,
  classes: z.optional(z.array(z.looseObject({ assessmentId: str, classId: str, className: str }))),
  createdAt: z.optional(str),
  updatedAt: z.optional(str),
});
export type Assessment = z.infer<typeof assessmentSchema>;

export interface AssessmentFieldsIn {
  subjectId: string;
  termId: string;
  name: string;
  maxScore: number;
  workMode: 'individual' | 'group';
  categoryKey?: string;
  administeredOn?: string;
  markingGuide?: { data: string; contentType: string; fileName: string };
  markingNotes?: string;
  expectedPaper?: { pageCount: number };
}

export interface AssessmentChanges {
  name?: string;
  maxScore?: number;
  subjectId?: string;
  termId?: string;
  classIds?: string[];
  categoryKey?: string | null;
  administeredOn?: string | null;
  markingGuide?: { data: string; contentType: string; fileName: string } | null;
  markingNotes?: string | null;
  expectedPaper?: { pageCount: number } | null;
  workMode?: 'individual' | 'group';
  totalStyle?: TotalStyle;
}

/** Counts of pupils; a count the server leaves out is none. */
export const progressSchema = z.looseObject({
  assessmentId: str,
  total: z._default(z.number(), 0),
  marked: z._default(z.number(), 0),
  grading: z._default(z.number(), 0),
  waiting: z._default(z.number(), 0),
  failed: z._default(z.number(), 0),
});
export type AssessmentProgress = z.infer<typeof progressSchema>;

export const scoresSchema = z.looseObject({
  assessment: z.looseObject({ id: str, name: str, maxScore: z.nullish(z.number()) }),
  entries: z._default(
    z.array(
      z.looseObject({
        studentId: str,
        firstName: optStr,
        lastName: optStr,
        marks: z.optional(z.nullable(z.number())),
        comment: optStr,
      }),
    ),
    [],
  ),
});
export type AssessmentScores = z.infer<typeof scoresSchema>;

export const workGroupSchema = z.looseObject({
  id: str,
  name: str,
  members: z._default(
    z.array(
      z.looseObject({
        studentId: str,
        firstName: optStr,
        lastName: optStr,
        adjustment: optNum,
        adjustmentReason: optStr,
      }),
    ),
    [],
  ),
});
export type WorkGroup = z.infer<typeof workGroupSchema>;

export const submissionStatusSchema = z.enum([
  'draft',
  'waiting',
  'grading',
  'graded',
  'applied',
  'failed',
  'cancelled',
]);
export type SubmissionStatus = z.infer<typeof submissionStatusSchema>;

/** One marked question of a paper. */
export const questionSchema = z.looseObject({
  label: str,
  section: optStr,
  questionText: optStr,
  studentAnswer: optStr,
  expectedAnswer: optStr,
  pointsEarned: optNum,
  pointsPossible: optNum,
  /** The AI's own mark, kept aside once the teacher changed it. */
  aiPointsEarned: optNum,
  feedback: optStr,
  /** Where the question's mark sits on the pages; null when the teacher hid it. */
  marker: z.nullish(z.looseObject({ page: z.number(), x: z.number(), y: z.number(), scale: optNum })),
  /** The AI's spot for the total of the numbered group the question is part of. */
  groupMarker: z.nullish(pointSchema),
});
export type QuestionRecord = z.infer<typeof questionSchema>;

export const overallSchema = z.looseObject({
  overallFeedback: optStr,
  strengths: z.nullish(z.array(str)),
  areasForImprovement: z.nullish(z.array(str)),
});
export type OverallRecord = z.infer<typeof overallSchema>;

export const submissionSchema = z.looseObject({
  id: str,
  assessmentId: str,
  studentId: optStr,
  workGroupId: optStr,
  status: submissionStatusSchema,
  source: optStr,
  images: z.optional(z.array(z.looseObject({ id: str, url: str, order: z.number() }))),
  questions: z.optional(z.array(questionSchema)),
  totalEarned: optNum,
  totalPossible: optNum,
  appliedMarks: optNum,
  overall: z.nullish(overallSchema),
  /** Where the totals sit on the pages; `groups` holds moved group totals by group key. */
  layout: z.nullish(
    z.looseObject({
      total: z.nullish(pointSchema),
      totalSpot: z.nullish(pointSchema),
      groups: z.nullish(z.record(z.string(), pointSchema)),
      totalStyle: z.nullish(totalStyleSchema),
    }),
  ),
  error: optStr,
  model: optStr,
  createdAt: z.optional(str),
  updatedAt: str,
});
export type Submission = z.infer<typeof submissionSchema>;

/** `gradewise.create` answers with the new paper. */
export const createdPaperSchema = z.looseObject({ submission: submissionSchema });

/** `gradewise.startBatch` answers with the papers it started; only their number is read. */
export const startedSchema = z.looseObject({ items: z.array(z.unknown()) });

/** Text the server may leave out or send as null, read as empty text. */
const textOrEmpty = z.pipe(
  z.nullish(z.string()),
  z.transform((v) => v ?? ''),
);

/** `gradewise.identify`: whose name a page reads as. */
export const identifiedSchema = z.looseObject({
  studentId: z._default(z.nullable(z.string()), null),
  confidence: z._default(z.number(), 0),
  extractedName: textOrEmpty,
  extractedCode: textOrEmpty,
  proposedMembers: z.optional(z.array(z.string())),
});
export type Identified = z.infer<typeof identifiedSchema>;

/**
 * A paper kept without a pupil, as the list and a keep answer it. The read
 * name, code and guess are absent or null when nothing was read.
 */
export const unassignedPaperSchema = z.looseObject({
  id: str,
  assessmentId: str,
  images: z._default(z.array(z.looseObject({ id: str, url: str, order: z.number() })), []),
  readName: z._default(z.nullable(z.string()), null),
  readCode: z._default(z.nullable(z.string()), null),
  suggestedStudentId: z._default(z.nullable(z.string()), null),
  createdAt: str,
});
export type UnassignedPaper = z.infer<typeof unassignedPaperSchema>;

/** `gradewise.locateUnassigned`: the pupil found, or an empty answer when nobody was. */
export const locatedSchema = z.nullish(z.looseObject({ studentId: z.nullish(z.string()) }));

/** Both fields are absent until the marking run exists on the job service. */
export const realtimeHandleSchema = z.looseObject({ runId: optStr, publicAccessToken: optStr });
export type RealtimeHandle = z.infer<typeof realtimeHandleSchema>;

/** A spot on a page of a paper: page from 1, x and y as fractions of the page's width and height. */
export type PageSpot = z.infer<typeof pointSchema>;

/** One question's change; the question is named by its place in the list and its label, both. */
export interface QuestionPatch {
  index: number;
  label: string;
  pointsEarned?: number;
  feedback?: string;
  marker?: (PageSpot & { scale?: number | null }) | null;
}

/** `gradewise.revise`: question changes (the list is always sent, empty when only group totals move), and moved group totals by group key (null puts one back). */
export interface RevisePatch {
  questions: QuestionPatch[];
  groupMarkers?: Record<string, PageSpot | null>;
}

// The class insights of one assessment copy: the figures the server works out
// from the marked papers, and its AI analysis once one was asked for.

const num = z.number();
/** Lists the server may leave out read as empty. */
const list = <T extends z.ZodMiniType>(item: T) => z._default(z.array(item), []);

const insightPupilName = { firstName: optStr, lastName: optStr };

export const insightStudentSchema = z.looseObject({
  studentId: str,
  submissionId: optStr,
  ...insightPupilName,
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
  notMarked: list(z.looseObject(insightPupilName)),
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
  students: list(
    z.looseObject({
      studentId: str,
      group: z.catch(z.nullable(z.enum(helpGroups)), null),
      gaps: optStr,
      action: optStr,
    }),
  ),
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

export type { UploadImage } from '../lib/prepare';

export const sessionSchema = z.nullable(
  z.looseObject({
    user: z.looseObject({ id: str, name: optStr, email: optStr, image: optStr }),
    session: z.unknown(),
  }),
);
export type Session = z.infer<typeof sessionSchema>;
export type SessionUser = NonNullable<Session>['user'];

export const guestRolesSchema = z.nullable(z.looseObject({ roles: z.optional(z.array(str)) }));
