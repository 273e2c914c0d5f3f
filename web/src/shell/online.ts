/** Connectivity from the browser view's online/offline events; the client starts online. */
import { useEffect, useState } from 'react';

export const backOnlineNoticeMs = 3000;

export function useOnline(): boolean {
  const [online, setOnline] = useState(true);
  useEffect(() => {
    const up = () => setOnline(true);
    const down = () => setOnline(false);
    window.addEventListener('online', up);
    window.addEventListener('offline', down);
    return () => {
      window.removeEventListener('online', up);
      window.removeEventListener('offline', down);
    };
  }, []);
  return online;
}

export type Connectivity = 'online' | 'offline' | 'back-online';

/** Online state with the short "back online" spell that follows an offline one. */
export function useConnectivity(): Connectivity {
  const online = useOnline();
  const [state, setState] = useState<Connectivity>('online');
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
