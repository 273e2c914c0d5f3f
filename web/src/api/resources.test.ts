import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiClient } from './client';
import { BrightfoldApiError } from './errors';
import { type Resources, createResources } from './resources';

// Answers as the demo server sends them (long lists cut short).
const assessment = {
  administeredOn: null,
  categoryKey: 'test',
  categoryName: 'Test',
  classId: 'cls_s6a',
  classes: [{ assessmentId: 'asm_chemistry_s6a', classId: 'cls_s6a', className: 'S6 PCB A' }],
  createdAt: '2026-12-15T00:08:00.417Z',
  expectedPaper: {
    identityRegion: { height: 0.07, width: 0.62, x: 0.08, y: 0.12 },
    pageCount: 6,
    pages: [{ fingerprint: 'v1:5eXl5eXl5eXl5eXl5eXl5' }, { fingerprint: 'v1:+fn5+fn5+fn5+fn5+fn5+' }],
    updatedAt: '2026-12-15T00:08:00.820Z',
  },
  gradingType: 'marks',
  groupId: null,
  id: 'asm_chemistry_s6a',
  markingGuide: null,
  markingNotes: 'Accept answers to 2 significant figures. Half marks for the right method.',
  maxScore: 40.0,
  name: 'Chemistry Mock Exam',
  organizationId: 'sch_lakeside',
  subjectId: 'sub_chemistry',
  subjectName: 'Chemistry',
  termId: 'trm_l2026_1',
  totalStyle: null,
  updatedAt: '2026-12-15T00:08:00.417Z',
  workMode: 'individual',
};

const paper = {
  appliedMarks: 25.5,
  assessmentId: 'asm_physics_s6a',
  createdAt: '2026-12-15T00:08:00.821Z',
  error: null,
  id: 'sub_seed_eric',
  images: [
    {
      id: 'img_sgwmb9pzff0bbndy',
      order: 1,
      url: 'http://127.0.0.1:8787/demo/gradewise-papers/eric-habimana/page_01.jpg',
    },
    {
      id: 'img_q7a4v35pn6jdbyrk',
      order: 2,
      url: 'http://127.0.0.1:8787/demo/gradewise-papers/eric-habimana/page_02.jpg',
    },
  ],
  layout: { groups: {}, total: null, totalSpot: { page: 1, x: 0.86, y: 0.09 } },
  model: 'gradewise-sim-1',
  overall: {
    areasForImprovement: ['Include units in final answers', 'Finish multi-step calculations'],
    overallFeedback: 'A solid paper overall. Show every step of your working to earn the method marks.',
    strengths: ['Clear definitions', 'Neat presentation'],
  },
  questions: [
    {
      aiPointsEarned: null,
      expectedAnswer: 'A complete answer with working and units.',
      feedback: 'Good explanation with a clear example.',
      groupMarker: { page: 1, x: 0.93, y: 0.2 },
      label: '1a',
      marker: { page: 1, x: 0.84, y: 0.2 },
      pointsEarned: 8.0,
      pointsPossible: 8.0,
      questionText: "State Newton's second law of motion.",
      section: 'Section A',
      studentAnswer: 'The answer as written on page 1.',
    },
  ],
  source: 'images',
  status: 'applied',
  studentId: 'stu_eric_habimana',
  totalEarned: 25.5,
  totalPossible: 50.0,
  updatedAt: '2026-12-15T00:08:00.821Z',
};

const draft = {
  appliedMarks: null,
  assessmentId: 'asm_physics_s6a',
  createdAt: '2026-12-15T00:08:00.821Z',
  error: null,
  id: 'sub_seed_divine',
  images: [],
  questions: [],
  source: 'images',
  status: 'draft',
  studentId: 'stu_divine_ingabire',
  totalEarned: null,
  totalPossible: null,
  updatedAt: '2026-12-15T00:08:00.821Z',
};

const group = {
  assessmentId: 'asm_biology_s5',
  createdAt: '2026-12-15T00:08:00.821Z',
  id: 'wg_biology_1',
  members: [
    {
      adjustment: 2.0,
      adjustmentReason: null,
      firstName: 'Bella',
      lastName: 'Irakoze',
      studentId: 'stu_bella_irakoze',
    },
    {
      adjustment: null,
      adjustmentReason: null,
      firstName: 'Cedric',
      lastName: 'Hakizimana',
      studentId: 'stu_cedric_hakizimana',
    },
  ],
  name: 'Group 1',
};

