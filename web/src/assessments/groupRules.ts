/** Rules of the work-group dialog. */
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

/** A group with a paper keeps at least one member. */
export const canTakeOut = (memberCount: number, hasPaper: boolean): boolean => !(hasPaper && memberCount <= 1);

type Members = readonly { studentId: string }[];

/** The member list a group's save sends: the whole list, with one pupil added or taken out. */
export const membersWith = (members: Members, studentId: string): string[] => [
  ...members.map((m) => m.studentId),
  studentId,
];
export const membersWithout = (members: Members, studentId: string): string[] =>
  members.map((m) => m.studentId).filter((m) => m !== studentId);
