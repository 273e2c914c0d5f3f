import { afterEach, describe, expect, it } from 'vitest';
import type { Submission } from '../domain/records';
import { noteRevise, teacherChanges, teacherChangesKey, teacherChangesKept } from './teacherChanges';
import { testPaper } from '../domain/testPapers';

const ai = {
  label: '1',
  pointsEarned: 1,
  pointsPossible: 2,
  feedback: 'Show your working.',
  marker: { page: 1, x: 0.8, y: 0.2 },
};
const paper = (over: Partial<Submission> = {}, q: object = {}): Submission =>
  testPaper(1, {
    questions: [
      { ...ai, ...q },
      { ...ai, label: '2' },
    ],
    ...over,
  });

afterEach(() => localStorage.clear());

describe("the teacher's changes a re-mark would replace", () => {
  it.each<[string, () => void, Submission, { points: number; marks: number; feedback: number }]>([
    ['none on the AI’s own marking', () => {}, paper(), { points: 0, marks: 0, feedback: 0 }],
    [
      'changed points, from the paper itself',
      () => {},
      paper({}, { pointsEarned: 2, aiPointsEarned: 1 }),
      { points: 1, marks: 0, feedback: 0 },
    ],
    [
      'a moved group total, from the paper itself',
      () => {},
      paper({ layout: { groups: { '#1': { page: 1, x: 0.5, y: 0.5 } } } }),
      { points: 0, marks: 1, feedback: 0 },
    ],
    [
      'edited feedback and a moved and a hidden mark, as saved here',
      () =>
        noteRevise('sub_1', {
          questions: [
            { index: 0, label: '1', feedback: 'See me.', marker: { page: 1, x: 0.3, y: 0.4 } },
            { index: 1, label: '2', marker: null },
          ],
        }),
      {
        ...paper({}, { feedback: 'See me.', marker: { page: 1, x: 0.3, y: 0.4, scale: 1.2 } }),
        questions: [
          { ...ai, feedback: 'See me.', marker: { page: 1, x: 0.3, y: 0.4 } },
          { ...ai, label: '2', marker: null },
        ],
      },
      { points: 0, marks: 2, feedback: 1 },
    ],
    [
      'none once the paper was marked again (its feedback and marks are the AI’s)',
      () =>
        noteRevise('sub_1', {
          questions: [{ index: 0, label: '1', feedback: 'See me.', marker: { page: 1, x: 0.3, y: 0.4 } }],
        }),
      paper(),
      { points: 0, marks: 0, feedback: 0 },
    ],
    [
      'none when the questions changed under the note',
      () => noteRevise('sub_1', { questions: [{ index: 0, label: '1a', feedback: 'Show your working.' }] }),
      paper(),
      { points: 0, marks: 0, feedback: 0 },
    ],
    [
      'none for another paper’s notes',
      () => noteRevise('sub_2', { questions: [{ index: 0, label: '1', feedback: 'Show your working.' }] }),
      paper(),
      { points: 0, marks: 0, feedback: 0 },
    ],
  ])('%s', (_name, saved, p, expected) => {
    saved();
    expect(teacherChanges(p)).toEqual(expected);
  });

  it('keeps the latest papers’ notes and ignores a damaged record', () => {
    for (let i = 0; i <= teacherChangesKept; i++)
      noteRevise(`sub_${i}`, { questions: [{ index: 0, label: '1', feedback: 'See me.' }] }, i);
    const kept = Object.keys(JSON.parse(localStorage.getItem(teacherChangesKey)!));
    expect(kept).toHaveLength(teacherChangesKept);
    expect(kept).not.toContain('sub_0');
    localStorage.setItem(teacherChangesKey, '{"sub_1": 3}');
    expect(teacherChanges(paper({}, { feedback: 'See me.' }))).toEqual({ points: 0, marks: 0, feedback: 0 });
  });
});
