/**
 * Creating an assessment for one or several classes: previews go into every
 * matching cached list at once, the first copy opens showing "Saving…", and
 * the server's records replace the previews when it answers.
 */
import { notifications } from '@mantine/notifications';
import type { InfiniteData, QueryClient } from '@tanstack/react-query';
import { api, isBrightfoldApiError, messageWithFallback } from '../api';
import type { Assessment, AssessmentFieldsIn, Paged } from '../api/types';
import { changeCached } from '../lib/optimistic';
import { reread } from '../lib/reread';
import { buildPreviews, newIds, passesFilters, useCreation } from './creation';
import { type ListFilters, keys } from '../domain/queryKeys';

type ListData = InfiniteData<Paged<Assessment>, number>;

export interface CreateRequest {
  schoolId: string;
  body: AssessmentFieldsIn;
  classes: { id: string; name: string }[];
  subjectName: string;
  categoryName: string | null;
  split: { size: number } | null;
  open: (id: string) => void;
  /** The assessment the teacher has open now, if any. */
  opened: () => string | null;
  close: () => void;
}

/** Keeps only the first page of every list and reads them again. */
export async function resetLists(client: QueryClient, schoolId: string | null) {
  client.setQueriesData<ListData>({ queryKey: keys.lists(schoolId) }, (data) =>
    data ? { pages: data.pages.slice(0, 1), pageParams: data.pageParams.slice(0, 1) } : data,
  );
  await reread(client, { queryKey: keys.lists(schoolId) });
}

/** Only failures that are neither the server's answer nor a lost connection are worth asking again at once. */
const retriable = (error: unknown) => !isBrightfoldApiError(error);

async function withRetries<T>(run: () => Promise<T>, more = 2): Promise<T> {
  try {
    return await run();
  } catch (error) {
    if (more > 0 && retriable(error)) return withRetries(run, more - 1);
    throw error;
  }
}

export async function createAssessment(client: QueryClient, request: CreateRequest): Promise<void> {
  const { schoolId, body, classes } = request;
  const { ids, groupId } = newIds(classes.length);
  const previews = buildPreviews({
    body,
    ids,
    groupId,
    classes,
    subjectName: request.subjectName,
    categoryName: request.categoryName,
    now: new Date().toISOString(),
  });
  const creation = useCreation.getState();
  creation.set(ids, 'saving');
  const previewIds = new Set(ids);
  const takeBack = await changeCached<ListData>(
    client,
    { queryKey: keys.lists(schoolId) },
    (data, key) => {
      const shown = previews.filter((p) => passesFilters(p, (key[3] ?? {}) as Partial<ListFilters>));
      if (shown.length === 0 || data.pages.length === 0) return data;
      const [first, ...rest] = data.pages;
      return { ...data, pages: [{ ...first!, data: [...shown, ...first!.data] }, ...rest] };
    },
    // Only the previews leave: lists read again meanwhile keep what the server sent.
    (data) => ({
      ...data,
      pages: data.pages.map((page) => ({ ...page, data: page.data.filter((a) => !previewIds.has(a.id)) })),
    }),
  );
  for (const p of previews) client.setQueryData(keys.one(schoolId, p.id), p);
  request.open(ids[0]!);

  let created: Assessment[];
  try {
    created = await withRetries(() =>
      classes.length === 1
        ? api.assessments.create({ ...body, classId: classes[0]!.id, id: ids[0]! }).then((a) => [a])
        : api.assessments.createForClasses({ ...body, classIds: classes.map((c) => c.id), ids, groupId: groupId! }),
    );
  } catch (error) {
    takeBack();
    for (const id of ids) client.removeQueries({ queryKey: keys.one(schoolId, id) });
    creation.set(ids, 'failed');
    notifications.show({ color: 'red', message: messageWithFallback(error, "Couldn't add the assessment.") });
    // A teacher who has moved on to another assessment (or back to the list) stays where they are.
    const opened = request.opened();
    if (opened !== null && previewIds.has(opened)) request.close();
    return;
  }
  for (const a of created) client.setQueryData(keys.one(schoolId, a.id), a);
  creation.set(ids, null);
  await resetLists(client, schoolId);
  notifications.show({
    color: 'green',
    message: classes.length > 1 ? `Assessment added for ${classes.length} classes.` : 'Assessment added.',
  });

  if (body.workMode === 'group' && request.split) {
    await splitCopies(
      client,
      schoolId,
      created.map((a) => a.id),
      request.split.size,
    );
  }
}

/** Puts every class of new group work into random groups of the chosen size, then reads their groups again. */
export async function splitCopies(
  client: QueryClient,
  schoolId: string | null,
  ids: readonly string[],
  size: number,
): Promise<void> {
  const outcomes = await Promise.allSettled(
    ids.map((id) => api.assessments.workGroups.autoSplit(id, { size, order: 'random' })),
  );
  const failure = outcomes.find((o): o is PromiseRejectedResult => o.status === 'rejected');
  if (failure) {
    notifications.show({
      color: 'red',
      message: `Couldn't split every class into groups. ${messageWithFallback(failure.reason, 'Set them up from the assessment.')}`,
    });
  }
  for (const id of ids) void reread(client, { queryKey: keys.workGroups(schoolId, id) });
}
