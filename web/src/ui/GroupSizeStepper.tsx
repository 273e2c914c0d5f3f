/** The size of work groups, 2 to 12, stepped one at a time. */
import { ActionIcon, Group, Text } from '@mantine/core';
import { IconMinus, IconPlus } from '@tabler/icons-react';

export const groupSizeRange = { min: 2, max: 12 } as const;

export function GroupSizeStepper({ value, onChange }: { value: number; onChange: (size: number) => void }) {
  return (
    <Group gap={4} wrap="nowrap">
      <ActionIcon
        variant="default"
        aria-label="Fewer per group"
        disabled={value <= groupSizeRange.min}
        onClick={() => onChange(value - 1)}
      >
        <IconMinus size={14} />
      </ActionIcon>
      <Text size="sm" fw={600} w={24} ta="center" aria-label="Group size">
        {value}
      </Text>
      <ActionIcon
        variant="default"
        aria-label="More per group"
        disabled={value >= groupSizeRange.max}
        onClick={() => onChange(value + 1)}
      >
        <IconPlus size={14} />
      </ActionIcon>
    </Group>
  );
}
