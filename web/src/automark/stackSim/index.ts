/**
 * Simulated scanned stacks for tests and benchmarks of the cut: the product
 * never imports this folder.
 */
export { type Exam, type School, designExam, makeSchool } from './exam';
export type { SimImage } from './raster';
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
