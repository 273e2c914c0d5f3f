import { describe, expect, it, vi } from 'vitest';
import { createAuthClient, authBaseUrl } from './auth';
import { ApiClient, type FetchLike, forSchool } from './client';
import { BrightfoldApiError, fieldErrors, messageWithFallback } from './errors';
import { isJobServiceUrl, routeJobServiceFetch } from './jobService';
import { buildQuery, buildUrl } from './request';
import { createResources } from './resources';
import { resolveApiBaseUrl } from './index';

interface Seen {
  url: string;
  init: RequestInit;
}

function stub(answer: () => Response | Promise<Response>) {
  const seen: Seen[] = [];
  const fetch: FetchLike = async (url, init) => {
    seen.push({ url, init });
    return answer();
  };
  return { seen, fetch };
}

const json = (body: unknown, init: ResponseInit = {}) =>
  new Response(JSON.stringify(body), { status: 200, headers: { 'content-type': 'application/json' }, ...init });

describe('request URLs', () => {
  it.each([
    ['trailing slashes on the base', 'https://api.test///', '/me', undefined, undefined, 'https://api.test/me'],
    ['empty base gives a relative path', '  ', '/me', undefined, undefined, '/me'],
    [
      'path parameters are encoded',
      'https://api.test',
      '/assessments/{id}/work-groups/{workGroupId}',
      { id: 'a/b', workGroupId: 'g 1' },
      undefined,
      'https://api.test/assessments/a%2Fb/work-groups/g%201',
    ],
    [
      'null, missing and empty arrays are left out',
      'https://api.test',
      '/classes',
      undefined,
      { a: null, b: undefined, c: [], limit: 100 },
      'https://api.test/classes?limit=100',
    ],
    [
      'nothing left gives no question mark',
      'https://api.test',
      '/classes',
      undefined,
      { a: null },
      'https://api.test/classes',
    ],
    [
      'arrays repeat their name, in order',
      'https://api.test',
      '/x',
      undefined,
      { tag: ['a', 'b&c'], z: 1 },
      'https://api.test/x?tag=a&tag=b%26c&z=1',
    ],
    [
      'objects give name[member]',
      'https://api.test',
      '/x',
      undefined,
      { filter: { status: 'graded', skip: null } },
      'https://api.test/x?filter[status]=graded',
    ],
    [
      'values are URL-encoded',
      'https://api.test',
      '/x',
      undefined,
      { q: 'Maths & Science ü', ok: false },
      'https://api.test/x?q=Maths%20%26%20Science%20%C3%BC&ok=false',
    ],
  ])('%s', (_name, base, path, params, query, expected) => {
    expect(buildUrl(base, path, params, query)).toBe(expected);
  });

  it('sends id lists as one comma-joined value and leaves out an empty search', async () => {
    const answers = [json({ data: [], meta: { total: 0 } }), json([])];
    const { seen, fetch } = stub(() => answers.shift()!);
    const api = createResources(new ApiClient({ baseUrl: 'https://api.test', fetch }));
    await api.assessments.list({ sort: 'recent', subjectIds: ['s1', 's2'], q: '', limit: 30, offset: 0 });
    await api.assessments.progress(['a1', 'a2']);
    expect(seen.map((s) => s.url)).toEqual([
      'https://api.test/assessments?sort=recent&subjectIds=s1%2Cs2&limit=30&offset=0',
      'https://api.test/assessments/progress?ids=a1%2Ca2',
    ]);
  });

  it('refuses a path whose parameter is missing', () => {
    expect(() => buildUrl('', '/assessments/{id}', {})).toThrow(/id/);
    expect(buildQuery(undefined)).toBe('');
  });
});

