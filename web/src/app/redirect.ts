/**
 * Only a path of this client is followed after sign-in; an address that
 * leads elsewhere (another origin, a scheme) is dropped and home is used.
 */
export function safeRedirect(target: string | undefined): string {
  if (!target || !target.startsWith('/') || target.startsWith('//') || target.startsWith('/\\')) return '/';
  return target;
}
