import { notifications } from '@mantine/notifications';
import { QueryClient } from '@tanstack/react-query';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { BrightfoldApiError, api } from '../api';
import type { Assessment } from '../api/types';
import { keys } from '../domain/queryKeys';
import { type CreateRequest, createAssessment } from './createAssessment';
import { useCreation } from './creation';

afterEach(() => {
  vi.restoreAllMocks();
  useCreation.setState({ states: {} });
});

const listKey = [...keys.lists('s1'), { q: '' }];
const elsewhere: Assessment = { id: 'asm_other', classId: 'cls_a', name: 'Older quiz', maxScore: 10 };

/** A create of two copies; `opened` answers which assessment is open, given those the create opened. */
function request(opened: (opens: string[]) => string | null): {
  request: CreateRequest;
  close: ReturnType<typeof vi.fn>;
} {
  const opens: string[] = [];
  const close = vi.fn();
  return {
    close,
    request: {
      schoolId: 's1',
      body: { subjectId: 'phy', termId: 't1', name: 'Forces quiz', maxScore: 20, workMode: 'individual' },
      classes: [
        { id: 'cls_a', name: 'S6 A' },
        { id: 'cls_b', name: 'S6 B' },
      ],
      subjectName: 'Physics',
      categoryName: null,
      split: null,
      open: (id) => opens.push(id),
      opened: () => opened(opens),
      close,
    },
  };
}

describe('a create the server refuses', () => {
  it.each([
    ['the first new copy open', (opens: string[]) => opens[0]!, true],
    ['another assessment open since', () => 'asm_other', false],
    ['the list shown since', () => null, false],
  ])('with %s: removes the previews, and closes only a new copy', async (_, opened, closes) => {
    const client = new QueryClient();
    client.setQueryData(listKey, { pages: [{ data: [elsewhere], meta: { total: 1 } }], pageParams: [0] });
    const show = vi.spyOn(notifications, 'show').mockReturnValue('');
    const refused = new BrightfoldApiError({
      status: 422,
      type: 'invalid_request',
      code: 'bad',
      message: 'That term is closed.',
    });
    const send = vi.spyOn(api.assessments, 'createForClasses').mockRejectedValue(refused);
    const { request: req, close } = request(opened);

    await createAssessment(client, req);

    expect(send).toHaveBeenCalledTimes(1);
    expect(show).toHaveBeenCalledWith(expect.objectContaining({ color: 'red', message: 'That term is closed.' }));
    const pages = client.getQueryData<{ pages: { data: Assessment[] }[] }>(listKey)!.pages;
    expect(pages.flatMap((p) => p.data.map((a) => a.id))).toEqual(['asm_other']);
    expect(close).toHaveBeenCalledTimes(closes ? 1 : 0);
  });

  it('closes the second class’s copy too when the teacher switched to it', async () => {
    const client = new QueryClient();
    vi.spyOn(notifications, 'show').mockReturnValue('');
    let ids: string[] = [];
    vi.spyOn(api.assessments, 'createForClasses').mockImplementation(async (body) => {
      ids = body.ids;
      throw new BrightfoldApiError({ status: 500, type: 'api_error', code: 'down', message: 'Down.' });
    });
    const { request: req, close } = request(() => ids[1] ?? null);

    await createAssessment(client, req);

    expect(ids).toHaveLength(2);
    expect(close).toHaveBeenCalledTimes(1);
  });
});
