/** The account menu (desktop), the account sheet (compact) and the pieces they share. */
import { Avatar, Divider, Drawer, Group, Menu, SimpleGrid, Stack, Switch, Text, UnstyledButton } from '@mantine/core';
import { notifications } from '@mantine/notifications';
import { IconActivity, IconCheck, IconLogout } from '@tabler/icons-react';
import { useNavigate } from '@tanstack/react-router';
import type { School, SessionUser } from '../api/types';
import { counted, initials, roleLabel } from '../lib/format';
import { bundleVersion } from '../lib/profile';
import { useSchools } from '../ops/schools';
import { signOut, useSessionUser } from './session';
import { toggleTheme, useTheme } from './theme';
import { useThisYear } from '../ops/thisYear';
import { useShellUi } from './ui';

export function UserAvatar({ user, size = 28 }: { user: SessionUser | null; size?: number }) {
  return (
    <Avatar src={user?.image || null} size={size} radius="xl" color="indigo" alt={user?.name ?? undefined}>
      {initials(user?.name, user?.email)}
    </Avatar>
  );
}

export function SchoolBadge({ school, size = 24 }: { school: Pick<School, 'name'>; size?: number }) {
  return (
    <Avatar size={size} radius="sm" color="yellow" variant="filled">
      {initials(school.name)}
    </Avatar>
  );
}

export function ThisYearFigures({ schoolId }: { schoolId: string | null }) {
  const figures = useThisYear(schoolId);
  const tile = (n: number | undefined, one: string, many: string) => {
    const shown = n === undefined ? null : counted(n, one, many);
    return (
      <Stack gap={0} align="center">
        <Text fw={700}>{shown ? n : '—'}</Text>
        <Text size="xs" c="dimmed">
          {shown ? shown.slice(String(n).length + 1) : many}
        </Text>
      </Stack>
    );
  };
  return (
    <Stack gap={4} aria-label="This year">
      <SimpleGrid cols={3} spacing="xs">
        {tile(figures?.classes, 'class', 'classes')}
        {tile(figures?.subjects, 'subject', 'subjects')}
        {tile(figures?.assessments, 'assessment', 'assessments')}
      </SimpleGrid>
      <Text size="xs" c="dimmed" ta="center">
        This year
      </Text>
    </Stack>
  );
}

export function useSignOut(): () => Promise<void> {
  const navigate = useNavigate();
  return async () => {
    try {
      await signOut(() => navigate({ to: '/login', search: {} }));
    } catch {
      notifications.show({ color: 'red', message: "Couldn't sign out. Check your connection and try again." });
    }
  };
}

export function AccountMenu() {
  const user = useSessionUser();
  const { active, schoolId } = useSchools();
  const setActivityOpen = useShellUi((s) => s.setActivityOpen);
  const doSignOut = useSignOut();
  return (
    <Menu position="bottom-end" width={280} withinPortal>
      <Menu.Target>
        <UnstyledButton aria-label="Account menu" data-no-drag="">
          <UserAvatar user={user} />
        </UnstyledButton>
      </Menu.Target>
      <Menu.Dropdown>
        <Group gap="sm" p="xs" wrap="nowrap">
          <UserAvatar user={user} size={40} />
          <div style={{ minWidth: 0 }}>
            <Text fw={600} truncate>
              {user?.name}
            </Text>
            <Text size="xs" c="dimmed" truncate>
              {user?.email}
            </Text>
            {active && (
              <Text size="xs" c="dimmed" truncate>
                {roleLabel(active.role)} · {active.name}
              </Text>
            )}
          </div>
        </Group>
        <div style={{ padding: '4px 8px 8px' }}>
          <ThisYearFigures schoolId={schoolId} />
        </div>
        <Menu.Divider />
        <Menu.Item leftSection={<IconActivity size={16} />} onClick={() => setActivityOpen(true)}>
          Marking activity
        </Menu.Item>
        <Menu.Item color="red" leftSection={<IconLogout size={16} />} onClick={() => void doSignOut()}>
          Sign out
        </Menu.Item>
      </Menu.Dropdown>
    </Menu>
  );
}

export function AccountSheet() {
  const user = useSessionUser();
  const { schools, active, setSchool, schoolId } = useSchools();
  const open = useShellUi((s) => s.accountSheetOpen);
  const setOpen = useShellUi((s) => s.setAccountSheetOpen);
  const setActivityOpen = useShellUi((s) => s.setActivityOpen);
  const theme = useTheme();
  const doSignOut = useSignOut();
  const several = schools.length > 1;
  return (
    <Drawer opened={open} onClose={() => setOpen(false)} position="bottom" size="auto" title="Account">
      <Stack gap="md">
        <Group gap="sm" wrap="nowrap">
          <UserAvatar user={user} size={44} />
          <div style={{ minWidth: 0 }}>
            <Text fw={600} truncate>
              {user?.name}
            </Text>
            <Text size="sm" c="dimmed" truncate>
              {user?.email}
            </Text>
          </div>
        </Group>
        <ThisYearFigures schoolId={schoolId} />
        {schools.length > 0 && (
          <Stack gap={4}>
            <Text size="sm" fw={600}>
              {several ? 'Schools' : 'School'}
            </Text>
            {schools.map((school) => (
              <UnstyledButton
                key={school.id}
                disabled={!several}
                onClick={() => several && setSchool(school.id)}
                aria-current={school.id === active?.id ? 'true' : undefined}
              >
                <Group gap="sm" wrap="nowrap" py={4}>
                  <SchoolBadge school={school} />
                  <div style={{ flex: 1, minWidth: 0 }}>
                    <Text size="sm" truncate>
                      {school.name}
                    </Text>
                    <Text size="xs" c="dimmed">
                      {roleLabel(school.role)}
                    </Text>
                  </div>
                  {several && school.id === active?.id && <IconCheck size={16} aria-label="Active school" />}
                </Group>
              </UnstyledButton>
            ))}
          </Stack>
        )}
        <Switch label="Dark mode" checked={theme === 'dark'} onChange={toggleTheme} />
        <Divider />
        <UnstyledButton
          onClick={() => {
            setOpen(false);
            setActivityOpen(true);
          }}
        >
          <Group gap="sm">
            <IconActivity size={18} />
            <Text>Marking activity</Text>
          </Group>
        </UnstyledButton>
        <UnstyledButton
          onClick={() => {
            setOpen(false);
            void doSignOut();
          }}
        >
          <Group gap="sm" c="red">
            <IconLogout size={18} />
            <Text c="red">Sign out</Text>
          </Group>
        </UnstyledButton>
        <Text size="xs" c="dimmed" ta="center">
          Gradewise {bundleVersion}
        </Text>
      </Stack>
    </Drawer>
  );
}

/** The account button that the compact home screen's top bar holds. */
export function AccountButton() {
  const user = useSessionUser();
  const setOpen = useShellUi((s) => s.setAccountSheetOpen);
  return (
    <UnstyledButton aria-label="Account" onClick={() => setOpen(true)}>
      <UserAvatar user={user} />
    </UnstyledButton>
  );
}
