import { QueryClient, QueryObserver } from '@tanstack/react-query';
import { describe, expect, it } from 'vitest';
import { reread } from './reread';

describe('reread', () => {
  it('takes a fresh answer even when the first read was sent before the change', async () => {
    const client = new QueryClient();
    const answers: ((groups: string[]) => void)[] = [];
    const observer = new QueryObserver<string[]>(client, {
      queryKey: ['groups'],
      queryFn: () => new Promise<string[]>((resolve) => answers.push(resolve)),
      retry: false,
    });
    const unsubscribe = observer.subscribe(() => {});
    expect(answers).toHaveLength(1); // read before the change, not answered yet

    const done = reread(client, { queryKey: ['groups'] });
    await expect.poll(() => answers.length).toBe(2);
    answers[0]!(['from before the change']);
    answers[1]!(['Group 1', 'Group 2']);
    await done;
    expect(client.getQueryData(['groups'])).toEqual(['Group 1', 'Group 2']);
    unsubscribe();
  });

  it('reads a query that already has data again', async () => {
    const client = new QueryClient();
    let reads = 0;
    const observer = new QueryObserver<number>(client, { queryKey: ['n'], queryFn: async () => ++reads });
    const unsubscribe = observer.subscribe(() => {});
    await expect.poll(() => client.getQueryData(['n'])).toBe(1);
    await reread(client, { queryKey: ['n'] });
    expect(client.getQueryData(['n'])).toBe(2);
    unsubscribe();
  });
});
