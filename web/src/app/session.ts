/**
 * Who is signed in: the stored session token, the session query and the
 * sign-in, guest sign-in and sign-out sequences.
 */
import { type QueryClient, onlineManager, queryOptions, useQuery } from '@tanstack/react-query';
import { apiClient, authClient, onAuthToken, sessionTokenKey, setApiToken } from '../api';
import type { AuthResult } from '../api/auth';
import type { Session, SessionUser } from '../api/types';
import { safeStorage } from '../lib/storage';
import { reportReachable } from '../lib/online';
import { clearQueryCache } from './queryCache';
import { keys } from '../domain/queryKeys';
import { useSchoolStore } from '../ops/schools';

setApiToken(safeStorage.get(sessionTokenKey));

/** Whether a session token is stored: a hint of the first screen, never a proof of a session. */
export function hasStoredToken(): boolean {
  return safeStorage.get(sessionTokenKey) !== null;
}
onAuthToken((token) => safeStorage.set(sessionTokenKey, token));

export const sessionQuery = queryOptions({
  queryKey: keys.session(),
  queryFn: async () => {
    let result: AuthResult<Session>;
    try {
      result = await authClient.getSession();
    } catch (error) {
      reportReachable(false);
      throw error;
    }
    reportReachable(true);
    // A refused token is a session without a user; the token stays until a sign-in or sign-out replaces it.
    return result.error ? null : result.data;
  },
  staleTime: 5 * 60_000,
  // This read is itself a connectivity check, so it runs while the client counts as offline;
  // once it has found the client offline another try cannot do better.
  networkMode: 'always',
  retry: (failures) => failures < 1 && onlineManager.isOnline(),
  // That network mode turns off reading again on reconnect, which is how a start without a
  // connection learns who is signed in, or that the token was refused, once the server is back.
  refetchOnReconnect: true,
});

/**
 * Keeps the signed-in area true to the session: any call that the server
 * refuses with 401 has the session read again, and a session read that finds
 * no user calls `signedOut`, so a refused token leads to the sign-in page
 * instead of leaving every screen on "Your session has ended…". Returns the
 * function that stops watching.
 */
export function watchSession(client: QueryClient, signedOut: () => void): () => void {
  const stopRefusals = apiClient.onSessionRefused(
    () => void client.refetchQueries({ queryKey: keys.session(), exact: true }, { cancelRefetch: false }),
  );
  const stopReads = client.getQueryCache().subscribe((event) => {
    if (event.type !== 'updated' || event.query.queryKey[0] !== keys.session()[0] || event.action.type !== 'success')
      return;
    if (!(event.query.state.data as Session | undefined)?.user) signedOut();
  });
  return () => {
    stopRefusals();
    stopReads();
  };
}

/** Whether the server answers at all; a refusal proves the connection as well as a session does. */
export function serverAnswers(): Promise<boolean> {
  return authClient.getSession().then(
    () => true,
    () => false,
  );
}

export type SessionAtEntry = { kind: 'user'; user: SessionUser } | { kind: 'none' } | { kind: 'unreachable' };

/**
 * What a route guard knows of the session. With no answer from the server a
 * stored token still counts: the user works from the cached lists until the
 * server is back, instead of being sent away or shown an error.
 */
export async function sessionAtEntry(client: QueryClient): Promise<SessionAtEntry> {
  try {
    const session = await client.ensureQueryData(sessionQuery);
    return session?.user ? { kind: 'user', user: session.user } : { kind: 'none' };
  } catch {
    return safeStorage.get(sessionTokenKey) ? { kind: 'unreachable' } : { kind: 'none' };
  }
}

export function useSessionUser(): SessionUser | null {
  return useQuery(sessionQuery).data?.user ?? null;
}

export const guestRolesQuery = queryOptions({
  queryKey: keys.guestRoles(),
  queryFn: async () => {
    const result = await authClient.guestRoles();
    return result.error ? [] : result.data;
  },
  staleTime: 5 * 60_000,
});

/** Guest roles the client knows, in the order their buttons show. */
export const knownGuestRoles = [
  { role: 'teacher', label: 'Guest teacher' },
  { role: 'school_admin', label: 'Guest administrator' },
] as const;

export type SignInOutcome = { ok: true } | { ok: false; message: string };

async function signInWith(
  call: () => Promise<AuthResult<unknown>>,
  refused: string,
  unreachable: string,
): Promise<SignInOutcome> {
  let result: AuthResult<unknown>;
  try {
    result = await call();
  } catch {
    return { ok: false, message: unreachable };
  }
  if (result.error) return { ok: false, message: result.error.message || refused };
  await clearQueryCache();
  return { ok: true };
}

export function signInWithEmail(email: string, password: string): Promise<SignInOutcome> {
  return signInWith(
    () => authClient.signInEmail(email.trim(), password),
    'Sign in failed. Check your credentials.',
    "Couldn't sign in. Check your connection and try again.",
  );
}

export function signInAsGuest(role: string): Promise<SignInOutcome> {
  const unavailable = "Guest sign-in isn't available right now.";
  return signInWith(() => authClient.signInGuest(role), unavailable, unavailable);
}

/**
 * Signs out strictly step by step. When the server cannot be reached at all
 * the later steps do not run and the user stays signed in.
 */
export async function signOut(goToLogin: () => Promise<void> | void): Promise<void> {
  await authClient.signOut();
  safeStorage.remove(sessionTokenKey);
  setApiToken(null);
  useSchoolStore.getState().setSchool(null);
  await clearQueryCache();
  await goToLogin();
}
