import { describe, expect, it, vi } from 'vitest';
import { apiClient } from '../api';
import { activeSchool, activeSchoolKey, reconcileSchool, useSchoolStore } from './schools';

const list = [{ id: 's1' }, { id: 's2' }];

describe('active school reconciliation', () => {
  it.each<
    [string, { data?: { schools: { id: string }[] }; isError: boolean }, string | null, string | null | undefined]
  >([
    ['stored school is listed', { data: { schools: list }, isError: false }, 's2', undefined],
    ['stored school is gone', { data: { schools: list }, isError: false }, 'old', 's1'],
    ['nothing stored', { data: { schools: list }, isError: false }, null, 's1'],
    [
      'a list read again after a failure keeps the stored one',
      { data: { schools: list }, isError: true },
      's2',
      undefined,
    ],
    ['an empty list leaves no school', { data: { schools: [] }, isError: false }, 's1', null],
    ['a failed read with no list leaves no school', { isError: true }, 's1', null],
    ['no school stays no school', { data: { schools: [] }, isError: false }, null, undefined],
    ['a list still unknown leaves the stored one', { isError: false }, 'old', undefined],
  ])('%s', (_name, me, stored, expected) => {
    expect(reconcileSchool(me, stored)).toBe(expected);
  });

  it('falls back to the first school for display and to nothing when there are none', () => {
    expect(activeSchool(list, 'missing')).toEqual({ id: 's1' });
    expect(activeSchool([], 's1')).toBeUndefined();
  });
});

describe('active school store', () => {
  it('persists its id as {state, version 0} and hands it to the API client', () => {
    useSchoolStore.getState().setSchool('s9');
    expect(JSON.parse(localStorage.getItem(activeSchoolKey)!)).toEqual({ state: { schoolId: 's9' }, version: 0 });
    expect(apiClient.getSchool()).toBe('s9');
    useSchoolStore.getState().setSchool(null);
    expect(apiClient.getSchool()).toBeNull();
  });
});

describe('start-up', () => {
  it('hands a stored school to the API client as soon as the store is read back', async () => {
    localStorage.setItem(activeSchoolKey, JSON.stringify({ state: { schoolId: 'stored-school' }, version: 0 }));
    vi.resetModules();
    const api = await import('../api');
    const schools = await import('./schools');
    expect(schools.useSchoolStore.getState().schoolId).toBe('stored-school');
    expect(api.apiClient.getSchool()).toBe('stored-school');
    localStorage.clear();
  });

  it('starts with no school when the stored record is unreadable', async () => {
    localStorage.setItem(activeSchoolKey, '{not json');
    vi.resetModules();
    const schools = await import('./schools');
    expect(schools.useSchoolStore.getState().schoolId).toBeNull();
    localStorage.clear();
  });
});
