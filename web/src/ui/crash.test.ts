import { describe, expect, it } from 'vitest';
import { BrightfoldApiError } from '../api/errors';
import { crashReportingEnabled, scrubEvent, setCrashUser, stripUrlQueries } from './crash';

const apiError = (status: number, requestId?: string) =>
  new BrightfoldApiError({ status, type: 'internal', code: 'unknown', message: 'x', requestId });

describe('crash reporting', () => {
  it('ships switched off', () => expect(crashReportingEnabled).toBe(false));

  it.each([
    [0, false],
    [401, false],
    [422, false],
    [499, false],
    [500, true],
    [503, true],
  ])('an API error of status %i is sent: %s', (status, sent) => {
    expect(scrubEvent({}, apiError(status)) !== null).toBe(sent);
  });

  it('keeps only what it may', () => {
    setCrashUser('u1');
    const event = scrubEvent(
      {
        message: 'Failed https://api.test/me?token=abc#frag and gradewise://app/x?y=1',
        user: { id: 'u7', email: 'a@b.c', ip_address: '1.2.3.4' },
        request: {
          url: 'https://api.test/classes?academicYearId=y1',
          headers: { 'User-Agent': 'UA', Cookie: 'c=1', authorization: 'Bearer t' },
          cookies: { c: '1' },
          data: '{"password":"x"}',
          query_string: 'a=1',
        },
        exception: { values: [{ type: 'Error', value: 'GET https://api.test/x?secret=1 failed' }] },
        breadcrumbs: [
          { category: 'fetch', data: { url: 'https://api.test/a?b=c', method: 'GET' } },
          { category: 'navigation', data: { from: '/login?redirect=%2F', to: '/#x' } },
          { category: 'console', message: 'password typed' },
        ],
        extra: { locals: 1 },
      },
      apiError(502, 'req-1'),
    )!;
    expect(event).toEqual({
      environment: 'production',
      tags: { app: 'gradewise', request_id: 'req-1' },
      message: 'Failed https://api.test/me and gradewise://app/x',
      user: { id: 'u7' },
      request: { url: 'https://api.test/classes', headers: { 'User-Agent': 'UA' } },
      exception: { values: [{ type: 'Error', value: 'GET https://api.test/x failed' }] },
      breadcrumbs: [
        { category: 'fetch', data: { url: 'https://api.test/a', method: 'GET' } },
        { category: 'navigation', data: { from: '/login', to: '/' } },
      ],
    });
    expect(scrubEvent({}, new Error('boom'))!.user).toEqual({ id: 'u1' });
    setCrashUser(null);
    expect(scrubEvent({}, new Error('boom'))!.user).toBeUndefined();
  });

  it('strips queries from every URL in text', () => {
    expect(stripUrlQueries('see http://a.test/p?q=1, then https://b.test/#top.')).toBe(
      'see http://a.test/p then https://b.test/',
    );
  });
});