const progress = { assessmentId: 'asm_physics_s6a', failed: 1, grading: 0, marked: 2, total: 10, waiting: 0 };
const read = { studentId: 'stu_aline_uwase', confidence: 0.93, extractedName: 'Aline Uwase', extractedCode: '' };
const kept = {
  id: 'unp_01JKEPT000000000000000000',
  assessmentId: 'asm_chemistry_s6a',
  images: [{ id: 'img_1', url: 'http://127.0.0.1:8787/files/img_1.jpg', order: 0 }],
  readName: null,
  readCode: null,
  suggestedStudentId: null,
  createdAt: '2026-12-15T01:00:00.000Z',
};
const handle = { publicAccessToken: '9YEqiguEDjpstJEshhEM0L_ytJBQl9On', runId: 'run_nzmcnt2h6fp5t3h0' };

const insights = {
  assessment: { maxScore: 50.0, name: 'Physics Paper 1', subjectName: 'Physics' },
  stats: {
    averagePct: 61.5,
    belowCount: 1,
    highestPct: 82,
    lowestPct: 41,
    markedCount: 2,
    medianPct: 61.5,
    notMarked: [{ firstName: 'Divine', lastName: 'Ingabire' }],
    passCount: 1,
    passPct: 50.0,
    questions: [
      {
        attempts: 2,
        averagePct: 75,
        correct: 1,
        key: '1a',
        label: '1a',
        missed: 0,
        partial: 1,
        pointsPossible: 2.0,
        questionText: 'State Newton’s first law.',
        section: 'Section A',
      },
    ],
    rosterSize: 3,
    sections: [{ averagePct: 75, name: 'Section A', questionKeys: ['1a'] }],
    students: [
      {
        earned: 20.5,
        firstName: 'Samuel',
        lastName: 'Bizimana',
        pct: 41,
        possible: 50.0,
        questions: [{ earned: 1.0, key: '1a', possible: 2.0 }],
        studentId: 'stu_samuel',
        submissionId: 'sub_seed_samuel',
      },
    ],
  },
  analysis: {
    error: null,
    generatedAt: '2026-12-15T01:00:00.000Z',
    result: {
      nextSteps: ['Practise stating units in every answer.'],
      questions: [
        {
          commonMistake: 'Working stopped before the final answer.',
          key: '1a',
          studentIds: ['stu_samuel'],
          topic: 'Question 1a',
        },
      ],
      strengths: [],
      students: [
        {
          action: 'Go through one worked example together.',
          gaps: 'Multi-step calculations',
          group: 'careless',
          studentId: 'stu_samuel',
        },
      ],
      themes: [
        {
          example: 'v = u + at',
          explanation: 'Stops early.',
          questionKeys: ['1a'],
          recommendation: 'Box the answer.',
          studentIds: ['stu_samuel'],
          title: 'Finishing answers',
        },
      ],
    },
    stale: false,
    status: 'ready',
  },
};
const noInsights = {
  assessment: { maxScore: null, name: 'Chemistry Mock Exam', subjectName: 'Chemistry' },
  stats: { ...insights.stats, markedCount: 0, passCount: 0, belowCount: 0, students: [], questions: [], sections: [] },
  analysis: null,
};

const without = <T extends object>(value: T, key: keyof T): Partial<T> => {
  const copy = { ...value };
  delete copy[key];
  return copy;
};

type Operation = (api: Resources) => Promise<unknown>;

