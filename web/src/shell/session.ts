/**
 * Who is signed in: the stored session token, the session query and the
 * sign-in, guest sign-in and sign-out sequences.
 */
import { queryOptions, useQuery } from '@tanstack/react-query';
import { authClient, onAuthToken, sessionTokenKey, setApiToken } from '../api';
import type { AuthResult } from '../api/auth';
import type { SessionUser } from '../api/types';
import { safeStorage } from '../lib/storage';
import { clearQueryCache } from './queryCache';
import { useSchoolStore } from './schools';

setApiToken(safeStorage.get(sessionTokenKey));
onAuthToken((token) => safeStorage.set(sessionTokenKey, token));

export const sessionQuery = queryOptions({
  queryKey: ['session'],
  queryFn: async () => {
    const result = await authClient.getSession();
    // A refused token is a session without a user; the token stays until a sign-in or sign-out replaces it.
    return result.error ? null : result.data;
  },
  staleTime: 5 * 60_000,
});

export function useSessionUser(): SessionUser | null {
  return useQuery(sessionQuery).data?.user ?? null;
}

export const guestRolesQuery = queryOptions({
  queryKey: ['guest-roles'],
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

async function signInWith(call: () => Promise<AuthResult<unknown>>, refused: string, unreachable: string): Promise<SignInOutcome> {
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
