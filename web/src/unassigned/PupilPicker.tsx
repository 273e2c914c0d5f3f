/** "Assign to…": a searchable list of the roster's pupils and work groups. */
import { Avatar, Button, Group, Popover, ScrollArea, Stack, Text, TextInput, UnstyledButton } from '@mantine/core';
import { IconUserPlus, IconUsersGroup } from '@tabler/icons-react';
import { useState } from 'react';
import { type RosterRow, personName, rowKey, rowName, rowSearchText } from '../domain/roster';
import { initials } from '../lib/format';

export function matchingRows(rows: readonly RosterRow[], search: string): RosterRow[] {
  const words = search.toLowerCase().split(/\s+/).filter(Boolean);
  return rows.filter((r) => {
    const text = rowSearchText(r);
    return words.every((w) => text.includes(w));
  });
}

export function PupilPicker(props: {
  rows: readonly RosterRow[];
  pages: number;
  disabled: boolean;
  onPick: (row: RosterRow) => void;
}) {
  const [opened, setOpened] = useState(false);
  const [search, setSearch] = useState('');
  const shown = matchingRows(props.rows, search);
  const close = () => {
    setOpened(false);
    setSearch('');
  };
  return (
    <Popover
      opened={opened}
      onChange={(o) => (o ? setOpened(true) : close())}
      position="bottom-start"
      width={320}
      trapFocus
      withinPortal
    >
      <Popover.Target>
        <Button
          size="xs"
          variant="light"
          leftSection={<IconUserPlus size={14} />}
          disabled={props.disabled}
          onClick={() => (opened ? close() : setOpened(true))}
        >
          {`Assign to… (${props.pages})`}
        </Button>
      </Popover.Target>
      <Popover.Dropdown p="xs">
        <TextInput
          size="xs"
          placeholder="Search students…"
          aria-label="Search students"
          value={search}
          onChange={(e) => setSearch(e.currentTarget.value)}
          data-autofocus
        />
        <ScrollArea.Autosize mah={280} mt="xs">
          {shown.length === 0 ? (
            <Text size="sm" c="dimmed" p="xs">
              No students match.
            </Text>
          ) : (
            <Stack gap={2}>
              {shown.map((row) => (
                <UnstyledButton
                  key={rowKey(row)}
                  aria-label={row.className ? `${rowName(row)}, ${row.className}` : rowName(row)}
                  p={6}
                  style={{ borderRadius: 6 }}
                  onClick={() => {
                    close();
                    props.onPick(row);
                  }}
                >
                  <PupilLine row={row} />
                </UnstyledButton>
              ))}
            </Stack>
          )}
        </ScrollArea.Autosize>
      </Popover.Dropdown>
    </Popover>
  );
}

function PupilLine({ row }: { row: RosterRow }) {
  const members = row.workGroup?.members.map(personName).filter(Boolean) ?? [];
  return (
    <Group gap="sm" wrap="nowrap">
      <Avatar size="sm" radius="xl" color="indigo">
        {row.workGroup ? <IconUsersGroup size={14} /> : initials(rowName(row))}
      </Avatar>
      <div>
        <Text size="sm" fw={500}>
          {rowName(row)}
        </Text>
        <Text size="xs" c="dimmed">
          {[row.className, members.join(', ')].filter(Boolean).join(' · ')}
        </Text>
      </div>
    </Group>
  );
}
