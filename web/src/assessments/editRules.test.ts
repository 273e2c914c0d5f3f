import { describe, expect, it } from 'vitest';
import type { Assessment, Program, SchoolClass } from '../api/types';
import {
  type EditValues,
  editPatch,
  editSubjects,
  individualLocked,
  remainingOthers,
  removalNote,
  removedCopies,
  saveLabel,
  sharedNote,
} from './editRules';
import type { CreatableSubject } from './structure';

const physics: Assessment = {
  id: 'asm_a',
  classId: 'cls_a',
  subjectId: 'sub_phy',
  subjectName: 'Physics',
  termId: 'trm_1',
  name: 'Paper 1',
  maxScore: 50,
  categoryKey: 'exam',
  categoryName: 'Exam',
  gradingType: 'marks',
  administeredOn: '2026-03-02',
  markingGuide: { url: 'http://127.0.0.1/g.pdf', fileName: 'guide.pdf', contentType: 'application/pdf', size: 2048 },
  markingNotes: 'Half marks for method.',
  expectedPaper: { pageCount: 4 },
  workMode: 'individual',
  groupId: 'asg_1',
  classes: [
    { assessmentId: 'asm_a', classId: 'cls_a', className: 'S6 A' },
    { assessmentId: 'asm_b', classId: 'cls_b', className: 'S6 B' },
    { assessmentId: 'asm_c', classId: 'cls_c', className: 'S5' },
  ],
};

const unchanged: EditValues = {
  name: 'Paper 1',
  outOf: '50',
  subjectId: 'sub_phy',
  termId: 'trm_1',
  classIds: ['cls_c', 'cls_a', 'cls_b'],
  categoryKey: 'exam',
  date: '2026-03-02',
  workMode: 'individual',
  pages: 4,
  notes: 'Half marks for method.',
  guide: { kind: 'kept' },
};

describe('the patch holds only what changed', () => {
  const file = { data: 'data:application/pdf;base64,AA==', contentType: 'application/pdf', fileName: 'new.pdf' };
  it.each<[string, Partial<EditValues>, object]>([
    ['nothing changed (class order aside)', {}, {}],
    ['a name padded with spaces', { name: '  Paper 1 ' }, {}],
    ['a new name and maximum', { name: ' Paper 2 ', outOf: '60' }, { name: 'Paper 2', maxScore: 60 }],
    ['an unticked class', { classIds: ['cls_a', 'cls_b'] }, { classIds: ['cls_a', 'cls_b'] }],
    [
      'a class swapped for another',
      { classIds: ['cls_a', 'cls_b', 'cls_d'] },
      { classIds: ['cls_a', 'cls_b', 'cls_d'] },
    ],
    ['category set to none', { categoryKey: null }, { categoryKey: null }],
    ['date cleared', { date: '' }, { administeredOn: null }],
    ['instructions emptied', { notes: '   ' }, { markingNotes: null }],
    ['instructions retyped with spaces', { notes: 'Half marks for method. ' }, {}],
    ['pages cleared', { pages: null }, { expectedPaper: null }],
    ['pages changed', { pages: 6 }, { expectedPaper: { pageCount: 6 } }],
    ['guide removed', { guide: { kind: 'removed' } }, { markingGuide: null }],
    ['guide replaced', { guide: { kind: 'new', file } }, { markingGuide: file }],
    ['subject and term', { subjectId: 'sub_chem', termId: 'trm_2' }, { subjectId: 'sub_chem', termId: 'trm_2' }],
    ['group work', { workMode: 'group' }, { workMode: 'group' }],
  ])('%s', (_, change, patch) => {
    expect(editPatch(physics, { ...unchanged, ...change })).toEqual(patch);
  });

  it('leaves the marking fields alone for assessments not marked with marks', () => {
    const descriptors = { ...physics, gradingType: 'descriptors' };
    expect(
      editPatch(descriptors, {
        ...unchanged,
        name: 'X',
        notes: '',
        pages: null,
        workMode: 'group',
        guide: { kind: 'removed' },
      }),
    ).toEqual({ name: 'X' });
  });

  it('counts a single copy without a class list as its own class', () => {
    const alone = { ...physics, classes: [] };
    expect(editPatch(alone, { ...unchanged, classIds: ['cls_a'] })).toEqual({});
  });
});