const op = {
  list: (api) => api.assessments.list({ limit: 30 }),
  get: (api) => api.assessments.get('asm_chemistry_s6a'),
  create: (api) =>
    api.assessments.create({
      id: 'asm_x',
      classId: 'cls_s6a',
      subjectId: 's',
      termId: 't',
      name: 'n',
      maxScore: 40,
      workMode: 'individual',
    }),
  createForClasses: (api) =>
    api.assessments.createForClasses({
      ids: ['asm_x', 'asm_y'],
      classIds: ['cls_s6a', 'cls_s6b'],
      groupId: 'asg_x',
      subjectId: 's',
      termId: 't',
      name: 'n',
      maxScore: 40,
      workMode: 'individual',
    }),
  update: (api) => api.assessments.update('asm_chemistry_s6a', { markingNotes: null }),
  addClasses: (api) => api.assessments.addClasses('asm_chemistry_s6a', ['cls_s6b']),
  progress: (api) => api.assessments.progress(['asm_physics_s6a']),
  groups: (api) => api.assessments.workGroups.list('asm_biology_s5'),
  createGroup: (api) => api.assessments.workGroups.create('asm_biology_s5', []),
  updateGroup: (api) => api.assessments.workGroups.update('asm_biology_s5', 'wg_biology_1', { name: 'Group 1' }),
  autoSplit: (api) => api.assessments.workGroups.autoSplit('asm_biology_s5', { size: 4, order: 'random' }),
  papers: (api) => api.gradewise.list({ assessmentId: 'asm_physics_s6a' }),
  newPaper: (api) =>
    api.gradewise.create({ assessmentId: 'asm_physics_s6a', studentId: 'stu', images: [{ url: 'u' }], draft: true }),
  startBatch: (api) => api.gradewise.startBatch(['sub_seed_divine']),
  realtime: (api) => api.gradewise.realtime('sub_seed_divine'),
  revise: (api) => api.gradewise.revise('sub_seed_eric', { questions: [{ index: 0, label: '1a', pointsEarned: 1 }] }),
  reposition: (api) => api.gradewise.reposition('sub_seed_eric', 1),
  identify: (api) => api.gradewise.identify({ assessmentId: 'asm_chemistry_s6a', image: { url: 'u' } }),
  keep: (api) =>
    api.gradewise.keepUnassigned({
      assessmentId: 'asm_chemistry_s6a',
      images: [{ url: 'u' }],
      readName: null,
      readCode: null,
      suggestedStudentId: null,
    }),
  unassigned: (api) => api.gradewise.unassigned('asm_chemistry_s6a'),
  assign: (api) => api.gradewise.assignUnassigned('unp_1', { studentId: 'stu_patrick_niyonzima', unmarkedOnly: true }),
  locate: (api) => api.gradewise.locateUnassigned('unp_1'),
  insights: (api) => api.gradewise.insights('asm_physics_s6a'),
  generateInsights: (api) => api.gradewise.generateInsights('asm_physics_s6a'),
} satisfies Record<string, Operation>;

function answering(body: unknown, init: ResponseInit = {}) {
  const text = typeof body === 'string' ? body : JSON.stringify(body);
  const fetch = async () =>
    new Response(text, {
      status: 200,
      headers: { 'content-type': 'application/json', 'x-request-id': 'req_1' },
      ...init,
    });
  return createResources(new ApiClient({ baseUrl: 'http://127.0.0.1:8787', fetch }));
}

let logged: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  logged = vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

