/** The page's one API client and auth client, created when the shared code loads. */
import { profile } from '../lib/profile';
import { createAuthClient } from './auth';
import { ApiClient } from './client';
import { createResources } from './resources';

export const sessionTokenKey = 'gradewise.session-token';

/**
 * Served over http(s) by the demo server the page talks to its own origin,
 * whatever port that runs on; inside the desktop shell (app protocol) it uses
 * the profile's API origin.
 */
export function resolveApiBaseUrl(
  location: { protocol: string; origin: string } | undefined,
  apiOrigin: string,
): string {
  if (location && (location.protocol === 'http:' || location.protocol === 'https:')) return location.origin;
  return apiOrigin;
}

export const apiClient = new ApiClient({
  baseUrl: resolveApiBaseUrl(typeof location === 'undefined' ? undefined : location, profile.apiOrigin),
});

export const api = createResources(apiClient);

let tokenListener: ((token: string) => void) | null = null;
let currentToken: string | null = null;

/** Where a token handed out by the auth server goes; the session layer stores it. */
export function onAuthToken(listener: (token: string) => void): void {
  tokenListener = listener;
}

export function setApiToken(token: string | null): void {
  currentToken = token;
  apiClient.setToken(token);
}

export const authClient = createAuthClient({
  baseUrl: apiClient.baseUrl,
  getToken: () => currentToken,
  onToken: (token) => {
    setApiToken(token);
    tokenListener?.(token);
  },
});

export { forSchool } from './client';
export { BrightfoldApiError, fieldErrors, isAbortError, isBrightfoldApiError, messageWithFallback } from './errors';
export type * from './types';
