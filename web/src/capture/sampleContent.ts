/**
 * The sample content the feeder plays: the demo schools, the demo stack of
 * each demo assessment (by its name) and the five sample papers. The papers
 * themselves are drawn and served by the server under
 * /demo/gradewise-papers/<paper>/page_<kk>.jpg; these lists name them.
 */
import { type FeedStep, demoFeed, sampleFeed } from './feeder';

export const demoSchoolIds: readonly string[] = ['sch_lakeside'];

export const isDemoSchool = (schoolId: string | null | undefined) =>
  schoolId != null && demoSchoolIds.includes(schoolId);

/** Papers of 3 sheets each, in no particular order, as a real stack arrives. */
export const demoStacks: Readonly<Record<string, readonly string[]>> = {
  'Chemistry Mock Exam': [
    'chemistry-mock-eric-habimana',
    'chemistry-mock-unnamed',
    'chemistry-mock-aline-uwase',
    'chemistry-mock-patrick-niyonzima',
    'chemistry-mock-nadia-keza',
    'chemistry-mock-jean-mugisha',
    'chemistry-mock-divine-ingabire',
  ],
  'Biology Field Project': [
    'biology-field-project-group-2',
    'biology-field-project-group-1',
    'biology-field-project-group-3',
  ],
};

/** The sample papers of the Senior 6 PCB physics paper, named by their pupil's name words, sorted. */
export const samplePapers: readonly { name: string; pages: number }[] = [
  { name: 'aline-uwase', pages: 10 },
  { name: 'eric-habimana', pages: 10 },
  { name: 'divine-ingabire', pages: 10 },
  { name: 'jean-mugisha', pages: 10 },
  { name: 'keza-nadia', pages: 11 },
];

export interface FeedContext {
  /** Where the server serves its sample pages from. */
  apiBase: string;
  demoSchool: boolean;
  assessmentName: string;
  /** The pupil (or work group) whose paper is fed; null for a whole stack. */
  pupilName: string | null;
}

/** What the feeder plays here: a demo school's stack (possibly empty) or the sample papers. */
export function feederPlan(ctx: FeedContext): { demo: boolean; steps: FeedStep[] } {
  if (!ctx.demoSchool) return { demo: false, steps: sampleFeed(ctx.apiBase, samplePapers, ctx.pupilName) };
  return { demo: true, steps: demoFeed(ctx.apiBase, demoStacks[ctx.assessmentName] ?? [], ctx.pupilName) };
}

/** Papers the demo scanner holds for this view, for the menu's note. */
export const demoPapersLoaded = (ctx: FeedContext) => feederPlan(ctx).steps.length / 6;