describe('answers the screens rely on', () => {
  it.each<[string, Operation, unknown, unknown]>([
    [
      'a page of assessments',
      op.list,
      { data: [assessment], meta: { hasMore: true, offset: 0, total: 4 } },
      { data: [assessment], meta: { hasMore: true, offset: 0, total: 4 } },
    ],
    ['one assessment, bare', op.get, assessment, assessment],
    ['one assessment, wrapped in data', op.get, { data: assessment }, assessment],
    ['a created assessment', op.create, assessment, assessment],
    [
      'the copies made for several classes',
      op.createForClasses,
      [assessment, { ...assessment, id: 'asm_y', classId: 'cls_s6b' }],
      [assessment, { ...assessment, id: 'asm_y', classId: 'cls_s6b' }],
    ],
    ['an updated assessment', op.update, assessment, assessment],
    ['an assessment set for more classes', op.addClasses, assessment, assessment],
    ['progress records', op.progress, [progress], [progress]],
    ['no progress records', op.progress, [], []],
    ['work groups', op.groups, [group], [group]],
    ['a new, empty group', op.createGroup, { ...group, members: [] }, { ...group, members: [] }],
    ['a renamed group', op.updateGroup, group, group],
    ['the groups a split made', op.autoSplit, [group], [group]],
    ['papers as a plain array', op.papers, [paper, draft], [paper, draft]],
    [
      'papers in a paged envelope',
      op.papers,
      { data: [paper], meta: { total: 1, offset: 0, hasMore: false } },
      [paper],
    ],
    ['a new draft paper', op.newPaper, { submission: draft }, { submission: draft }],
    ['the papers a batch started', op.startBatch, { items: [draft] }, { items: [draft] }],
    ['a realtime handle', op.realtime, handle, handle],
    ['a revised paper with its marks and layout', op.revise, paper, paper],
    ['a paper whose marks were placed again', op.reposition, paper, paper],
    ['no realtime handle yet', op.realtime, {}, {}],
    ['a read name', op.identify, read, read],
    [
      'a group cover',
      op.identify,
      { ...read, studentId: null, proposedMembers: ['stu_a', 'stu_b'] },
      { ...read, studentId: null, proposedMembers: ['stu_a', 'stu_b'] },
    ],
    ['a kept paper', op.keep, kept, kept],
    [
      'the unassigned papers of a copy',
      op.unassigned,
      [kept, { ...kept, id: 'unp_2', readName: 'Patrick N', suggestedStudentId: 'stu_patrick_niyonzima' }],
      [kept, { ...kept, id: 'unp_2', readName: 'Patrick N', suggestedStudentId: 'stu_patrick_niyonzima' }],
    ],
    ['no unassigned papers', op.unassigned, [], []],
    ['the paper an unassigned one was added to', op.assign, draft, draft],
    ['class insights with a finished analysis', op.insights, insights, insights],
    ['class insights with nothing marked and no analysis', op.insights, noInsights, noInsights],
    [
      'the insights of an analysis just asked for',
      op.generateInsights,
      { ...insights, analysis: { ...insights.analysis, status: 'generating' } },
      { ...insights, analysis: { ...insights.analysis, status: 'generating' } },
    ],
  ])('accepts %s from the demo server, keeping every field it sent', async (_name, call, body, expected) => {
    await expect(call(answering(body))).resolves.toEqual(expected);
    expect(logged).not.toHaveBeenCalled();
  });

  it.each<[string, Operation, unknown, unknown]>([
    [
      'an assessment with no maximum score, a total style and a guide',
      op.get,
      {
        ...assessment,
        maxScore: null,
        totalStyle: { look: 'box', at: { page: 1, x: 0.5, y: 0.1 } },
        markingGuide: { url: 'u', fileName: 'g.pdf', contentType: 'application/pdf', size: 10 },
      },
      {
        ...assessment,
        maxScore: null,
        totalStyle: { look: 'box', at: { page: 1, x: 0.5, y: 0.1 } },
        markingGuide: { url: 'u', fileName: 'g.pdf', contentType: 'application/pdf', size: 10 },
      },
    ],
    [
      'an assessment with only the fields the client must have',
      op.get,
      { id: 'asm_a', classId: 'cls_a', name: 'A' },
      { id: 'asm_a', classId: 'cls_a', name: 'A' },
    ],
    [
      'a progress record leaving out counts it has none of',
      op.progress,
      [{ assessmentId: 'asm_a', total: 3 }],
      [{ assessmentId: 'asm_a', total: 3, marked: 0, grading: 0, waiting: 0, failed: 0 }],
    ],
    [
      'a group member without names',
      op.groups,
      [{ id: 'wg', name: 'G', members: [{ studentId: 's', firstName: null }] }],
      [{ id: 'wg', name: 'G', members: [{ studentId: 's', firstName: null }] }],
    ],
    ['a group without a member list', op.createGroup, { id: 'wg', name: 'G' }, { id: 'wg', name: 'G', members: [] }],
    [
      'a paper with only its state',
      op.papers,
      [{ id: 'p', assessmentId: 'a', status: 'waiting', updatedAt: 't' }],
      [{ id: 'p', assessmentId: 'a', status: 'waiting', updatedAt: 't' }],
    ],
    [
      'a handle with null fields',
      op.realtime,
      { runId: null, publicAccessToken: null },
      { runId: null, publicAccessToken: null },
    ],
    [
      'a kept paper with only its id, copy and date',
      op.unassigned,
      [{ id: 'unp_1', assessmentId: 'a', createdAt: 't' }],
      [
        {
          id: 'unp_1',
          assessmentId: 'a',
          createdAt: 't',
          images: [],
          readName: null,
          readCode: null,
          suggestedStudentId: null,
        },
      ],
    ],
    ['a look-up that found a pupil', op.locate, { studentId: 'stu_patrick_niyonzima' }, 'stu_patrick_niyonzima'],
    ['a look-up that found nobody', op.locate, { studentId: null }, null],
    ['a look-up answered with an empty body', op.locate, '', null],
    [
      'a name that could not be read',
      op.identify,
      { studentId: null, confidence: 0, extractedName: null, extractedCode: null },
      { studentId: null, confidence: 0, extractedName: '', extractedCode: '' },
    ],
    [
      'insights leaving out the lists they have nothing in',
      op.insights,
      { ...noInsights, stats: without(without(noInsights.stats, 'students'), 'notMarked') },
      { ...noInsights, stats: { ...noInsights.stats, notMarked: [] } },
    ],
    [
      'an analysis placing a pupil in a group this client does not know',
      op.insights,
      {
        ...insights,
        analysis: {
          ...insights.analysis,
          result: { ...insights.analysis.result, students: [{ studentId: 'stu_samuel', group: 'gifted' }] },
        },
      },
      {
        ...insights,
        analysis: {
          ...insights.analysis,
          result: { ...insights.analysis.result, students: [{ studentId: 'stu_samuel', group: null }] },
        },
      },
    ],
  ])('tolerates %s', async (_name, call, body, expected) => {
    await expect(call(answering(body))).resolves.toEqual(expected);
  });
});

