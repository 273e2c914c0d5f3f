/** How numbers, names and counts read in the insights view and its printed report. */

/** At most one decimal, trailing zeros dropped: 66.67 → "66.7", 50 → "50". */
export const pctNumber = (n: number): string => String(Math.round(n * 10) / 10 + 0);

export const pupilName = (p: { firstName?: string | null; lastName?: string | null }): string =>
  `${p.firstName ?? ''} ${p.lastName ?? ''}`.trim();

/** "1 student", "3 students". */
export const counted = (n: number, one: string, many: string): string => `${n} ${n === 1 ? one : many}`;

/** Day, month name and year in the user's locale. */
export const longDate = (when: Date, locale?: string): string =>
  when.toLocaleDateString(locale, { day: 'numeric', month: 'long', year: 'numeric' });

/** The pass mark's label on the charts. */
export const passLabel = (passPct: number): string => `Pass ${pctNumber(passPct)}%`;

/** The pass mark's tooltip on the bars it is drawn across. */
export const passMarkTooltip = (passPct: number): string => `Pass mark ${pctNumber(passPct)}%`;
