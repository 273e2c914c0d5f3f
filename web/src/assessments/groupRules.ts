/** Rules of the work-group dialog and of a member's adjustment. */
export const groupsText = (n: number): string => (n === 1 ? '1 group' : `${n} groups`);

/** How many groups an automatic split of `pupils` into groups of `size` makes. */
export const splitCount = (pupils: number, size: number): number => Math.ceil(pupils / Math.max(1, size));

export function groupLine(groups: number, ungrouped: number): { title: string; hint: string } {
  return {
    title: groups === 0 ? 'Group work · no groups yet' : `Group work · ${groupsText(groups)}`,
    hint:
      groups === 0
        ? 'Make the groups, or let Auto form them as you scan'
        : ungrouped === 0
          ? 'Everyone is in a group'
          : ungrouped === 1
            ? '1 student not in a group'
            : `${ungrouped} students not in a group`,
  };
}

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
export function adjustmentBody(adjustment: number | null, reason: string): { adjustment: number | null; reason: string | null } {
  const trimmed = reason.trim();
  return { adjustment, reason: adjustment === null || trimmed === '' ? null : trimmed };
}

/** A group with a paper keeps at least one member. */
export const canTakeOut = (memberCount: number, hasPaper: boolean): boolean => !(hasPaper && memberCount <= 1);