describe('a malformed answer', () => {
  const invalid = {
    status: 200,
    type: 'internal',
    code: 'invalid_response',
    message: 'Something went wrong on our side. Please try again in a moment.',
  };

  it.each<[string, Operation, unknown]>([
    ['an assessment without its id', op.get, without(assessment, 'id')],
    ['a maximum score sent as text', op.get, { ...assessment, maxScore: '40' }],
    ['an unknown work mode', op.update, { ...assessment, workMode: 'pairs' }],
    ['an expected paper without its page count', op.get, { ...assessment, expectedPaper: { pages: [] } }],
    ['a page of assessments without meta', op.list, { data: [assessment] }],
    ['a page whose data is not a list', op.list, { data: assessment, meta: { total: 1 } }],
    ['one assessment where the copies were expected', op.createForClasses, assessment],
    ['no answer where the created assessment was expected', op.create, ''],
    ['a member without a student id', op.groups, [{ ...group, members: [without(group.members[0]!, 'studentId')] }]],
    ['an adjustment sent as text', op.groups, [{ ...group, members: [{ ...group.members[0], adjustment: '+2' }] }]],
    ['a group without its name', op.createGroup, without(group, 'name')],
    ['one group where the split groups were expected', op.autoSplit, group],
    ['an object where the papers were expected', op.papers, {}],
    ['a created paper not under "submission"', op.newPaper, draft],
    ['a batch answer without its items', op.startBatch, { started: 1 }],
    ['a run id that is not text', op.realtime, { runId: 42 }],
    [
      'a revised paper whose mark has no page',
      op.revise,
      { ...paper, questions: [{ ...paper.questions[0], marker: { x: 0.5, y: 0.5 } }] },
    ],
    [
      'a moved group total that is not a spot',
      op.revise,
      { ...paper, layout: { ...paper.layout, groups: { '#1': 'here' } } },
    ],
    ['no paper where the re-placed one was expected', op.reposition, ''],
    ['a confidence sent as text', op.identify, { ...read, confidence: '0.9' }],
    ['proposed members that are not a list', op.identify, { ...read, proposedMembers: 'stu_a' }],
    ['a kept paper without its id', op.keep, without(kept, 'id')],
    ['one paper where the list was expected', op.unassigned, kept],
    ['an added-to paper without its state', op.assign, without(draft, 'status')],
    ['a found pupil that is not text', op.locate, { studentId: 42 }],
    ['insights without their figures', op.insights, without(insights, 'stats')],
    [
      "a pupil's percentage sent as text",
      op.insights,
      { ...insights, stats: { ...insights.stats, students: [{ ...insights.stats.students[0], pct: '41' }] } },
    ],
    [
      'an analysis without its status',
      op.generateInsights,
      { ...insights, analysis: without(insights.analysis, 'status') },
    ],
  ])('%s is the one invalid-response error', async (_name, call, body) => {
    const error = await call(answering(body)).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(BrightfoldApiError);
    expect(error).toMatchObject(invalid);
    expect(logged).toHaveBeenCalledWith('[gradewise] unexpected server answer', expect.anything());
  });

  it('that is not JSON at all is the same error, with the answer it came in', async () => {
    const error = (await op.get(answering('<html>proxy error</html>')).catch((e: unknown) => e)) as BrightfoldApiError;
    expect(error).toMatchObject({ ...invalid, requestId: 'req_1' });
    expect(error.response?.status).toBe(200);
  });
});

