import { QueryClient } from '@tanstack/react-query';
import { describe, expect, it } from 'vitest';
import type { ApiClient } from '../api/client';
import { isBrightfoldApiError } from '../api/errors';
import { createResources } from '../api/resources';
import { apiSessionServer, querySessionCache } from './serverAdapter';

function serverAnswering(answers: Record<string, unknown>) {
  const calls: { method: string; path: string; body?: unknown }[] = [];
  const client = {
    call: async (request: { method: string; path: string; body?: unknown }) => {
      calls.push({ method: request.method, path: request.path, body: request.body });
      return answers[`${request.method} ${request.path}`];
    },
  } as unknown as ApiClient;
  return { server: apiSessionServer(createResources(client)), calls };
}

describe('the session server over the API client', () => {
  it('reads an identify answer with missing texts as empty and keeps group members', async () => {
    const { server, calls } = serverAnswering({
      'POST /gradewise/identify': {
        studentId: 's1',
        confidence: 0.8,
        extractedName: null,
        proposedMembers: ['s1', 's2'],
      },
    });
    const image = { url: 'https://x/p.jpg' };
    expect(await server.identify({ assessmentId: 'A', image })).toEqual({
      studentId: 's1',
      confidence: 0.8,
      extractedName: '',
      extractedCode: '',
      proposedMembers: ['s1', 's2'],
    });
    expect(calls).toEqual([{ method: 'POST', path: '/gradewise/identify', body: { assessmentId: 'A', image } }]);
  });

  it('answers the new paper’s id, and refuses an answer without one', async () => {
    const images = [{ url: 'u' }];
    const good = serverAnswering({
      'POST /gradewise': { submission: { id: 'sub-1', assessmentId: 'c', status: 'draft', updatedAt: 't' } },
    });
    expect(await good.server.create({ assessmentId: 'c', studentId: 's', images, draft: true })).toBe('sub-1');
    const bad = serverAnswering({ 'POST /gradewise': { ok: true } });
    const failure = await bad.server
      .create({ assessmentId: 'c', studentId: 's', images, draft: true })
      .catch((e: unknown) => e);
    expect(isBrightfoldApiError(failure)).toBe(true);
  });
});

describe('the session cache over the query cache', () => {
  it('appends a kept paper to its copy’s unassigned list', () => {
    const client = new QueryClient();
    const kept = {
      id: 'u1',
      assessmentId: 'copy-1',
      images: [],
      readName: null,
      readCode: null,
      suggestedStudentId: null,
      createdAt: 't',
    };
    client.setQueryData(['gradewise', 'school-1', 'unassigned', 'copy-1'], [{ id: 'u0' }]);
    querySessionCache(client, () => 'school-1').unassignedKept(kept);
    expect(client.getQueryData(['gradewise', 'school-1', 'unassigned', 'copy-1'])).toEqual([{ id: 'u0' }, kept]);
  });
});