describe('request headers and bodies', () => {
  it('carries token, school, JSON body, extra headers and credentials', async () => {
    const { seen, fetch } = stub(() => json({}));
    const client = new ApiClient({ baseUrl: 'https://api.test', token: 't1', schoolId: 's1', fetch });
    await client.call({
      method: 'POST',
      path: '/gradewise/start-batch',
      body: { ids: ['p1'] },
      ...client.withOptions({ headers: { 'x-extra': '1' } }),
    });
    const { init } = seen[0]!;
    expect(init.headers).toEqual({
      'Content-Type': 'application/json',
      authorization: 'Bearer t1',
      'x-school-id': 's1',
      'x-extra': '1',
    });
    expect(init.body).toBe('{"ids":["p1"]}');
    expect(init.credentials).toBe('include');
    expect(init.redirect).toBe('follow');
  });

  it('sends a call made for a school with that school, whichever school is active', async () => {
    const { seen, fetch } = stub(() => json({}));
    const client = new ApiClient({ baseUrl: 'https://api.test', schoolId: 'sch_now', fetch });
    const signal = new AbortController().signal;
    await client.call({
      method: 'GET',
      path: '/me',
      ...forSchool('sch_before', { signal, headers: { 'x-extra': '1' } }),
    });
    await client.call({ method: 'GET', path: '/me', ...forSchool(null) });
    expect(seen.map((s) => (s.init.headers as Record<string, string>)['x-school-id'])).toEqual([
      'sch_before',
      'sch_now',
    ]);
    expect((seen[0]!.init.headers as Record<string, string>)['x-extra']).toBe('1');
    expect(seen[0]!.init.signal).toBe(signal);
  });

  it('sends form data unchanged without a content type, and nothing for cleared token and school', async () => {
    const { seen, fetch } = stub(() => json({}));
    const client = new ApiClient({ baseUrl: 'https://api.test', token: 't1', schoolId: 's1', fetch });
    client.setToken(null);
    client.setSchool(undefined);
    const form = new FormData();
    form.append('file', 'x');
    await client.call({ method: 'POST', path: '/upload', body: form });
    expect(seen[0]!.init.headers).toEqual({});
    expect(seen[0]!.init.body).toBe(form);
  });
});

