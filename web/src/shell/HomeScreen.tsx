/**
 * Home of the signed-in area. The assessment screens take this place; until
 * they are in, it names the active school and, in the compact layout, holds
 * the top bar with the account button.
 */
import { Group, Stack, Text, Title } from '@mantine/core';
import { createLazyRoute } from '@tanstack/react-router';
import { AccountButton } from './account';
import { useCompact } from './layout';
import { useSchools } from './schools';

export const homeLazyRoute = createLazyRoute('/signed-in/')({ component: HomeScreen });

function HomeScreen() {
  const compact = useCompact();
  const { active } = useSchools();
  return (
    <Stack p="md" gap="md">
      <Group justify="space-between">
        <Title order={2}>Assessments</Title>
        {compact && <AccountButton />}
      </Group>
      <Text c="dimmed" data-testid="active-school">
        {active ? active.name : 'No schools'}
      </Text>
    </Stack>
  );
}
