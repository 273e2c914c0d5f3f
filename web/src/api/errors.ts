/** The one error type of failed server calls; its `message` is always fit to show. */

const statusMessages: ReadonlyArray<[(status: number) => boolean, string]> = [
  [(s) => s === 401, 'Your session has ended. Please sign in again.'],
  [(s) => s === 403, "You don't have permission to do that."],
  [(s) => s === 404, "We couldn't find what you were looking for."],
  [(s) => s === 429, 'Too many requests right now. Please wait a moment and try again.'],
  [(s) => s >= 500, 'Something went wrong on our side. Please try again in a moment.'],
];

export const networkMessage = "Couldn't reach the brightfold server. Check your internet connection and try again.";

export function messageForStatus(status: number): string {
  if (status === 0) return networkMessage;
  for (const [matches, message] of statusMessages) if (matches(status)) return message;
  return "That couldn't be done. Please try again.";
}

interface ServerErrorBody {
  type: string;
  code: string;
  message: string;
  requestId?: unknown;
  fields?: unknown;
  param?: unknown;
  details?: unknown;
}

function isServerErrorBody(body: unknown): body is ServerErrorBody {
  if (typeof body !== 'object' || body === null || Array.isArray(body)) return false;
  const b = body as Record<string, unknown>;
  return 'type' in b && 'code' in b && typeof b.message === 'string';
}

function stringMap(value: unknown): Record<string, string> {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return {};
  const out: Record<string, string> = {};
  for (const [k, v] of Object.entries(value)) if (typeof v === 'string') out[k] = v;
  return out;
}

export class BrightfoldApiError extends Error {
  readonly status: number;
  readonly type: string;
  readonly code: string;
  readonly requestId: string | undefined;
  readonly fields: Record<string, string>;
  readonly param: string | undefined;
  readonly details: unknown;
  readonly response: Response | undefined;

  constructor(init: {
    status: number;
    type: string;
    code: string;
    message: string;
    requestId?: string | undefined;
    fields?: Record<string, string>;
    param?: string | undefined;
    details?: unknown;
    response?: Response | undefined;
  }) {
    super(init.message);
    this.name = 'BrightfoldApiError';
    this.status = init.status;
    this.type = init.type;
    this.code = init.code;
    this.requestId = init.requestId;
    this.fields = init.fields ?? {};
    this.param = init.param;
    this.details = init.details;
    this.response = init.response;
  }

  /** An error for an answer the server gave, from its status and its (parsed) body. */
  static fromResponse(response: Response, body: unknown): BrightfoldApiError {
    const headerId = response.headers.get('x-request-id') ?? undefined;
    if (isServerErrorBody(body)) {
      return new BrightfoldApiError({
        status: response.status,
        type: String(body.type),
        code: String(body.code),
        message: body.message,
        requestId: typeof body.requestId === 'string' ? body.requestId : headerId,
        fields: stringMap(body.fields),
        param: typeof body.param === 'string' ? body.param : undefined,
        details: body.details,
        response,
      });
    }
    return new BrightfoldApiError({
      status: response.status,
      type: 'internal',
      code: 'unknown',
      message: messageForStatus(response.status),
      requestId: headerId,
      response,
    });
  }

  /**
   * A success answer the client cannot use: not JSON, or not the shape the
   * screens rely on. It is the server's fault, so it reads as one.
   */
  static invalidResponse(response?: Response): BrightfoldApiError {
    return new BrightfoldApiError({
      status: response?.status ?? 200,
      type: 'internal',
      code: 'invalid_response',
      message: messageForStatus(500),
      requestId: response?.headers.get('x-request-id') ?? undefined,
      response,
    });
  }

  static network(): BrightfoldApiError {
    return new BrightfoldApiError({ status: 0, type: 'network', code: 'network_error', message: networkMessage });
  }
}

export function isBrightfoldApiError(error: unknown): error is BrightfoldApiError {
  return error instanceof BrightfoldApiError;
}

export function messageWithFallback(error: unknown, fallback = 'Something went wrong. Please try again.'): string {
  return isBrightfoldApiError(error) ? error.message : fallback;
}

export function fieldErrors(error: unknown): Record<string, string> {
  return isBrightfoldApiError(error) ? error.fields : {};
}

export function isAbortError(error: unknown): boolean {
  return (error instanceof DOMException || error instanceof Error) && error.name === 'AbortError';
}
