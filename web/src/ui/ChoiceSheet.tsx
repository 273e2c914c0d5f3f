/** A bottom sheet for picking one of a list of options (compact layout), with a search field for long lists. */
import { Button, Drawer, Group, Stack, Text, TextInput, UnstyledButton } from '@mantine/core';
import { IconCheck, IconSearch } from '@tabler/icons-react';
import { useState } from 'react';

export interface SheetOption {
  value: string | null;
  label: string;
  hint?: string | null;
}

/** More than eight options get a search field; the search keeps the options whose label contains it. */
export function sheetOptions(
  options: readonly SheetOption[],
  query: string,
): { searchable: boolean; shown: readonly SheetOption[] } {
  const searchable = options.length > 8;
  const needle = query.trim().toLowerCase();
  if (!searchable || needle === '') return { searchable, shown: options };
  return { searchable, shown: options.filter((o) => o.label.toLowerCase().includes(needle)) };
}

export function ChoiceSheet(props: {
  opened: boolean;
  onClose: () => void;
  title: string;
  options: readonly SheetOption[];
  value: string | null;
  onChange: (value: string | null) => void;
}) {
  const [query, setQuery] = useState('');
  const { searchable, shown } = sheetOptions(props.options, query);
  const close = () => {
    setQuery('');
    props.onClose();
  };
  return (
    <Drawer
      opened={props.opened}
      onClose={close}
      position="bottom"
      size="auto"
      title={props.title}
      styles={{ content: { borderTopLeftRadius: 16, borderTopRightRadius: 16, maxHeight: '85dvh' } }}
    >
      <Stack gap="sm">
        {searchable && (
          <TextInput
            leftSection={<IconSearch size={16} />}
            placeholder="Search"
            aria-label={`Search ${props.title.toLowerCase()}`}
            value={query}
            onChange={(e) => setQuery(e.currentTarget.value)}
          />
        )}
        <Stack gap={0} role="listbox" aria-label={props.title}>
          {shown.map((option) => {
            const chosen = option.value === props.value;
            return (
              <UnstyledButton
                key={option.value ?? ''}
                role="option"
                aria-selected={chosen}
                py="sm"
                px="xs"
                onClick={() => {
                  props.onChange(option.value);
                  close();
                }}
              >
                <Group justify="space-between" wrap="nowrap">
                  <div style={{ minWidth: 0 }}>
                    <Text fw={chosen ? 700 : 400} truncate>
                      {option.label}
                    </Text>
                    {option.hint && (
                      <Text size="xs" c="dimmed">
                        {option.hint}
                      </Text>
                    )}
                  </div>
                  {chosen && <IconCheck size={18} aria-hidden />}
                </Group>
              </UnstyledButton>
            );
          })}
          {shown.length === 0 && (
            <Text c="dimmed" ta="center" py="md">
              No matches
            </Text>
          )}
        </Stack>
        <Button fullWidth variant="default" onClick={close}>
          Done
        </Button>
      </Stack>
    </Drawer>
  );
}
