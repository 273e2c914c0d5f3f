/**
 * Changing an assessment and its copies: every cached list and record shows
 * the change at once, the server's record replaces it when the patch is
 * accepted, and a refusal puts back everything as it was.
 */
import { notifications } from '@mantine/notifications';
import type { QueryClient } from '@tanstack/react-query';
import { api, messageWithFallback } from '../api';
import type { Assessment, AssessmentChanges } from '../api/types';
import { reread } from '../lib/reread';
import { resetLists } from './createAssessment';
import { keys } from '../domain/queryKeys';
import { changeLists, changeRecords } from './listCache';
import { type DerivedNames, applyChanges, updateNotice } from './updateRules';

export interface UpdateRequest {
  schoolId: string | null;
  /** The copy the patch is sent for. */
  assessment: Assessment;
  changes: AssessmentChanges;
  /** Copies that stay and take the same change (all but the date). */
  otherIds?: readonly string[];
  /** Copies the patch deletes. */
  removedIds?: readonly string[];
  names?: DerivedNames;
  /** Runs as soon as the server has accepted, before the removed copies' records are dropped. */
  onSaved?: (saved: Assessment) => void;
}

/** Sends the patch; answers the server's record, or null when it was refused (the teacher has been told). */
export async function updateAssessment(client: QueryClient, request: UpdateRequest): Promise<Assessment | null> {
  const { schoolId, assessment, changes } = request;
  const otherIds = request.otherIds ?? [];
  const removedIds = request.removedIds ?? [];
  const names = request.names ?? {};
  const changedIds = [assessment.id, ...otherIds];
  const notice = updateNotice(changes);
  const change = (a: Assessment, opened: boolean) => applyChanges(a, changes, names, { opened, removedIds });

  const undoLists = await changeLists(client, schoolId, (a) => {
    if (removedIds.includes(a.id)) return null;
    return changedIds.includes(a.id) ? change(a, a.id === assessment.id) : a;
  });
  const undoRecords = await changeRecords(client, schoolId, changedIds, (a) => change(a, a.id === assessment.id));

  let saved: Assessment;
  try {
    saved = await api.assessments.update(assessment.id, changes);
  } catch (error) {
    undoLists();
    undoRecords();
    notifications.show({ color: 'red', message: messageWithFallback(error, notice.failure) });
    return null;
  }
  client.setQueryData(keys.one(schoolId, saved.id), saved);
  request.onSaved?.(saved);
  for (const id of removedIds) if (id !== saved.id) client.removeQueries({ queryKey: keys.one(schoolId, id) });
  const remaining = (saved.classes ?? []).map((c) => c.assessmentId).filter((id) => id !== saved.id);
  for (const id of remaining) void reread(client, { queryKey: keys.one(schoolId, id) });
  if (changes.workMode !== undefined) {
    for (const id of [saved.id, ...remaining]) void reread(client, { queryKey: keys.workGroups(schoolId, id) });
  }
  if (changes.maxScore !== undefined) {
    // The gradebook answers with the maximum score the workspace prefers over the record's.
    for (const id of [saved.id, ...remaining]) void reread(client, { queryKey: keys.scores(schoolId, id) });
  }
  if (notice.success) notifications.show({ color: 'green', message: notice.success });
  await resetLists(client, schoolId);
  return saved;
}
