/**
 * The API client: one instance per page, holding the base URL, the session
 * token and the active school id that every request carries.
 */
import { BrightfoldApiError, isAbortError } from './errors';
import { type Query, buildUrl, normaliseBaseUrl, readAnswer } from './request';

export type HttpMethod = 'GET' | 'POST' | 'PATCH' | 'PUT' | 'DELETE' | 'HEAD';

export interface CallOptions {
  headers?: Readonly<Record<string, string>>;
  signal?: AbortSignal | undefined;
}

export interface CallRequest extends CallOptions {
  method: HttpMethod;
  path: string;
  params?: Readonly<Record<string, string | number>>;
  query?: Query;
  body?: unknown;
}

/**
 * The options of a call made for `schoolId` whichever school is active when it
 * goes out: a read stored under one school's key must carry that school.
 */
export function forSchool(schoolId: string | null, options: CallOptions = {}): CallOptions {
  return schoolId ? { ...options, headers: { ...options.headers, 'x-school-id': schoolId } } : options;
}

export type FetchLike = (input: string, init: RequestInit) => Promise<Response>;

export class ApiClient {
  readonly baseUrl: string;
  private token: string | null;
  private schoolId: string | null;
  private readonly fetcher: FetchLike;
  private readonly refusalListeners = new Set<() => void>();

  constructor(init: { baseUrl: string; token?: string | null; schoolId?: string | null; fetch?: FetchLike }) {
    this.baseUrl = normaliseBaseUrl(init.baseUrl);
    this.token = init.token ?? null;
    this.schoolId = init.schoolId ?? null;
    // Looked up per call so that a fetch replaced after construction (the job-service routing) is used.
    this.fetcher = init.fetch ?? ((input, requestInit) => globalThis.fetch(input, requestInit));
  }

  setToken(token: string | null | undefined): void {
    this.token = token || null;
  }

  setSchool(schoolId: string | null | undefined): void {
    this.schoolId = schoolId || null;
  }

  getSchool(): string | null {
    return this.schoolId;
  }

  /** Calls `listener` each time the server refuses a call's session (status 401); returns the function that stops it. */
  onSessionRefused(listener: () => void): () => void {
    this.refusalListeners.add(listener);
    return () => void this.refusalListeners.delete(listener);
  }

  /** Per-call options (extra headers, an abort signal) in the form `call` takes. */
  withOptions(options?: CallOptions): CallOptions {
    return { headers: { ...(options?.headers ?? {}) }, signal: options?.signal };
  }

  async call<T = unknown>(request: CallRequest): Promise<T> {
    const url = buildUrl(this.baseUrl, request.path, request.params, request.query);
    const headers: Record<string, string> = {};
    let body: BodyInit | undefined;
    if (request.body instanceof FormData) {
      body = request.body;
    } else if (request.body !== undefined) {
      headers['Content-Type'] = 'application/json';
      body = JSON.stringify(request.body);
    }
    if (this.token) headers.authorization = `Bearer ${this.token}`;
    if (this.schoolId) headers['x-school-id'] = this.schoolId;
    Object.assign(headers, request.headers ?? {});

    let response: Response;
    try {
      response = await this.fetcher(url, {
        method: request.method,
        headers,
        body: body ?? null,
        credentials: 'include',
        redirect: 'follow',
        signal: request.signal ?? null,
      });
    } catch (error) {
      if (request.signal?.aborted || isAbortError(error)) throw error;
      throw BrightfoldApiError.network();
    }
    try {
      return (await readAnswer(response, request.method)) as T;
    } catch (error) {
      if (error instanceof BrightfoldApiError) {
        if (error.status === 401) for (const listener of this.refusalListeners) listener();
        throw error;
      }
      if (request.signal?.aborted || isAbortError(error)) throw error;
      // The connection broke while the body was being read.
      throw BrightfoldApiError.network();
    }
  }
}
