/** The signed-in area: the desktop header or the compact full-window screen, the banner and the panels. */
import { ActionIcon, Group, Menu, Text, Tooltip, UnstyledButton } from '@mantine/core';
import { ModalsProvider } from '@mantine/modals';
import { useQueryClient } from '@tanstack/react-query';
import { IconCheck, IconMoon, IconSun } from '@tabler/icons-react';
import { Outlet, createLazyRoute, useRouter } from '@tanstack/react-router';
import { useEffect, useState } from 'react';
import { CaptureServicesProvider } from '../capture/services';
import { platform } from '../native';
import { roleLabel } from '../lib/format';
import { bundleVersion } from '../lib/profile';
import { Logo } from '../ui/Logo';
import { DragRegion, WindowControls } from '../ui/WindowControls';
import { AccountMenu, AccountSheet, SchoolBadge } from './account';
import { ConnectivityBanner } from './ConnectivityBanner';
import { useCompact } from '../ui/layout';
import { MarkingActivityPanel } from '../marking/MarkingActivity';
import { UpdateButton, updater } from '../update';
import { useSchoolStore, useSchools } from '../ops/schools';
import classes from './SignedInLayout.module.css';
import { toggleTheme, useTheme } from './theme';
import { useShellUi } from './ui';
import { UploadKeepers } from './scanSessionHooks';
import { appCaptureServices } from './captureServices';
import { watchSession } from './session';

export const signedInLazyRoute = createLazyRoute('/signed-in')({ component: SignedInLayout });

const headerHeight = 40;

function ThemeButton() {
  const theme = useTheme();
  const label = theme === 'dark' ? 'Switch to light theme' : 'Switch to dark theme';
  return (
    <Tooltip label={label}>
      <ActionIcon variant="subtle" color="gray" aria-label={label} onClick={toggleTheme}>
        {theme === 'dark' ? <IconSun size={18} /> : <IconMoon size={18} />}
      </ActionIcon>
    </Tooltip>
  );
}

function SchoolSwitcher() {
  const { schools, active, setSchool } = useSchools();
  if (schools.length === 0 || !active) {
    return (
      <Text size="sm" c="dimmed">
        No schools
      </Text>
    );
  }
  const label = (
    <Group gap={6} wrap="nowrap">
      <SchoolBadge school={active} size={22} />
      <Text size="sm" className={classes.schoolName} truncate>
        {active.name}
      </Text>
    </Group>
  );
  if (schools.length === 1) return label;
  return (
    <Menu position="bottom-end" width={260}>
      <Menu.Target>
        <UnstyledButton aria-label="Switch school">{label}</UnstyledButton>
      </Menu.Target>
      <Menu.Dropdown>
        <Menu.Label>Schools</Menu.Label>
        {schools.map((school) => (
          <Menu.Item
            key={school.id}
            leftSection={<SchoolBadge school={school} size={22} />}
            rightSection={school.id === active.id ? <IconCheck size={16} aria-label="Active school" /> : null}
            onClick={() => setSchool(school.id)}
          >
            <Text size="sm">{school.name}</Text>
            <Text size="xs" c="dimmed">
              {roleLabel(school.role)}
            </Text>
          </Menu.Item>
        ))}
      </Menu.Dropdown>
    </Menu>
  );
}

function Header() {
  useEffect(() => updater.start(), []);
  return (
    <DragRegion className={classes.header} style={{ height: headerHeight, paddingLeft: platform.desktopMac ? 80 : 12 }}>
      <Logo size={22} />
      <Tooltip label={`Gradewise ${bundleVersion}`}>
        <Text size="xs" c="dimmed" className={classes.version}>
          v{bundleVersion}
        </Text>
      </Tooltip>
      <Group gap="sm" ml="auto" wrap="nowrap" pr={platform.inShell && platform.windows ? 0 : 12}>
        <UpdateButton updater={updater} />
        <ThemeButton />
        <SchoolSwitcher />
        <AccountMenu />
        <WindowControls height={headerHeight} />
      </Group>
    </DragRegion>
  );
}

const assessmentRouteId = '/signed-in/assessments/$assessmentId';

/**
 * An open assessment belongs to the school it was opened in: a change of
 * school closes it, which on the compact home screen also empties the stack of
 * pages above the list. It leaves no way back to it in the history either.
 */
function useCloseAssessmentOnSchoolChange() {
  const router = useRouter();
  useEffect(
    () =>
      useSchoolStore.subscribe((state, previous) => {
        if (!previous.schoolId || !state.schoolId || state.schoolId === previous.schoolId) return;
        if (router.state.matches.some((m) => m.routeId === assessmentRouteId))
          void router.navigate({ to: '/', replace: true });
      }),
    [router],
  );
}

/** A session the server no longer knows sends the user to sign in, and back here afterwards. */
function useSignInWhenSessionEnds() {
  const router = useRouter();
  const client = useQueryClient();
  useEffect(
    () =>
      watchSession(
        client,
        () => void router.navigate({ to: '/login', search: { redirect: router.state.location.href } }),
      ),
    [client, router],
  );
}

function SignedInLayout() {
  useCloseAssessmentOnSchoolChange();
  useSignInWhenSessionEnds();
  const compact = useCompact();
  const { schoolId } = useSchools();
  const activityOpen = useShellUi((s) => s.activityOpen);
  const setActivityOpen = useShellUi((s) => s.setActivityOpen);
  const [capture] = useState(appCaptureServices);
  // Confirmations and dialogs open only from signed-in screens; their provider (and the modal and
  // scroll-area code under it) stays out of the sign-in page's start-up.
  return (
    <CaptureServicesProvider value={capture}>
      <ModalsProvider>
        <div className={classes.shell}>
          {!compact && <Header />}
          <main className={classes.main}>
            <Outlet />
          </main>
          <ConnectivityBanner />
          <UploadKeepers />
          {compact && <AccountSheet />}
          <MarkingActivityPanel
            opened={activityOpen}
            onClose={() => setActivityOpen(false)}
            compact={compact}
            schoolId={schoolId}
          />
        </div>
      </ModalsProvider>
    </CaptureServicesProvider>
  );
}
