import { QueryClient, QueryObserver, onlineManager } from '@tanstack/react-query';
import { del, get, set } from 'idb-keyval';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api, apiClient } from '../api';
import { persistedCacheKey, queryClient } from './queryCache';
import { useSchoolStore } from '../ops/schools';
import { sessionAtEntry, sessionQuery, signInAsGuest, signInWithEmail, signOut, watchSession } from './session';

const tokenKey = 'gradewise.session-token';

function answer(status: number, body: unknown, headers: Record<string, string> = {}) {
  return new Response(JSON.stringify(body), { status, headers: { 'content-type': 'application/json', ...headers } });
}

beforeEach(async () => {
  localStorage.setItem(tokenKey, 'tok-1');
  useSchoolStore.getState().setSchool('s1');
  queryClient.setQueryData(['me', 's1'], { schools: [] });
  await set(persistedCacheKey, { buster: 'x', timestamp: 1, clientState: { queries: [], mutations: [] } });
});
afterEach(async () => {
  vi.unstubAllGlobals();
  onlineManager.setOnline(true);
  localStorage.clear();
  queryClient.clear();
  await del(persistedCacheKey);
});

describe('sign-out', () => {
  it('runs every step in order and lands on /login last', async () => {
    const fetch = vi.fn(async () => answer(200, { success: true }));
    vi.stubGlobal('fetch', fetch);
    const seenAtNavigation: unknown[] = [];
    await signOut(async () => {
      seenAtNavigation.push(
        localStorage.getItem(tokenKey),
        useSchoolStore.getState().schoolId,
        queryClient.getQueryData(['me', 's1']),
        await get(persistedCacheKey),
      );
    });
    expect(fetch).toHaveBeenCalledOnce();
    expect(seenAtNavigation).toEqual([null, null, undefined, undefined]);
    expect(apiClient.getSchool()).toBeNull();
  });

  it('stops when the server cannot be reached, leaving the user signed in', async () => {
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => Promise.reject(new TypeError('Failed to fetch'))),
    );
    const navigate = vi.fn();
    await expect(signOut(navigate)).rejects.toThrow();
    expect(navigate).not.toHaveBeenCalled();
    expect(localStorage.getItem(tokenKey)).toBe('tok-1');
    expect(useSchoolStore.getState().schoolId).toBe('s1');
    expect(await get(persistedCacheKey)).toBeDefined();
  });
});

describe('sign-in outcomes', () => {
  it.each([
    [
      'server message',
      () => answer(401, { message: 'Invalid email or password.', code: 'X' }),
      'Invalid email or password.',
      'Invalid email or password.',
    ],
    [
      'refusal without a message',
      () => answer(500, {}),
      'Sign in failed. Check your credentials.',
      "Guest sign-in isn't available right now.",
    ],
    [
      'no answer',
      () => Promise.reject(new TypeError('offline')),
      "Couldn't sign in. Check your connection and try again.",
      "Guest sign-in isn't available right now.",
    ],
  ])('%s', async (_name, reply, emailMessage, guestMessage) => {
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => reply()),
    );
    expect(await signInWithEmail(' a@b.test ', 'pw')).toEqual({ ok: false, message: emailMessage });
    expect(await signInAsGuest('teacher')).toEqual({ ok: false, message: guestMessage });
    expect(queryClient.getQueryData(['me', 's1'])).toBeDefined();
  });

  it('stores the new token, trims the e-mail and clears the cache on success', async () => {
    const fetch = vi.fn(async (_url: string, _init: RequestInit) =>
      answer(200, { user: {} }, { 'set-auth-token': 'tok-2' }),
    );
    vi.stubGlobal('fetch', fetch);
    expect(await signInWithEmail(' a@b.test ', ' pw ')).toEqual({ ok: true });
    expect(JSON.parse(fetch.mock.calls[0]![1].body as string)).toEqual({ email: 'a@b.test', password: ' pw ' });
    expect(localStorage.getItem(tokenKey)).toBe('tok-2');
    expect(queryClient.getQueryData(['me', 's1'])).toBeUndefined();
    expect(await get(persistedCacheKey)).toBeUndefined();
  });
});

