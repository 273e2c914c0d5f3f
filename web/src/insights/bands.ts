/**
 * The four score bands that colour every figure of the insights. The bands
 * above the pass mark are fixed; only the lowest band's lower edge moves with
 * the pass mark.
 */
import { pctNumber } from './text';

export type Band = 'top' | 'good' | 'pass' | 'below';

export const bands: readonly Band[] = ['top', 'good', 'pass', 'below'];

export function bandOf(pct: number, passPct: number): Band {
  if (pct >= 80) return 'top';
  if (pct >= 65) return 'good';
  if (pct >= passPct) return 'pass';
  return 'below';
}

export const bandLabel: Record<Band, string> = { top: '80%+', good: '65–79%', pass: '50–64%', below: 'Below 50%' };

export const bandColor: Record<Band, string> = { top: '#2F855A', good: '#2B6CB0', pass: '#B7791F', below: '#C53030' };

/** The dot strip's legend names the real pass mark for the lowest band. */
export const legendLabel = (band: Band, passPct: number): string =>
  band === 'below' ? `Below ${pctNumber(passPct)}%` : bandLabel[band];
