/**
 * The auth client: sign-in, guest sign-in, sign-out and the current session
 * under the auth path of the server. Its calls resolve with data or an error
 * record and reject only when no answer came.
 */
import type { FetchLike } from './client';
import { normaliseBaseUrl, parseJsonOrText } from './request';
import { type Session, guestRolesSchema, sessionSchema } from './types';

export interface AuthError {
  status: number;
  message?: string;
  code?: string;
}

export type AuthResult<T> = { data: T; error: null } | { data: null; error: AuthError };

export interface AuthClientOptions {
  baseUrl: string;
  /** The stored session token at the moment of each request. */
  getToken: () => string | null;
  /** Receives a token the server hands out through `set-auth-token`. */
  onToken: (token: string) => void;
  fetch?: FetchLike;
}

/** The auth base: the API base followed by /api/auth, unless the base already has a path of its own. */
export function authBaseUrl(baseUrl: string): string {
  const base = normaliseBaseUrl(baseUrl);
  if (base === '') return '/api/auth';
  try {
    const url = new URL(base);
    if (url.pathname !== '/' && url.pathname !== '') return base;
  } catch {
    // A relative base keeps its own path when it has one.
    if (base.startsWith('/')) return base;
  }
  return `${base}/api/auth`;
}

function errorFrom(status: number, body: unknown): AuthError {
  if (body && typeof body === 'object') {
    const b = body as { message?: unknown; code?: unknown; error?: { message?: unknown; code?: unknown } };
    const source = b.error && typeof b.error === 'object' ? b.error : b;
    return {
      status,
      ...(typeof source.message === 'string' ? { message: source.message } : {}),
      ...(typeof source.code === 'string' ? { code: source.code } : {}),
    };
  }
  return { status };
}

export function createAuthClient(options: AuthClientOptions) {
  const base = authBaseUrl(options.baseUrl);
  const fetcher: FetchLike = options.fetch ?? ((input, init) => globalThis.fetch(input, init));

  async function request(method: 'GET' | 'POST', path: string, body?: unknown): Promise<AuthResult<unknown>> {
    const headers: Record<string, string> = {};
    const token = options.getToken();
    if (token) headers.authorization = `Bearer ${token}`;
    if (body !== undefined) headers['Content-Type'] = 'application/json';
    // No catch: a request that got no answer rejects, which the sign-in page reports as a connection problem.
    const response = await fetcher(`${base}${path}`, {
      method,
      headers,
      body: body === undefined ? null : JSON.stringify(body),
      credentials: 'include',
    });
    const text = await response.text();
    const parsed = text.trim() === '' ? null : parseJsonOrText(text);
    if (!response.ok) return { data: null, error: errorFrom(response.status, parsed) };
    const token2 = response.headers.get('set-auth-token');
    if (token2) options.onToken(token2);
    return { data: parsed, error: null };
  }

  return {
    async getSession(): Promise<AuthResult<Session>> {
      const result = await request('GET', '/get-session');
      if (result.error) return result;
      const parsed = sessionSchema.safeParse(result.data);
      // An answer without a usable user counts as no session.
      return { data: parsed.success ? parsed.data : null, error: null };
    },
    signInEmail: (email: string, password: string) => request('POST', '/sign-in/email', { email, password }),
    signOut: () => request('POST', '/sign-out', {}),
    async guestRoles(): Promise<AuthResult<string[]>> {
      const result = await request('GET', '/guest');
      if (result.error) return result;
      const parsed = guestRolesSchema.safeParse(result.data);
      return { data: parsed.success ? (parsed.data?.roles ?? []) : [], error: null };
    },
    signInGuest: (role: string) => request('POST', '/sign-in/guest', { role }),
  };
}

export type AuthClient = ReturnType<typeof createAuthClient>;
