import { describe, expect, it, vi } from 'vitest';
import { apiClient } from '../api';
import { activeSchool, activeSchoolKey, reconcileSchool, useSchoolStore } from './schools';

const list = [{ id: 's1' }, { id: 's2' }];

describe('active school reconciliation', () => {
  it.each([
    ['stored school is listed', list, 's2', undefined],
    ['stored school is gone', list, 'old', 's1'],
    ['nothing stored', list, null, 's1'],
    ['empty list leaves no school', [], null, undefined],
    ['unknown list leaves the stored one', undefined, 'old', undefined],
  ])('%s', (_name, schools, stored, expected) => {
    expect(reconcileSchool(schools, stored)).toBe(expected);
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