describe('answer reading', () => {
  const read = async (response: () => Response, method: 'GET' | 'HEAD' = 'GET') => {
    const { fetch } = stub(response);
    return new ApiClient({ baseUrl: 'https://api.test', fetch }).call({ method, path: '/x' });
  };

  it.each([
    ['an object holding only data yields data', () => json({ data: { id: 1 } }), { id: 1 }],
    [
      'data with meta yields the whole page',
      () => json({ data: [1], meta: { total: 1 } }),
      { data: [1], meta: { total: 1 } },
    ],
    ['a bare object stays as it is', () => json({ id: 2 }), { id: 2 }],
    ['an array stays as it is', () => json([1, 2]), [1, 2]],
    ['204 yields nothing', () => new Response(null, { status: 204 }), undefined],
    ['an empty 200 yields nothing', () => new Response('', { status: 200 }), undefined],
    [
      'content-length 0 yields nothing',
      () => new Response('', { status: 200, headers: { 'content-length': '0' } }),
      undefined,
    ],
  ])('%s', async (_name, response, expected) => {
    await expect(read(response)).resolves.toEqual(expected);
  });

  it('reads nothing for a HEAD request', async () => {
    await expect(read(() => json({ data: 1 }), 'HEAD')).resolves.toBeUndefined();
  });

  it.each([
    [401, 'Your session has ended. Please sign in again.'],
    [403, "You don't have permission to do that."],
    [404, "We couldn't find what you were looking for."],
    [422, "That couldn't be done. Please try again."],
    [429, 'Too many requests right now. Please wait a moment and try again.'],
    [500, 'Something went wrong on our side. Please try again in a moment.'],
    [503, 'Something went wrong on our side. Please try again in a moment.'],
  ])('status %i without a recognised body says "%s"', async (status, message) => {
    for (const body of ['plain text failure', JSON.stringify({ message: 'no type or code' }), '']) {
      const error = await read(() => new Response(body, { status, headers: { 'x-request-id': 'req-h' } })).catch(
        (e: unknown) => e,
      );
      expect(error).toBeInstanceOf(BrightfoldApiError);
      expect(error).toMatchObject({
        status,
        type: 'internal',
        code: 'unknown',
        message,
        requestId: 'req-h',
        fields: {},
      });
    }
  });

  it('takes every field of a recognised error body, request id from the body first', async () => {
    const body = {
      type: 'validation',
      code: 'invalid_input',
      message: 'Check the adjustment.',
      requestId: 'req-b',
      fields: { adjustment: 'Must be a number.', reason: 'Too long.' },
      param: 'adjustment',
      details: { max: 10 },
    };
    const error = (await read(() => json(body, { status: 400, headers: { 'x-request-id': 'req-h' } })).catch(
      (e: unknown) => e,
    )) as BrightfoldApiError;
    expect(error).toMatchObject({ status: 400, ...body });
    expect(error.response?.status).toBe(400);
    expect(fieldErrors(error)).toEqual(body.fields);
    expect(messageWithFallback(error)).toBe('Check the adjustment.');
  });

  it('reports a network failure as status 0 and an abort as the abort error itself', async () => {
    const failing = new ApiClient({
      baseUrl: 'https://api.test',
      fetch: () => Promise.reject(new TypeError('Failed to fetch')),
    });
    await expect(failing.call({ method: 'GET', path: '/me' })).rejects.toMatchObject({
      status: 0,
      type: 'network',
      code: 'network_error',
      message: "Couldn't reach the brightfold server. Check your internet connection and try again.",
      response: undefined,
    });

    const controller = new AbortController();
    const abortable = new ApiClient({
      baseUrl: 'https://api.test',
      fetch: (_url, init) =>
        new Promise((_resolve, reject) =>
          init.signal?.addEventListener('abort', () => reject(new DOMException('Aborted', 'AbortError'))),
        ),
    });
    const pending = abortable.call({ method: 'GET', path: '/me', signal: controller.signal });
    controller.abort();
    const error = await pending.catch((e: unknown) => e);
    expect(error).not.toBeInstanceOf(BrightfoldApiError);
    expect((error as Error).name).toBe('AbortError');
  });

  it('tells its listeners of every call whose session the server refuses, and of no other failure', async () => {
    const statuses = [401, 403, 500, 401];
    const { fetch } = stub(() => json({}, { status: statuses.shift()! }));
    const client = new ApiClient({ baseUrl: 'https://api.test', fetch });
    const refused = vi.fn();
    const stop = client.onSessionRefused(refused);
    for (let i = 0; i < 3; i++)
      await expect(client.call({ method: 'GET', path: '/me' })).rejects.toBeInstanceOf(BrightfoldApiError);
    expect(refused).toHaveBeenCalledTimes(1);
    stop();
    await expect(client.call({ method: 'GET', path: '/me' })).rejects.toMatchObject({ status: 401 });
    expect(refused).toHaveBeenCalledTimes(1);
  });

  it('gives fallbacks for errors of other kinds', () => {
    expect(messageWithFallback(new Error('x'))).toBe('Something went wrong. Please try again.');
    expect(messageWithFallback('x', 'Couldn’t stop the marking.')).toBe('Couldn’t stop the marking.');
    expect(fieldErrors(new Error('x'))).toEqual({});
  });

  it('rejects an answer the screens cannot use as one API error', async () => {
    const { fetch } = stub(() => json({ data: { id: 'p1', status: 'graded' } }));
    const api = createResources(new ApiClient({ baseUrl: 'https://api.test', fetch }));
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await expect(api.gradewise.list({ limit: 100 })).rejects.toBeInstanceOf(BrightfoldApiError);
  });
});

