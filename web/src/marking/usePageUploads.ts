/**
 * Pages going up to one pupil's paper: the chained batches and their pending
 * thumbnails. Opening another pupil drops the previous one's thumbnails.
 */
import { useQueryClient } from '@tanstack/react-query';
import { useEffect, useMemo, useRef, useState } from 'react';
import { messageWithFallback } from '../api';
import { prepareForUpload } from '../lib/prepare';
import { reread } from '../lib/reread';
import { useSchools } from '../domain/schools';
import { pageNotice } from '../domain/markingOps';
import { keys } from '../domain/queryKeys';
import { type PaperTarget, createPageChain } from './pageChain';

export interface PendingBatch {
  batch: number;
  urls: string[];
}

export function usePageUploads(target: PaperTarget) {
  const client = useQueryClient();
  const { schoolId } = useSchools();
  const [pending, setPending] = useState<PendingBatch[]>([]);
  const batchNo = useRef(0);

  const chain = useMemo(
    () =>
      createPageChain({
        prepare: (files) => Promise.all(files.map((file) => prepareForUpload({ file }))),
        create: (body) => import('../api').then(({ api }) => api.gradewise.create(body)),
        append: (id, images) => import('../api').then(({ api }) => api.gradewise.images(id, images)),
        onDone: (outcome) => {
          if (outcome.kind === 'failed') {
            pageNotice(messageWithFallback(outcome.error, outcome.creating ? "Couldn't upload the paper." : "Couldn't add the pages."), true);
          } else {
            pageNotice(outcome.kind === 'created' ? 'Pages saved as a draft.' : 'Pages added.');
            void reread(client, { queryKey: keys.submissions(schoolId, outcome.target.assessmentId) });
          }
        },
      }),
    [client, schoolId],
  );

  useEffect(
    () => () =>
      setPending((list) => {
        for (const p of list) for (const url of p.urls) URL.revokeObjectURL(url);
        return [];
      }),
    [target.assessmentId, target.studentId, target.workGroupId],
  );

  const add = (files: File[]) => {
    if (files.length === 0) return;
    const batch = ++batchNo.current;
    const urls = files.map((f) => URL.createObjectURL(f));
    setPending((list) => [...list, { batch, urls }]);
    void chain(target, files).then(() => {
      for (const url of urls) URL.revokeObjectURL(url);
      setPending((list) => list.filter((p) => p.batch !== batch));
    });
  };

  return { pending: pending.flatMap((p) => p.urls), uploading: pending.length > 0, add };
}
