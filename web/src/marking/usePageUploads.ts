/**
 * Pages going up to one pupil's paper: the chained batches and their pending
 * thumbnails. A batch belongs to the pupil it goes to: a scan started on one
 * pupil keeps feeding that pupil's paper after another pupil is opened, and
 * its pages show, and hold the marking actions back, only on that pupil's
 * paper.
 */
import { useQueryClient } from '@tanstack/react-query';
import { useEffect, useMemo, useRef, useState } from 'react';
import { messageWithFallback } from '../api';
import { type PageSource, prepareForUpload } from '../lib/prepare';
import { reread } from '../lib/reread';
import { useSchools } from '../ops/schools';
import { pageNotice } from '../ops/notices';
import { keys } from '../domain/queryKeys';
import { type PaperTarget, createPageChain, ownerKey } from './pageChain';

export interface PendingBatch {
  batch: number;
  /** Whose paper the batch goes to (`ownerKey`). */
  owner: string;
  urls: string[];
}

export function usePageUploads(target: PaperTarget) {
  const client = useQueryClient();
  const { schoolId } = useSchools();
  const [pending, setPending] = useState<PendingBatch[]>([]);
  const batchNo = useRef(0);
  const owner = ownerKey(target);

  const chain = useMemo(
    () =>
      createPageChain<PageSource>({
        prepare: (pages) => Promise.all(pages.map((page) => prepareForUpload(page))),
        create: (body) => import('../api').then(({ api }) => api.gradewise.create(body)),
        append: (id, images) => import('../api').then(({ api }) => api.gradewise.images(id, images)),
        onDone: (outcome) => {
          if (outcome.kind === 'failed') {
            pageNotice(
              messageWithFallback(
                outcome.error,
                outcome.creating ? "Couldn't upload the paper." : "Couldn't add the pages.",
              ),
              true,
            );
          } else {
            pageNotice(outcome.kind === 'created' ? 'Pages saved as a draft.' : 'Pages added.');
            void reread(client, { queryKey: keys.submissions(schoolId, outcome.target.assessmentId) });
          }
        },
      }),
    [client, schoolId],
  );

  // The rows change with every re-read of the lists; the chain compares what it is shown.
  useEffect(() => chain.observe(target));

  // Thumbnails still shown when the view goes release their display URLs with it.
  const shown = useRef(pending);
  shown.current = pending;
  useEffect(
    () => () => {
      for (const p of shown.current) for (const url of p.urls) URL.revokeObjectURL(url);
    },
    [],
  );

  /** Queues pages as one batch for this render's pupil: files, or sample pages by their URL (shown as they are). */
  const addPages = (pages: readonly PageSource[]) => {
    if (pages.length === 0) return;
    const batch = ++batchNo.current;
    const urls = pages.map((p) => ('url' in p ? p.url : URL.createObjectURL(p.file)));
    const own = urls.filter((_, i) => !('url' in pages[i]!));
    setPending((list) => [...list, { batch, owner, urls }]);
    void chain.add(target, pages).then(() => {
      for (const url of own) URL.revokeObjectURL(url);
      setPending((list) => list.filter((p) => p.batch !== batch));
    });
  };
  const add = (files: File[]) => addPages(files.map((file) => ({ file })));

  const mine = pending.filter((p) => p.owner === owner);
  return { pending: mine.flatMap((p) => p.urls), uploading: mine.length > 0, add, addPages };
}
