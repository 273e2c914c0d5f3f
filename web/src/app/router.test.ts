import { afterEach, describe, expect, it, vi } from 'vitest';
import { queryClient } from './queryCache';
import { startFirstScreen } from './router';
import { sessionAtEntry } from './session';

const tokenKey = 'gradewise.session-token';

afterEach(() => {
  vi.unstubAllGlobals();
  localStorage.clear();
  queryClient.clear();
});

describe('starting the first screen', () => {
  it.each([
    ['no stored token', null, ['/api/auth/get-session', '/api/auth/guest']],
    ['a stored token', 'tok-1', ['/api/auth/get-session']],
  ])('with %s, the session is read once and the guest roles only on the way to sign-in', async (_, token, asked) => {
    if (token) localStorage.setItem(tokenKey, token);
    const paths: string[] = [];
    vi.stubGlobal(
      'fetch',
      vi.fn(async (input: RequestInfo | URL) => {
        const path = new URL(input instanceof Request ? input.url : String(input)).pathname;
        paths.push(path);
        const body = path.endsWith('/guest') ? { roles: ['teacher'] } : null;
        return new Response(JSON.stringify(body), { status: 200, headers: { 'content-type': 'application/json' } });
      }),
    );
    const started = startFirstScreen();
    expect(await sessionAtEntry(queryClient)).toEqual({ kind: 'none' });
    await started;
    expect([...paths].sort()).toEqual(asked);
  });
});
