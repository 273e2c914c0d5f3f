/** The colours marks are drawn in, and the one black they all become for a black-and-white printer. */
import type { QuestionResult } from '../../domain/score';
import type { TotalStyle } from './totalStyle';

export const resultInk: Record<QuestionResult, string> = { correct: '#2F855A', partial: '#B7791F', missed: '#C53030' };

export const blackInk = '#000000';

const stampInk: Record<Exclude<TotalStyle['color'], 'result'>, string> = {
  brand: '#D66A38',
  red: '#C53030',
  blue: '#1D4ED8',
  black: '#1F2937',
};

/** `result` is green from half marks up and red below, and red when there is no maximum to judge by. */
export function stampColor(color: TotalStyle['color'], earned: number, max: number): string {
  if (color !== 'result') return stampInk[color];
  return max > 0 && earned / max >= 0.5 ? resultInk.correct : resultInk.missed;
}
