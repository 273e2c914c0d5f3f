/** Small text formatters shared by the screens. */

/** `school_admin` → "School admin". */
export function roleLabel(role: string): string {
  const spaced = role.replace(/_/g, ' ');
  return spaced.charAt(0).toUpperCase() + spaced.slice(1);
}

export function initials(name: string | null | undefined, fallback?: string | null): string {
  const source = name?.trim() || fallback?.trim() || '';
  if (source === '') return '?';
  const words = source.split(/\s+/);
  const picked =
    words.length >= 2 ? `${[...words[0]!][0]}${[...words[words.length - 1]!][0]}` : [...source].slice(0, 2).join('');
  return picked.toUpperCase();
}

/** "1 class", "3 classes". */
export function counted(n: number, one: string, many: string): string {
  return `${n} ${n === 1 ? one : many}`;
}

/** How long ago `updatedAt` was, as the activity lists show it; a time that cannot be read is said to be unknown. */
export function age(updatedAt: string | number | Date | null | undefined, now: number): string {
  const at =
    updatedAt === null || updatedAt === undefined || updatedAt === '' ? Number.NaN : new Date(updatedAt).getTime();
  if (!Number.isFinite(at) || !Number.isFinite(now)) return 'at an unknown time';
  const minutes = Math.round((now - at) / 60_000);
  if (minutes < 1) return 'just now';
  if (minutes < 60) return `${minutes} min ago`;
  const hours = Math.round(minutes / 60);
  if (hours < 24) return `${hours} h ago`;
  return `${Math.round(hours / 24)} d ago`;
}

type DatePart = 'day' | 'month' | 'year';

/**
 * Dates are written the teacher's way: the locale's numeric date (04/01/2027 in Britain,
 * 01/04/2027 in the US, 04.01.2027 in Germany), always in Western digits and the Gregorian
 * calendar so that what is shown can be typed back and read. `locale` undefined means the
 * teacher's own.
 */
const numericFormat = (locale?: string) =>
  new Intl.DateTimeFormat(locale, {
    day: '2-digit',
    month: '2-digit',
    year: 'numeric',
    timeZone: 'UTC',
    numberingSystem: 'latn',
    calendar: 'gregory',
  });

/** `YYYY-MM-DD` as a UTC time, or null when it is no real day. */
function isoTime(iso: string): number | null {
  const found = /^(\d{4})-(\d{2})-(\d{2})$/.exec(iso);
  if (!found) return null;
  const [year, month, day] = [Number(found[1]), Number(found[2]), Number(found[3])];
  return dayTime(year, month, day);
}

function dayTime(year: number, month: number, day: number): number | null {
  const time = Date.UTC(year, month - 1, day);
  const at = new Date(time);
  // Date.UTC maps years 0-99 onto 1900-1999; such years are no school dates anyway.
  if (year < 1000 || at.getUTCFullYear() !== year || at.getUTCMonth() !== month - 1 || at.getUTCDate() !== day)
    return null;
  return time;
}

/** The order in which the locale writes a date's parts, and how it shows as a placeholder ("DD/MM/YYYY"). */
export function dateLayout(locale?: string): { order: DatePart[]; pattern: string } {
  const parts = numericFormat(locale).formatToParts(Date.UTC(2027, 0, 4));
  const order: DatePart[] = [];
  let pattern = '';
  for (const part of parts) {
    if (part.type === 'day' || part.type === 'month' || part.type === 'year') {
      order.push(part.type);
      pattern += { day: 'DD', month: 'MM', year: 'YYYY' }[part.type];
    } else {
      pattern += part.value;
    }
  }
  return { order, pattern: pattern.trim() };
}

/** `2027-01-04` as the locale writes it ("04/01/2027"); null when it is no date. */
export function numericDate(iso: string, locale?: string): string | null {
  const time = isoTime(iso);
  return time === null ? null : numericFormat(locale).format(time);
}

/** A date typed in the locale's order ("4/1/2027" or "04.01.2027") as `YYYY-MM-DD`; null when it cannot be read as one. */
export function readNumericDate(text: string, locale?: string): string | null {
  const numbers = text
    .trim()
    .split(/\D+/)
    .filter((n) => n !== '');
  if (numbers.length !== 3) return null;
  const { order } = dateLayout(locale);
  const value = (part: DatePart) => numbers[order.indexOf(part)]!;
  if (value('year').length !== 4 || value('month').length > 2 || value('day').length > 2) return null;
  const [year, month, day] = [Number(value('year')), Number(value('month')), Number(value('day'))];
  if (dayTime(year, month, day) === null) return null;
  return `${value('year')}-${value('month').padStart(2, '0')}-${value('day').padStart(2, '0')}`;
}

/** `2027-01-04` as day and short month in the locale ("4 Jan", "Jan 4"); null when it is no date. */
export function dayAndMonth(iso: string, locale?: string): string | null {
  const time = isoTime(iso);
  return time === null
    ? null
    : new Intl.DateTimeFormat(locale, { day: 'numeric', month: 'short', timeZone: 'UTC' }).format(time);
}
