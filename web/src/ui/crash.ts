/**
 * Crash reporting. It is off while the reporting address is empty, which is
 * how this build ships; the scrubbing below decides what an event may carry
 * if a deployment turns it on.
 */
import { BrightfoldApiError } from '../api/errors';
import { profile } from '../lib/profile';

export interface CrashEvent {
  environment?: string;
  tags?: Record<string, string>;
  message?: string;
  user?: Record<string, unknown>;
  request?: { url?: string; headers?: Record<string, string>; [k: string]: unknown };
  exception?: { values?: { type?: string; value?: string }[] };
  breadcrumbs?: { category?: string; message?: string; data?: Record<string, unknown> }[];
  extra?: Record<string, unknown>;
  [k: string]: unknown;
}

/** Query strings and fragments are cut from every URL in free text. */
export function stripUrlQueries(text: string): string {
  return text.replace(/\b((?:https?|gradewise|wss?):\/\/[^\s?#"'<>]*)[?#][^\s"'<>]*/gi, '$1');
}

function stripUrl(url: string): string {
  return url.replace(/[?#].*$/, '');
}

/**
 * What an event may carry: of the user only the id, of the request only its
 * URL (without query) and User-Agent; no cookies, bodies or console output.
 * Returns null for events that must not be sent.
 */
let reportedUserId: string | null = null;

export function scrubEvent(event: CrashEvent, error: unknown): CrashEvent | null {
  if (error instanceof BrightfoldApiError && error.status < 500) return null;
  const out: CrashEvent = { ...event, environment: 'production', tags: { ...(event.tags ?? {}), app: 'gradewise' } };
  if (error instanceof BrightfoldApiError && error.requestId) out.tags = { ...out.tags, request_id: error.requestId };
  const userId = event.user?.id ?? reportedUserId;
  if (event.user || userId) out.user = userId === undefined || userId === null ? {} : { id: userId };
  if (event.request) {
    const userAgent = event.request.headers?.['User-Agent'] ?? event.request.headers?.['user-agent'];
    out.request = {
      ...(event.request.url ? { url: stripUrl(event.request.url) } : {}),
      ...(userAgent ? { headers: { 'User-Agent': userAgent } } : {}),
    };
  }
  if (event.message) out.message = stripUrlQueries(event.message);
  if (event.exception?.values) {
    out.exception = {
      values: event.exception.values.map((v) => (v.value ? { ...v, value: stripUrlQueries(v.value) } : v)),
    };
  }
  if (event.breadcrumbs) {
    out.breadcrumbs = event.breadcrumbs
      .filter((b) => b.category !== 'console')
      .map((b) => {
        if (!b.data) return b;
        const data = { ...b.data };
        for (const field of ['url', 'from', 'to'])
          if (typeof data[field] === 'string') data[field] = stripUrl(data[field]);
        return { ...b, data };
      });
  }
  delete out.extra;
  return out;
}

export const crashReportingEnabled = profile.errorReportingDsn.trim() !== '';

/** Keeps the signed-in user's id for reports (the only user field they carry). */
export function setCrashUser(id: string | null): void {
  reportedUserId = id;
}

/** Errors the rendering catches: written to the console, and reported when reporting is on. */
export function reportRenderError(error: unknown): void {
  console.error(error);
  // No sink ships with this build: with an address configured, a deployment
  // sends `scrubEvent(...)` of each event here.
}
