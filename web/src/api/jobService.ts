/**
 * Routing of job-service requests. Inside the desktop shell the live marking
 * streams are fetched by the host's HTTP client (the page's own origin may
 * not reach them); every other request stays with the browser view.
 */
import type { FetchLike } from './client';

export interface JobServiceHosts {
  /** Origin or host of the job service's API, e.g. "https://api.jobs.example". */
  apiHost: string;
  /** Domain whose subdomains all belong to the job service. */
  domain: string;
}

function hostOf(value: string): string {
  try {
    return new URL(value.includes('://') ? value : `https://${value}`).host.toLowerCase();
  } catch {
    return '';
  }
}

export function isJobServiceUrl(url: string, hosts: JobServiceHosts): boolean {
  let target: URL;
  try {
    target = new URL(url);
  } catch {
    return false;
  }
  const apiHost = hostOf(hosts.apiHost);
  if (apiHost !== '' && target.host.toLowerCase() === apiHost) return true;
  const domain = hosts.domain.trim().toLowerCase().replace(/^\.+/, '');
  return domain !== '' && target.hostname.toLowerCase().endsWith(`.${domain}`);
}

/**
 * A fetch that hands job-service requests to `native` (same method, URL,
 * headers, body and abort signal) and everything else to `browser`.
 */
export function routeJobServiceFetch(browser: FetchLike, native: FetchLike, hosts: JobServiceHosts): typeof fetch {
  return (input: RequestInfo | URL, init?: RequestInit) => {
    const url = typeof input === 'string' ? input : input instanceof URL ? input.href : input.url;
    const requestInit: RequestInit =
      typeof input === 'string' || input instanceof URL
        ? (init ?? {})
        : { method: input.method, headers: input.headers, body: input.body, signal: input.signal, ...init };
    return isJobServiceUrl(url, hosts) ? native(url, requestInit) : browser(url, requestInit);
  };
}

/** Replaces the page's fetch so that job-service requests go through the host. */
export function installJobServiceFetch(native: FetchLike, hosts: JobServiceHosts): void {
  const browser = globalThis.fetch.bind(globalThis);
  globalThis.fetch = routeJobServiceFetch(browser, native, hosts);
}