describe('the session at a route entry', () => {
  const user = { id: 'u1', name: 'Ada', email: 'ada@school.test' };
  it.each([
    ['a user', () => answer(200, { user, session: {} }), true, { kind: 'user', user }, true],
    ['a refused token', () => answer(401, { message: 'no' }), true, { kind: 'none' }, true],
    [
      'no answer with a stored token',
      () => Promise.reject(new TypeError('Failed to fetch')),
      true,
      { kind: 'unreachable' },
      false,
    ],
    ['no answer and no token', () => Promise.reject(new TypeError('Failed to fetch')), false, { kind: 'none' }, false],
  ])('%s', async (_name, reply, tokenStored, expected, online) => {
    if (!tokenStored) localStorage.removeItem(tokenKey);
    onlineManager.setOnline(!online);
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => reply()),
    );
    const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
    expect(await sessionAtEntry(client)).toEqual(expected);
    // The session read is a connectivity check: it runs while offline and its outcome sets the online state.
    expect(onlineManager.isOnline()).toBe(online);
  });
});

describe('the session after the start', () => {
  const user = { id: 'u1', name: 'Ada', email: 'ada@school.test' };
  /**
   * The auth server answers each session read with the next of `sessions` (the last one stays);
   * every other call is answered with `status`.
   */
  function sessionReads(sessions: (object | null | 'unreachable')[], status = 200) {
    const fetch = vi.fn(async (url: string) => {
      if (!String(url).endsWith('/api/auth/get-session')) return answer(status, {});
      const next = sessions.length > 1 ? sessions.shift()! : sessions[0]!;
      if (next === 'unreachable') throw new TypeError('Failed to fetch');
      return answer(200, next);
    });
    vi.stubGlobal('fetch', fetch);
    return fetch;
  }
  let client: QueryClient;
  let stops: (() => void)[];
  beforeEach(() => {
    client = new QueryClient();
    client.mount();
    stops = [() => client.unmount()];
  });
  afterEach(() => {
    for (const stop of stops) stop();
    client.clear();
  });
  const observeSession = () => {
    const observer = new QueryObserver(client, sessionQuery);
    stops.push(observer.subscribe(() => {}));
    return observer;
  };

  it.each([
    ['finds the user', { user, session: {} }, false],
    ['finds the token refused', null, true],
  ])(
    'after a start without a connection, is read again when the connection returns, and %s',
    async (_name, later, signsIn) => {
      sessionReads(['unreachable', later]);
      const signedOut = vi.fn();
      stops.push(watchSession(client, signedOut));
      const observer = observeSession();
      await vi.waitFor(() => expect(observer.getCurrentResult().status).toBe('error'));
      expect(onlineManager.isOnline()).toBe(false);
      onlineManager.setOnline(true);
      await vi.waitFor(() => expect(observer.getCurrentResult().status).toBe('success'));
      expect(observer.getCurrentResult().data?.user ?? null).toEqual(signsIn ? null : user);
      expect(signedOut).toHaveBeenCalledTimes(signsIn ? 1 : 0);
    },
  );

  const sessionRead = () =>
    new Promise<void>((resolve) =>
      stops.push(
        client.getQueryCache().subscribe((e) => {
          if (e.type === 'updated' && e.action.type === 'success' && e.query.queryKey[0] === 'session') resolve();
        }),
      ),
    );

  it.each<[string, () => Promise<unknown>, number, object | null, boolean, boolean]>([
    ['a read refused, the token revoked', () => api.assessments.list({}), 401, null, true, true],
    ['a change refused, the token revoked', () => api.assessments.delete('asm_1'), 401, null, true, true],
    [
      'a read refused while the server still knows the session',
      () => api.assessments.list({}),
      401,
      { user, session: {} },
      true,
      false,
    ],
    ['a read failing for another reason', () => api.assessments.list({}), 500, null, false, false],
  ])(
    '%s: reads the session again only after a refusal, and sends to sign-in only when it has no user',
    async (_name, call, status, later, rereads, signsIn) => {
      const fetch = sessionReads([{ user, session: {} }, later], status);
      const observer = observeSession();
      await vi.waitFor(() => expect(observer.getCurrentResult().data?.user).toEqual(user));
      const signedOut = vi.fn();
      stops.push(watchSession(client, signedOut));
      const reread = sessionRead();
      await expect(call()).rejects.toMatchObject({ status });
      // The refusal has the session read at once.
      expect(client.isFetching({ queryKey: ['session'] })).toBe(rereads ? 1 : 0);
      if (rereads) await reread;
      expect(fetch.mock.calls.filter(([url]) => String(url).endsWith('/get-session'))).toHaveLength(rereads ? 2 : 1);
      expect(signedOut).toHaveBeenCalledTimes(signsIn ? 1 : 0);
    },
  );
});
