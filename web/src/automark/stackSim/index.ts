/**
 * Simulated scanned stacks for tests and benchmarks of the cut: the product
 * never imports this folder. `simulateClass` makes a class's stack with the
 * chosen faults and its truth; `fixtures` are small ready-made stacks with
 * their page measures; `runSession` feeds a stack through a real scan
 * session as the Auto view does, and `scoreRun` scores where its papers
 * ended up (bench/web/stackAccuracy.mjs runs them over many stacks).
 */
export { type Score, addScores, emptyScore, scoreRun, wrongBoundaries } from './accuracy';
export { type Exam, type School, designExam, makeSchool } from './exam';
export { type Fixture, fixture, fixtures } from './fixtures';
export { oneShot } from './oneShot';
export type { SimImage } from './raster';
export {
  type Outcome,
  type PageMeasureLike,
  type SessionRun,
  type SessionRunOptions,
  measureStack,
  runSession,
  studentIdOf,
} from './sessionRun';
export {
  type FaultType,
  type PageTruth,
  type SimClass,
  type SimPage,
  type SimulateOptions,
  type TruePaper,
  faultTypes,
  fingerprintOf,
  simulateClass,
  templateFingerprints,
} from './simulate';
