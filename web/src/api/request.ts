/** Request building and answer reading shared by every API-client call. */
import { BrightfoldApiError } from './errors';

export type QueryValue =
  | string
  | number
  | boolean
  | null
  | undefined
  | ReadonlyArray<string | number | boolean>
  | { readonly [member: string]: string | number | boolean | null | undefined };

export type Query = Readonly<Record<string, QueryValue>>;

export function normaliseBaseUrl(baseUrl: string): string {
  return baseUrl.trim().replace(/\/+$/, '');
}

const enc = encodeURIComponent;

export function buildQuery(query: Query | undefined): string {
  if (!query) return '';
  const pairs: string[] = [];
  for (const [name, value] of Object.entries(query)) {
    if (value === null || value === undefined) continue;
    if (Array.isArray(value)) {
      for (const element of value) pairs.push(`${name}=${enc(String(element))}`);
    } else if (typeof value === 'object') {
      for (const [member, memberValue] of Object.entries(value)) {
        if (memberValue === null || memberValue === undefined) continue;
        pairs.push(`${name}[${enc(member)}]=${enc(String(memberValue))}`);
      }
    } else {
      pairs.push(`${name}=${enc(String(value))}`);
    }
  }
  return pairs.join('&');
}

export function buildUrl(
  baseUrl: string,
  path: string,
  params?: Readonly<Record<string, string | number>>,
  query?: Query,
): string {
  const filled = path.replace(/\{(\w+)\}/g, (_whole, name: string) => {
    const value = params?.[name];
    if (value === undefined) throw new Error(`Missing path parameter "${name}" for ${path}`);
    return enc(String(value));
  });
  const qs = buildQuery(query);
  return `${normaliseBaseUrl(baseUrl)}${filled}${qs ? `?${qs}` : ''}`;
}

/** Whether an answer carries no body to read, by its status, method and framing headers. */
export function hasNoBody(response: Response, method: string): boolean {
  if (response.status === 204 || method.toUpperCase() === 'HEAD') return true;
  const length = response.headers.get('content-length');
  const chunked = (response.headers.get('transfer-encoding') ?? '').toLowerCase().includes('chunked');
  return length !== null && Number(length) === 0 && !chunked;
}

export function parseJsonOrText(text: string): unknown {
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return text;
  }
}

/** A `data` envelope gives its `data`, unless it is a paged list (`data` with `meta`), which stays whole. */
export function unwrap(body: unknown): unknown {
  if (typeof body === 'object' && body !== null && !Array.isArray(body) && 'data' in body) {
    return 'meta' in body ? body : (body as { data: unknown }).data;
  }
  return body;
}

/** Reads a server answer: parsed and unwrapped data, or a BrightfoldApiError. */
export async function readAnswer(response: Response, method: string): Promise<unknown> {
  if (!response.ok) {
    const text = hasNoBody(response, method) ? '' : await response.text().catch(() => '');
    throw BrightfoldApiError.fromResponse(response, text === '' ? undefined : parseJsonOrText(text));
  }
  if (hasNoBody(response, method)) return undefined;
  const text = await response.text();
  if (text.trim() === '') return undefined;
  let body: unknown;
  try {
    body = JSON.parse(text) as unknown;
  } catch {
    throw BrightfoldApiError.invalidResponse(response);
  }
  return unwrap(body);
}
