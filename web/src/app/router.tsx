/**
 * The routes: the sign-in page and the signed-in area with home, each loaded
 * on demand, with the guards that send a visitor to the right one.
 */
import type { QueryClient } from '@tanstack/react-query';
import {
  Outlet,
  createRootRouteWithContext,
  createRoute,
  createRouter,
  lazyRouteComponent,
  redirect,
  useRouterState,
} from '@tanstack/react-router';
import { useLayoutEffect } from 'react';
import { z } from 'zod/mini';
import { ErrorPanel } from '../ui/ErrorPanel';
import { setCrashUser } from '../ui/crash';
import { removeEarlySignIn } from './earlySignIn';
import { queryClient } from './queryCache';
import { guestRolesQuery, hasStoredToken, sessionAtEntry, sessionQuery } from './session';

// Each screen's code, loaded on demand; a module's import is made once, so starting one early
// (startFirstScreen) and the route's own load share it.
const signInPage = () => import('./LoginPage');
const signedInLayout = () => import('./SignedInLayout');
const homeScreens = () => import('./assessmentRoutes');

export interface RouterContext {
  queryClient: QueryClient;
}

/**
 * The screens; the early sign-in form goes once one other than the sign-in page (which takes the
 * form over itself) has been reached, or when a screen fails.
 */
function Screens() {
  const reached = useRouterState({ select: (s) => (s.status === 'idle' ? s.location.pathname : null) });
  useLayoutEffect(() => {
    if (reached !== null && reached !== '/login') removeEarlySignIn();
  }, [reached]);
  return <Outlet />;
}

function RouteError({ error }: { error: unknown }) {
  useLayoutEffect(() => removeEarlySignIn(), []);
  return <ErrorPanel error={error} />;
}

const rootRoute = createRootRouteWithContext<RouterContext>()({
  component: Screens,
  errorComponent: RouteError,
});

const loginSearch = z.object({ redirect: z.catch(z.optional(z.string()), undefined) });

const loginRoute = createRoute({
  getParentRoute: () => rootRoute,
  path: '/login',
  validateSearch: loginSearch,
  beforeLoad: async ({ context }) => {
    // When the server cannot be reached the sign-in page still shows; signing in then says why it fails.
    const session = await sessionAtEntry(context.queryClient);
    if (session.kind === 'user') throw redirect({ to: '/' });
  },
}).lazy(() => signInPage().then((m) => m.loginLazyRoute));

const signedInRoute = createRoute({
  getParentRoute: () => rootRoute,
  id: 'signed-in',
  beforeLoad: async ({ context, location }) => {
    const session = await sessionAtEntry(context.queryClient);
    setCrashUser(session.kind === 'user' ? session.user.id : null);
    if (session.kind === 'none') throw redirect({ to: '/login', search: { redirect: location.href } });
  },
}).lazy(() => signedInLayout().then((m) => m.signedInLazyRoute));

const homeRoute = createRoute({
  getParentRoute: () => signedInRoute,
  path: '/',
}).lazy(() => homeScreens().then((m) => m.homeLazyRoute));

const assessmentRoute = createRoute({
  getParentRoute: () => signedInRoute,
  path: '/assessments/$assessmentId',
}).lazy(() => homeScreens().then((m) => m.assessmentLazyRoute));

const routeTree = rootRoute.addChildren([loginRoute, signedInRoute.addChildren([homeRoute, assessmentRoute])]);

export const router = createRouter({
  routeTree,
  context: { queryClient },
  defaultPreload: false,
  defaultErrorComponent: RouteError,
  // Rarely reached, so its code stays out of the first screen's.
  defaultNotFoundComponent: lazyRouteComponent(() => import('./NotFound'), 'NotFound'),
});

declare module '@tanstack/react-router' {
  interface Register {
    router: typeof router;
  }
}

/**
 * Starts what the first screen waits for while the first render is still under way, instead of
 * one after the other once the router runs its guards: the code of the screen a stored token (or
 * its absence) points to and, on the way to the sign-in page, the session read and the guest
 * roles. The guards still decide where the visitor goes; a wrong guess only loads code early.
 * With a stored token the guard makes the session read itself: signed-in screens then mount
 * after the persisted cache is back, as they expect. Settles when all of it has.
 */
export function startFirstScreen(): Promise<unknown> {
  const started: Promise<unknown>[] = hasStoredToken()
    ? [signedInLayout(), homeScreens()]
    : [queryClient.prefetchQuery(sessionQuery), signInPage(), queryClient.prefetchQuery(guestRolesQuery)];
  return Promise.allSettled(started);
}
