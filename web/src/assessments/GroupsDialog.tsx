/** The "Groups" dialog of group work: automatic split, and forming, renaming, changing and removing groups. */
import {
  ActionIcon,
  Button,
  Group,
  Modal,
  Paper,
  SegmentedControl,
  Select,
  Stack,
  Text,
  TextInput,
  Tooltip,
} from '@mantine/core';
import { modals } from '@mantine/modals';
import { notifications } from '@mantine/notifications';
import { IconPlus, IconTrash, IconX } from '@tabler/icons-react';
import { useQueryClient } from '@tanstack/react-query';
import { useEffect, useRef, useState } from 'react';
import { api, messageWithFallback } from '../api';
import type { WorkGroup } from '../api/types';
import { reread } from '../lib/reread';
import { StatusBadge } from '../ui/StatusBadge';
import { useSchools } from '../ops/schools';
import { GroupSizeStepper } from '../ui/GroupSizeStepper';
import { canTakeOut, groupsText, membersWith, membersWithout, splitCount } from './groupRules';
import { keys } from '../domain/queryKeys';
import { type RosterPaper, type ScoreEntry, personName } from '../domain/roster';

interface Props {
  opened: boolean;
  onClose: () => void;
  assessmentId: string;
  groups: readonly WorkGroup[];
  entries: readonly ScoreEntry[];
  submissions: readonly RosterPaper[];
}

const pagesText = (p: RosterPaper) => {
  const n = p.images?.length ?? 0;
  return n === 1 ? '1 page' : `${n} pages`;
};

