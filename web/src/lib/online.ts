/**
 * The client's one online state. TanStack Query's online manager holds it, so
 * that server reads pause while offline and resume when the connection is
 * back; it hears the browser view's online and offline events, and the
 * client's own checks: the session check, and while offline a repeated check
 * whether the server answers (a browser can stay "online" with the server out
 * of reach, and then sends no event when it comes back). Every component reads
 * the same state, so one mounted while offline knows it at once.
 */
import { onlineManager } from '@tanstack/react-query';
import { useEffect, useState, useSyncExternalStore } from 'react';

export const backOnlineNoticeMs = 3000;
/** Often enough that waiting pages leave soon after the server is back, rare enough to cost nothing. */
export const recheckEveryMs = 10_000;

const isOnline = () => onlineManager.isOnline();

export function useOnline(): boolean {
  return useSyncExternalStore(onlineManager.subscribe, isOnline, isOnline);
}

/** The outcome of one of the client's own connectivity checks: whether the server answered at all. */
export function reportReachable(answered: boolean): void {
  onlineManager.setOnline(answered);
}

/**
 * While the client is offline, asks `serverAnswers` every `everyMs` whether
 * the server can be reached, and goes back online when it can. Returns the
 * function that stops the checks.
 */
export function recheckWhileOffline(serverAnswers: () => Promise<boolean>, everyMs = recheckEveryMs): () => void {
  let timer: ReturnType<typeof setInterval> | undefined;
  let checking = false;
  const tick = async () => {
    if (checking) return;
    checking = true;
    try {
      if (await serverAnswers()) reportReachable(true);
    } finally {
      checking = false;
    }
  };
  const follow = (online: boolean) => {
    if (online) {
      clearInterval(timer);
      timer = undefined;
    } else {
      timer ??= setInterval(() => void tick(), everyMs);
    }
  };
  const unsubscribe = onlineManager.subscribe(follow);
  follow(onlineManager.isOnline());
  return () => {
    unsubscribe();
    clearInterval(timer);
  };
}

export type Connectivity = 'online' | 'offline' | 'back-online';

/** Online state with the short "back online" spell that follows an offline one. */
export function useConnectivity(): Connectivity {
  const online = useOnline();
  const [state, setState] = useState<Connectivity>(online ? 'online' : 'offline');
  useEffect(() => {
    if (!online) {
      setState('offline');
      return;
    }
    setState((previous) => (previous === 'offline' ? 'back-online' : previous));
    const timer = window.setTimeout(() => setState('online'), backOnlineNoticeMs);
    return () => window.clearTimeout(timer);
  }, [online]);
  return state;
}
