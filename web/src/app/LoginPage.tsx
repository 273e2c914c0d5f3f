/** The sign-in page. */
import { Alert, Button, Divider, Group, PasswordInput, Stack, Text, TextInput, Title, Tooltip } from '@mantine/core';
import { IconChecks, IconScan, IconSparkles } from '@tabler/icons-react';
import { useQuery } from '@tanstack/react-query';
import { createLazyRoute, useNavigate } from '@tanstack/react-router';
import { type FormEvent, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { drawsWindowControls, hostWindow, platform } from '../native';
import { Logo } from '../ui/Logo';
import { DragRegion, WindowControls } from '../ui/WindowControls';
import { useCompact } from '../ui/layout';
import { type EarlySignIn, readEarlySignIn, removeEarlySignIn } from './earlySignIn';
import classes from './LoginPage.module.css';
import { safeRedirect } from './redirect';
import { type SignInOutcome, guestRolesQuery, knownGuestRoles, signInAsGuest, signInWithEmail } from './session';
import { runWindowSteps } from './windowChain';

export const loginLazyRoute = createLazyRoute('/login')({ component: LoginPage });

export const tagline = 'Sign in with your school staff account to start marking.';
const typingMs = 32;

export function validateEmail(value: string): string | null {
  const email = value.trim();
  if (email === '') return 'Enter your email.';
  if (!/^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(email)) return 'Enter a valid email address.';
  return null;
}

export function validatePassword(value: string): string | null {
  return value === '' ? 'Enter your password.' : null;
}

function useSignInWindowSize(): void {
  useEffect(() => {
    if (!platform.inShell || platform.mobile) return;
    runWindowSteps([
      hostWindow.unmaximize,
      () => hostWindow.setMaximizable(false),
      () => hostWindow.setResizable(false),
      () => hostWindow.setSize(960, 640),
      hostWindow.center,
    ]);
    return () => {
      runWindowSteps([
        () => hostWindow.setResizable(true),
        () => hostWindow.setMaximizable(true),
        () => hostWindow.setSize(1100, 720),
        hostWindow.center,
      ]);
    };
  }, []);
}

function TypedTagline() {
  const [shown, setShown] = useState(0);
  useEffect(() => {
    if (shown >= tagline.length) return;
    const timer = window.setTimeout(() => setShown((n) => n + 1), typingMs);
    return () => window.clearTimeout(timer);
  }, [shown]);
  const done = shown >= tagline.length;
  return (
    <Text c="dimmed" aria-label={tagline} className={classes.tagline}>
      <span aria-hidden>{tagline.slice(0, shown)}</span>
      {!done && <span aria-hidden className={classes.caret} />}
    </Text>
  );
}

const features = [
  { label: 'Scan', description: 'Capture answer sheets from any device', icon: IconScan },
  { label: 'Mark', description: 'AI grades each question with feedback', icon: IconSparkles },
  { label: 'Apply', description: 'Push totals straight to the gradebook', icon: IconChecks },
];

function LoginPage() {
  useSignInWindowSize();
  const { redirect } = loginLazyRoute.useSearch();
  const navigate = useNavigate();
  // Narrow means a phone or a narrow browser window, never the program's own sign-in window.
  const compact = useCompact();
  const guestRoles = useQuery(guestRolesQuery);
  const offered = knownGuestRoles.filter((g) => guestRoles.data?.includes(g.role));

  // What the teacher typed into the early form while the client loaded carries over.
  const [early] = useState<EarlySignIn | null>(() => readEarlySignIn());
  const [email, setEmail] = useState(early?.email ?? '');
  const [password, setPassword] = useState(early?.password ?? '');
  const form = useRef<HTMLFormElement>(null);
  const emailInput = useRef<HTMLInputElement>(null);
  const passwordInput = useRef<HTMLInputElement>(null);
  const [emailError, setEmailError] = useState<string | null>(null);
  const [passwordError, setPasswordError] = useState<string | null>(null);
  const [formError, setFormError] = useState<string | null>(null);
  const [busy, setBusy] = useState<null | 'form' | string>(null);
  const [passwordVisible, setPasswordVisible] = useState(false);

  const finish = async (outcome: SignInOutcome) => {
    if (!outcome.ok) {
      setFormError(outcome.message);
      setBusy(null);
      return;
    }
    await navigate({ to: safeRedirect(redirect) });
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    const e = validateEmail(email);
    const p = validatePassword(password);
    setEmailError(e);
    setPasswordError(p);
    if (e || p || busy) return;
    setFormError(null);
    setBusy('form');
    await finish(await signInWithEmail(email, password));
  };

  // Takes the early form's place in the same frame: its focus and caret, and a submit it had already received.
  useLayoutEffect(() => {
    removeEarlySignIn();
    if (!early) return;
    const focus = early.focus;
    const field =
      focus?.field === 'password' ? passwordInput.current : focus?.field === 'email' ? emailInput.current : null;
    field?.focus();
    if (focus?.selection) field?.setSelectionRange(...focus.selection);
    if (early.submitted) form.current?.requestSubmit();
  }, [early]);

  const guest = async (role: string) => {
    if (busy) return;
    setFormError(null);
    setBusy(role);
    await finish(await signInAsGuest(role));
  };

  return (
    <div className={classes.page}>
      <DragRegion className={classes.drag}>{drawsWindowControls && <WindowControls />}</DragRegion>
      <div className={classes.left}>
        <Stack className={classes.column} gap="lg">
          <Group gap="sm">
            <Logo size={40} tile />
            <Text fw={700} size="lg">
              Gradewise
            </Text>
          </Group>
          <div>
            <Title order={1} size="h2">
              Welcome back
            </Title>
            <TypedTagline />
          </div>
          <form ref={form} onSubmit={submit} noValidate>
            <Stack gap="sm">
              {formError && (
                <Alert color="red" role="alert" variant="light">
                  {formError}
                </Alert>
              )}
              <TextInput
                label="Email"
                ref={emailInput}
                type="email"
                autoFocus={early === null}
                autoComplete="username"
                placeholder="teacher@yourschool.edu"
                value={email}
                onChange={(ev) => setEmail(ev.currentTarget.value)}
                onBlur={() => setEmailError(validateEmail(email))}
                error={emailError}
              />
              <PasswordInput
                ref={passwordInput}
                label="Password"
                autoComplete="current-password"
                placeholder="Enter your password"
                value={password}
                onChange={(ev) => setPassword(ev.currentTarget.value)}
                onBlur={() => setPasswordError(validatePassword(password))}
                error={passwordError}
                visible={passwordVisible}
                onVisibilityChange={setPasswordVisible}
                visibilityToggleButtonProps={{ 'aria-label': passwordVisible ? 'Hide password' : 'Show password' }}
              />
              <Button type="submit" fullWidth disabled={busy !== null}>
                {busy === 'form' ? 'Signing in…' : 'Sign in'}
              </Button>
            </Stack>
          </form>
          {offered.length > 0 && (
            <Stack gap="xs">
              <Divider label="or explore the demo school" labelPosition="center" />
              <Group gap="sm">
                {offered.map((g) => (
                  <Button
                    key={g.role}
                    className={classes.guest}
                    variant="default"
                    disabled={busy !== null}
                    onClick={() => void guest(g.role)}
                  >
                    {busy === g.role ? 'Signing in…' : g.label}
                  </Button>
                ))}
              </Group>
            </Stack>
          )}
          <Text size="sm" c="dimmed">
            Trouble signing in? Contact your school administrator.
          </Text>
        </Stack>
      </div>
      {!compact && (
        <div className={classes.right}>
          <img src="/illustrations/teacher.svg" alt="" className={classes.illustration} />
          <Group gap="sm" justify="center">
            {features.map(({ label, description, icon: Icon }) => (
              <Tooltip key={label} label={description}>
                <span className={classes.chip} tabIndex={0}>
                  <Icon size={16} />
                  {label}
                </span>
              </Tooltip>
            ))}
          </Group>
        </div>
      )}
    </div>
  );
}
