/**
 * The paper template: how every pupil's paper of an assessment looks, built
 * from the assessment's expected paper as the server sends it. The client
 * never makes template fingerprints; it only decodes the stored form.
 */
import { type Fingerprint, decodeFingerprint } from './fingerprint';

/** Where the name is written on the first page, as fractions of the page. */
export interface IdentityRegion {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface PaperTemplate {
  pageCount: number;
  /** One entry per page of the paper; null where the page's fingerprint is missing or unreadable. */
  template: (Fingerprint | null)[];
  region?: IdentityRegion;
}

/** The expected paper as the assessment carries it; only what the template needs. */
export interface ExpectedPaper {
  pageCount: number;
  updatedAt?: string;
  pages?: readonly ({ fingerprint?: unknown } | null | undefined)[];
  identityRegion?: unknown;
}

export function paperTemplate(expected: ExpectedPaper | null | undefined): PaperTemplate | null {
  if (!expected || !(expected.pageCount >= 1)) return null;
  const pageCount = Math.floor(expected.pageCount);
  const template = Array.from({ length: pageCount }, (_, i) => decodeFingerprint(expected.pages?.[i]?.fingerprint));
  const region = identityRegion(expected.identityRegion);
  return region ? { pageCount, template, region } : { pageCount, template };
}

function identityRegion(value: unknown): IdentityRegion | undefined {
  if (typeof value !== 'object' || value === null) return undefined;
  const { x, y, width, height } = value as Record<string, unknown>;
  const numbers = [x, y, width, height];
  if (!numbers.every((n) => typeof n === 'number' && Number.isFinite(n))) return undefined;
  return { x: x as number, y: y as number, width: width as number, height: height as number };
}
