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
  const picked = words.length >= 2 ? `${[...words[0]!][0]}${[...words[words.length - 1]!][0]}` : [...source].slice(0, 2).join('');
  return picked.toUpperCase();
}

/** "1 class", "3 classes". */
export function counted(n: number, one: string, many: string): string {
  return `${n} ${n === 1 ? one : many}`;
}

/** How long ago `updatedAt` was, as the activity lists show it; a time that cannot be read is said to be unknown. */
export function age(updatedAt: string | number | Date | null | undefined, now: number): string {
  const at = updatedAt === null || updatedAt === undefined || updatedAt === '' ? Number.NaN : new Date(updatedAt).getTime();
  if (!Number.isFinite(at) || !Number.isFinite(now)) return 'at an unknown time';
  const minutes = Math.round((now - at) / 60_000);
  if (minutes < 1) return 'just now';
  if (minutes < 60) return `${minutes} min ago`;
  const hours = Math.round(minutes / 60);
  if (hours < 24) return `${hours} h ago`;
  return `${Math.round(hours / 24)} d ago`;
}