describe('one odd record in a list', () => {
  const odd = {
    data: [assessment, without(assessment, 'name'), { ...assessment, id: 'asm_b' }],
    meta: { total: 3, offset: 0, hasMore: false },
  };
  it.each<[string, Operation, unknown, unknown]>([
    [
      'an assessment without its name among others',
      op.list,
      odd,
      { data: [assessment, { ...assessment, id: 'asm_b' }], meta: odd.meta },
    ],
    ['a paper in an unknown state', op.papers, [{ ...paper, status: 'exploded' }, draft], [draft]],
    [
      'a paper in an unknown state, in a paged envelope',
      op.papers,
      { data: [draft, { ...paper, status: 'exploded' }], meta: { total: 2 } },
      [draft],
    ],
    ['a paper without its id', op.papers, [paper, without(draft, 'id')], [paper]],
    ['a page image without its order', op.papers, [{ ...paper, images: [{ id: 'i', url: 'u' }] }, draft], [draft]],
    [
      'a question without its label',
      op.papers,
      [draft, { ...paper, questions: [without(paper.questions[0]!, 'label')] }],
      [draft],
    ],
    ['a mark sent as text', op.papers, [{ ...paper, totalEarned: '25.5' }, draft], [draft]],
    [
      'a progress count sent as text',
      op.progress,
      [
        { ...progress, marked: '2' },
        { ...progress, assessmentId: 'asm_b' },
      ],
      [{ ...progress, assessmentId: 'asm_b' }],
    ],
    ['progress without its assessment id', op.progress, [without(progress, 'assessmentId'), progress], [progress]],
    [
      'a listed paper without the date it was kept',
      op.unassigned,
      [without(kept, 'createdAt'), { ...kept, id: 'unp_2' }],
      [{ ...kept, id: 'unp_2' }],
    ],
    ['a listed page without its address', op.unassigned, [{ ...kept, images: [{ id: 'i', order: 0 }] }], []],
  ])('%s: the rest of the list shows', async (_name, call, body, expected) => {
    await expect(call(answering(body))).resolves.toEqual(expected);
    expect(logged).toHaveBeenCalledWith(
      '[gradewise] unexpected server answer: a record left out of a list',
      expect.anything(),
    );
  });
});

describe("an expected paper's page fingerprints", () => {
  const withPages = (pages: unknown[]) => ({
    ...assessment,
    expectedPaper: { pageCount: pages.length, updatedAt: 't', pages },
  });
  const readable = { fingerprint: 'v1:AAAA' };
  it.each<[string, unknown[], unknown[]]>([
    ['a page the server has no print of', [{ fingerprint: null }, readable], [{ fingerprint: null }, readable]],
    ['a page without a fingerprint', [{}, readable], [{ fingerprint: null }, readable]],
    ['a fingerprint that is not text', [{ fingerprint: 42 }, readable], [{ fingerprint: null }, readable]],
    ['a page that is not a record', [null, readable], [{ fingerprint: null }, readable]],
  ])('%s reads as no fingerprint, in one record and in a list', async (_name, pages, expected) => {
    const sent = withPages(pages);
    const read = { ...sent, expectedPaper: { ...sent.expectedPaper, pages: expected } };
    await expect(op.get(answering(sent))).resolves.toEqual(read);
    await expect(op.update(answering(sent))).resolves.toEqual(read);
    await expect(op.list(answering({ data: [sent], meta: { total: 1 } }))).resolves.toEqual({
      data: [read],
      meta: { total: 1 },
    });
    expect(logged).not.toHaveBeenCalled();
  });
});

describe('answers no screen reads', () => {
  it.each<[string, Operation]>([
    ['delete an assessment', (api) => api.assessments.delete('asm_a')],
    ['remove a group', (api) => api.assessments.workGroups.remove('asm_a', 'wg')],
    [
      'adjust a member',
      (api) => api.assessments.workGroups.adjust('asm_a', 'wg', 's', { adjustment: 2, reason: null }),
    ],
    ['add pages', (api) => api.gradewise.images('p', [{ url: 'u' }])],
    ['start', (api) => api.gradewise.start('p')],
    ['stop', (api) => api.gradewise.cancel('p')],
    ['re-mark', (api) => api.gradewise.remark('p')],
    ['apply', (api) => api.gradewise.apply('p', { comment: 'Well done' })],
    ['remove pages', (api) => api.gradewise.removeImages('p', ['img_1'])],
    ['remove a paper', (api) => api.gradewise.remove('p')],
  ])('%s resolves with nothing, whatever JSON the server sends back', async (_name, call) => {
    for (const body of [{ submission: { id: 'p' } }, [], ''])
      await expect(call(answering(body))).resolves.toBeUndefined();
  });
});