describe('auth client', () => {
  it.each([
    ['https://api.test/', 'https://api.test/api/auth'],
    ['https://api.test/custom/auth', 'https://api.test/custom/auth'],
    ['', '/api/auth'],
  ])('base %s gives %s', (base, expected) => expect(authBaseUrl(base)).toBe(expected));

  it('stores a set-auth-token, also when a token is already held, and sends the bearer', async () => {
    let token: string | null = 'old';
    const { seen, fetch } = stub(() =>
      json({ user: { id: 'u1' }, session: {} }, { headers: { 'set-auth-token': 'new' } }),
    );
    const auth = createAuthClient({
      baseUrl: 'https://api.test',
      getToken: () => token,
      onToken: (t) => (token = t),
      fetch,
    });
    const result = await auth.getSession();
    expect(result.data?.user.id).toBe('u1');
    expect(token).toBe('new');
    expect(seen[0]!.url).toBe('https://api.test/api/auth/get-session');
    expect((seen[0]!.init.headers as Record<string, string>).authorization).toBe('Bearer old');
    expect(seen[0]!.init.credentials).toBe('include');
  });

  it('resolves a refusal with the server message and rejects only without an answer', async () => {
    const onToken = vi.fn();
    const refusing = createAuthClient({
      baseUrl: 'https://api.test',
      getToken: () => null,
      onToken,
      fetch: async () =>
        json(
          { message: 'Invalid email or password', code: 'INVALID' },
          { status: 401, headers: { 'set-auth-token': 'x' } },
        ),
    });
    await expect(refusing.signInEmail('a@b.c', 'x')).resolves.toEqual({
      data: null,
      error: { status: 401, message: 'Invalid email or password', code: 'INVALID' },
    });
    expect(onToken).not.toHaveBeenCalled();

    const dead = createAuthClient({
      baseUrl: 'https://api.test',
      getToken: () => null,
      onToken,
      fetch: () => Promise.reject(new TypeError('offline')),
    });
    await expect(dead.signInGuest('teacher')).rejects.toThrow('offline');
  });

  it('reads guest roles, an absent list meaning none', async () => {
    const answers = [json({ roles: ['teacher', 'pupil'] }), json({}), new Response('null')];
    const auth = createAuthClient({
      baseUrl: 'https://api.test',
      getToken: () => null,
      onToken: () => {},
      fetch: async () => answers.shift()!,
    });
    expect((await auth.guestRoles()).data).toEqual(['teacher', 'pupil']);
    expect((await auth.guestRoles()).data).toEqual([]);
    expect((await auth.guestRoles()).data).toEqual([]);
  });
});

describe('base URL and job-service routing', () => {
  it.each([
    [{ protocol: 'http:', origin: 'http://127.0.0.1:45123' }, 'http://127.0.0.1:45123'],
    [{ protocol: 'https:', origin: 'https://gradewise.school' }, 'https://gradewise.school'],
    [{ protocol: 'gradewise:', origin: 'gradewise://app' }, 'http://127.0.0.1:8787'],
    [undefined, 'http://127.0.0.1:8787'],
  ])('page at %o talks to %s', (location, expected) => {
    expect(resolveApiBaseUrl(location, 'http://127.0.0.1:8787')).toBe(expected);
  });

  const hosts = { apiHost: 'https://api.jobs.example', domain: 'jobs.example' };
  it.each([
    ['https://api.jobs.example/realtime/v1/runs/1', true],
    ['https://stream.eu.jobs.example/x', true],
    ['https://jobs.example.evil.test/x', false],
    ['https://notjobs.example/x', false],
    ['https://api.test/gradewise', false],
    ['/relative', false],
  ])('%s goes to the host: %s', (url, native) => {
    expect(isJobServiceUrl(url, hosts)).toBe(native);
  });

  it('hands job-service requests to the native fetch with method, headers, body and signal', async () => {
    const browser = vi.fn<FetchLike>(async () => new Response('b'));
    const native = vi.fn<FetchLike>(async () => new Response('n'));
    const routed = routeJobServiceFetch(browser, native, hosts);
    const signal = new AbortController().signal;
    await routed('https://api.jobs.example/runs', { method: 'POST', headers: { a: '1' }, body: '{}', signal });
    await routed(new URL('https://api.test/me'));
    expect(native).toHaveBeenCalledWith('https://api.jobs.example/runs', {
      method: 'POST',
      headers: { a: '1' },
      body: '{}',
      signal,
    });
    expect(browser).toHaveBeenCalledWith('https://api.test/me', {});
  });
});
