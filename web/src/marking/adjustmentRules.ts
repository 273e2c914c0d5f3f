/** Rules of a work-group member's adjustment: what may be typed and what is sent. */
/** Points typed for an adjustment keep only digits, "." and "-". */
export const adjustmentChars = (text: string): string => text.replace(/[^0-9.-]+/g, '');

export type AdjustmentInput = { ok: true; adjustment: number | null } | { ok: false; error: string };

export function readAdjustment(text: string): AdjustmentInput {
  const trimmed = text.trim();
  if (trimmed === '') return { ok: true, adjustment: null };
  const value = Number(trimmed);
  if (!Number.isFinite(value) || value < -1000 || value > 1000 || !/^-?(\d+\.?\d*|\.\d+)$/.test(trimmed)) {
    return { ok: false, error: 'Enter a number from -1000 to 1000.' };
  }
  return { ok: true, adjustment: value === 0 ? null : value };
}

/** The body of an adjustment save: no adjustment (0 or blank) carries no reason. */
export function adjustmentBody(
  adjustment: number | null,
  reason: string,
): { adjustment: number | null; reason: string | null } {
  const trimmed = reason.trim();
  return { adjustment, reason: adjustment === null || trimmed === '' ? null : trimmed };
}
