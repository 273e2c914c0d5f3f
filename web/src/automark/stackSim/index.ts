/**
 * Simulated scanned stacks for tests and benchmarks of the cut: the product
 * never imports this folder.
 */
export { type Score, addScores, emptyScore, scoreRun } from './accuracy';
export { type Exam, type School, designExam, makeSchool } from './exam';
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