describe('notes about removed classes', () => {
  it.each([
    [
      ['S6 B'],
      2,
      "S6 B's copy is deleted when you save — with 2 marked students. Their scores leave the gradebook and report cards.",
    ],
    [
      ['S6 B'],
      1,
      "S6 B's copy is deleted when you save — with 1 marked student. Their scores leave the gradebook and report cards.",
    ],
    [['S6 B'], 0, "S6 B's copy is deleted when you save."],
    [
      ['S6 B', 'S5'],
      3,
      "S6 B and S5' copies are deleted when you save — with 3 marked students. Their scores leave the gradebook and report cards.",
    ],
    [['S6 A', 'S6 B', 'S5'], 0, "S6 A, S6 B and S5' copies are deleted when you save."],
    [[], 4, null],
  ])('%j with %i marked', (names, marked, note) => {
    expect(removalNote(names, marked)).toBe(note);
  });

  it('names the copies that go and the others that stay', () => {
    const classIds = ['cls_a', 'cls_c'];
    expect(removedCopies(physics, classIds).map((c) => c.assessmentId)).toEqual(['asm_b']);
    expect(remainingOthers(physics, classIds).map((c) => c.assessmentId)).toEqual(['asm_c']);
    expect(removedCopies(physics, ['cls_b']).map((c) => c.assessmentId)).toEqual(['asm_a', 'asm_c']);
  });

  it.each([
    [[], null],
    [['S6 B'], 'Changes apply to S6 B too, except the date.'],
    [['S6 B', 'S5'], 'Changes apply to S6 B and S5 too, except the date.'],
  ])('other classes %j', (names, note) => {
    expect(sharedNote(names)).toBe(note);
  });
});

describe('the save button', () => {
  it.each([
    [[], false, 'Save'],
    [['S6 B'], false, 'Save and remove S6 B'],
    [['S6 B', 'S5'], false, 'Save and remove 2 classes'],
    [['S6 B'], true, 'Saving…'],
  ])('removing %j (saving: %s)', (names, saving, label) => {
    expect(saveLabel(names, saving)).toBe(label);
  });
});

describe('individual work is locked once a group has a paper', () => {
  it.each([
    ['group', [{ workGroupId: 'wg_1' }], true],
    ['group', [{ workGroupId: null }, {}], false],
    ['group', [], false],
    ['individual', [{ workGroupId: 'wg_1' }], false],
  ] as const)('%s work with papers %j', (mode, papers, locked) => {
    expect(individualLocked(mode, papers)).toBe(locked);
  });
});

describe('subjects offered when editing', () => {
  const classes: SchoolClass[] = [
    { id: 'cls_a', name: 'S6 A', programId: 'prg', levelId: 'lvl_6' },
    { id: 'cls_b', name: 'S6 B', programId: 'prg', levelId: 'lvl_6' },
    { id: 'cls_c', name: 'S5', programId: 'prg', levelId: 'lvl_5' },
    { id: 'cls_d', name: 'S6 C', programId: 'prg', levelId: 'lvl_6' },
  ];
  const programs: Program[] = [
    {
      id: 'prg',
      name: 'PCB',
      blueprint: {
        levels: [{ id: 'lvl_6', name: 'Senior 6' }],
        subjects: [],
        gradingScheme: { type: 'marks', categories: [{ key: 'exam', name: 'Exam' }] },
      },
    },
  ];
  const option = (id: string, name: string) => ({ id, name, hint: null });
  // The teacher no longer teaches Physics in S5, yet the S5 copy stays on offer; S6 C could share it.
  const creatable: CreatableSubject[] = [
    {
      key: 'prg:sub_phy',
      programId: 'prg',
      subjectId: 'sub_phy',
      name: 'Physics',
      classes: [option('cls_a', 'S6 A'), option('cls_d', 'S6 C')],
      categories: [{ key: 'exam', name: 'Exam' }],
    },
    {
      key: 'prg:sub_bio',
      programId: 'prg',
      subjectId: 'sub_bio',
      name: 'Biology',
      classes: [option('cls_c', 'S5')],
      categories: [],
    },
  ];

  it('offers its own subject with its classes and the classes that could share it, then the others', () => {
    const { subjects, currentKey } = editSubjects(physics, creatable, classes, programs);
    expect(currentKey).toBe('prg:sub_phy');
    expect(subjects.map((s) => s.key)).toEqual(['prg:sub_bio', 'prg:sub_phy']);
    const own = subjects.find((s) => s.key === currentKey)!;
    expect(own.classes.map((c) => c.name)).toEqual(['S5', 'S6 A', 'S6 B', 'S6 C']);
    expect(own.classes.find((c) => c.id === 'cls_b')?.hint).toBe('Senior 6');
  });

  it('offers only its own subject when it is not marked with marks', () => {
    const { subjects } = editSubjects({ ...physics, gradingType: 'descriptors' }, creatable, classes, programs);
    expect(subjects.map((s) => s.key)).toEqual(['prg:sub_phy']);
  });
});