export function GroupsDialog(props: Props) {
  const { schoolId } = useSchools();
  const client = useQueryClient();
  const [size, setSize] = useState(4);
  const [order, setOrder] = useState<'random' | 'alphabetical'>('random');
  const grouped = new Set(props.groups.flatMap((g) => g.members.map((m) => m.studentId)));
  const loose = props.entries.filter((e) => !grouped.has(e.studentId));
  const looseWithoutPaper = loose.filter(
    (e) => !props.submissions.some((s) => s.studentId === e.studentId && !s.workGroupId),
  );
  const groupPaper = (g: WorkGroup) => props.submissions.find((s) => s.workGroupId === g.id) ?? null;
  const ownPaper = (studentId: string) =>
    props.submissions.find((s) => s.studentId === studentId && !s.workGroupId) ?? null;
  const nameOf = (id: string) =>
    personName(props.entries.find((e) => e.studentId === id) ?? { firstName: '', lastName: '' });

  /** Sends one change and says how it went; answers whether the server took it. */
  const change = async <T,>(
    run: () => Promise<T>,
    success: (answer: T) => string,
    failure: string,
  ): Promise<boolean> => {
    try {
      const answer = await run();
      notifications.show({ color: 'green', message: success(answer) });
      return true;
    } catch (error) {
      notifications.show({ color: 'red', message: messageWithFallback(error, failure) });
      return false;
    } finally {
      for (const key of [keys.workGroups, keys.submissions, keys.scores])
        void reread(client, { queryKey: key(schoolId, props.assessmentId) });
    }
  };
  const id = props.assessmentId;
  const saveMembers = (g: WorkGroup, body: Parameters<typeof api.assessments.workGroups.update>[2]) =>
    change(
      () => api.assessments.workGroups.update(id, g.id, body),
      () => `${g.name} saved.`,
      "Couldn't save the group.",
    );

  const addMember = (g: WorkGroup, studentId: string) => {
    const studentIds = membersWith(g.members, studentId);
    const theirs = groupPaper(g);
    const own = ownPaper(studentId);
    if (!theirs || !own) return void saveMembers(g, { studentIds });
    const choose = (keep: string) => {
      modals.closeAll();
      void saveMembers(g, { studentIds, keepSubmissionId: keep });
    };
    modals.open({
      title: "Which paper is the group's?",
      children: (
        <Stack>
          <Text size="sm">
            A group hands in one paper. The other is removed, and its marks give way to the group's.
          </Text>
          {[
            { paper: theirs, label: "The group's paper" },
            { paper: own, label: `${nameOf(studentId)}'s paper` },
          ].map(({ paper, label }) => (
            <Button
              key={paper.id}
              variant="default"
              onClick={() => choose(paper.id)}
              rightSection={<StatusBadge status={paper.status} />}
            >
              {label} · {pagesText(paper)}
            </Button>
          ))}
        </Stack>
      ),
    });
  };

  const takeOut = (g: WorkGroup, studentId: string) => {
    const studentIds = membersWithout(g.members, studentId);
    if (groupPaper(g)?.status !== 'applied') return void saveMembers(g, { studentIds });
    const send = (removedScores: 'keep' | 'clear') => {
      modals.closeAll();
      void saveMembers(g, { studentIds, removedScores });
    };
    modals.open({
      title: `Take ${nameOf(studentId)} out of ${g.name}?`,
      children: (
        <Stack>
          <Text size="sm">
            The group's paper is in the gradebook. Keep the score it gave them, or clear it so they can be marked on
            their own.
          </Text>
          <Group justify="flex-end">
            <Button variant="default" onClick={() => modals.closeAll()}>
              Cancel
            </Button>
            <Button variant="light" color="red" onClick={() => send('clear')}>
              Clear the score
            </Button>
            <Button onClick={() => send('keep')}>Keep the score</Button>
          </Group>
        </Stack>
      ),
    });
  };

  const k = splitCount(looseWithoutPaper.length, size);
  return (
    <Modal opened={props.opened} onClose={props.onClose} title="Groups" size="lg">
      <Stack gap="sm">
        <Text size="sm" c="dimmed">
          Students who hand in one paper together. Gradewise marks the paper once and every member gets its marks — you
          can still adjust one member's mark from the group's paper.
        </Text>
        {looseWithoutPaper.length >= 2 && (
          <Paper withBorder p="sm">
            <Group gap="xs">
              <Text size="sm">{`Put the ${looseWithoutPaper.length} students not in a group into groups of`}</Text>
              <GroupSizeStepper value={size} onChange={setSize} />
              <SegmentedControl
                size="xs"
                value={order}
                onChange={(v) => setOrder(v as 'random' | 'alphabetical')}
                data={[
                  { value: 'random', label: 'Shuffle' },
                  { value: 'alphabetical', label: 'By name' },
                ]}
              />
              <Button
                size="xs"
                onClick={() =>
                  void change(
                    () => api.assessments.workGroups.autoSplit(id, { size, order }),
                    (made) => `${groupsText(made.length)}.`,
                    "Couldn't split the class into groups.",
                  )
                }
              >
                {`Make ${groupsText(k)}`}
              </Button>
            </Group>
          </Paper>
        )}
        {props.groups.map((g) => {
          const paper = groupPaper(g);
          return (
            <Paper key={g.id} withBorder p="sm">
              <Group gap="xs">
                <GroupName
                  group={g}
                  onSave={(name) =>
                    change(
                      () => api.assessments.workGroups.update(id, g.id, { name }),
                      () => `${name} saved.`,
                      "Couldn't save the group.",
                    )
                  }
                />
                {paper && <StatusBadge status={paper.status} error={paper.error} />}
                {!paper && (
                  <Tooltip label="Remove this group">
                    <ActionIcon
                      variant="subtle"
                      color="red"
                      aria-label={`Remove ${g.name}`}
                      onClick={() =>
                        void change(
                          () => api.assessments.workGroups.remove(id, g.id),
                          () => 'Group removed.',
                          "Couldn't remove the group.",
                        )
                      }
                    >
                      <IconTrash size={16} />
                    </ActionIcon>
                  </Tooltip>
                )}
              </Group>
              <Group gap={4} mt={4}>
                {g.members.map((m) => {
                  const name = nameOf(m.studentId);
                  const allowed = canTakeOut(g.members.length, paper !== null);
                  return (
                    <Paper key={m.studentId} withBorder px={6} py={2}>
                      <Group gap={4}>
                        <Text size="sm">{name}</Text>
                        <Tooltip
                          label={allowed ? 'Take out of the group' : 'A group with a paper keeps at least one student'}
                        >
                          <ActionIcon
                            size="xs"
                            variant="subtle"
                            aria-label={`Take ${name} out of ${g.name}`}
                            disabled={!allowed}
                            onClick={() => takeOut(g, m.studentId)}
                          >
                            <IconX size={12} />
                          </ActionIcon>
                        </Tooltip>
                      </Group>
                    </Paper>
                  );
                })}
                <Select
                  searchable
                  value={null}
                  size="xs"
                  w={180}
                  placeholder="Add a student…"
                  aria-label="Search students"
                  leftSection={<IconPlus size={12} />}
                  data={loose.map((e) => ({ value: e.studentId, label: personName(e) }))}
                  nothingFoundMessage={loose.length === 0 ? 'Everyone is in a group.' : 'No student matches.'}
                  onChange={(studentId) => studentId && addMember(g, studentId)}
                />
              </Group>
            </Paper>
          );
        })}
        <Group>
          <Button
            variant="default"
            leftSection={<IconPlus size={16} />}
            onClick={() =>
              void change(
                () => api.assessments.workGroups.create(id, []),
                (made) => `${made.name} formed.`,
                "Couldn't form the group.",
              )
            }
          >
            {' New group'}
          </Button>
        </Group>
        {loose.length > 0 && (
          <div>
            <Text size="sm" fw={600}>
              Not in a group · they hand in papers of their own
            </Text>
            <Text size="sm" c="dimmed">
              {loose.map(personName).join(', ')}
            </Text>
          </div>
        )}
        {props.groups.length === 0 && (
          <Text size="xs" c="dimmed">
            No groups yet? Turn on Auto and scan all the papers together — Gradewise reads the names on each group's
            first page and offers them as a group.
          </Text>
        )}
        <Group justify="flex-end">
          <Button onClick={props.onClose}>Done</Button>
        </Group>
      </Stack>
    </Modal>
  );
}

/**
 * A group's name, saved when the field loses focus or on Enter. A name already on its way is not
 * sent again (Enter, then leaving the field, is one change), and a name the server refuses gives
 * way to the group's saved name rather than staying in the field as if it had been kept.
 */
function GroupName({ group, onSave }: { group: WorkGroup; onSave: (name: string) => Promise<boolean> }) {
  const [name, setName] = useState(group.name);
  // The name the server holds as far as this field knows: the group's, or one it has just accepted
  // before the groups are read again.
  const saved = useRef(group.name);
  const sending = useRef<string | null>(null);
  useEffect(() => {
    // A name changed elsewhere shows here too, unless the teacher is changing it.
    const before = saved.current;
    saved.current = group.name;
    setName((shown) => (shown === before ? group.name : shown));
  }, [group.name]);
  const commit = async () => {
    const trimmed = name.trim();
    if (trimmed === sending.current) return;
    if (trimmed === '' || trimmed === saved.current) {
      setName(saved.current);
      return;
    }
    sending.current = trimmed;
    const kept = await onSave(trimmed);
    sending.current = null;
    if (kept) saved.current = trimmed;
    // A teacher who typed on while it was sent keeps what they typed.
    setName((shown) => (shown.trim() === trimmed ? saved.current : shown));
  };
  return (
    <TextInput
      size="xs"
      aria-label="Group name"
      maxLength={80}
      value={name}
      onChange={(e) => setName(e.currentTarget.value)}
      onBlur={() => void commit()}
      onKeyDown={(e) => {
        if (e.key === 'Enter') void commit();
      }}
    />
  );
}
