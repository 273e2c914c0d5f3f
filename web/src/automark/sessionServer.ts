/**
 * What the scan session pipeline needs from outside: the server's endpoints,
 * the query cache it keeps fresh, and the notices it shows. Kept as small
 * interfaces so the pipeline runs against fakes in tests; serverAdapter.ts
 * implements them over the API client.
 */
import type { IdentifyRequest, KeepUnassignedRequest } from '../api/resources';
import type { UnassignedPaper, UploadImage } from '../api/types';
import type { IdentifyResult } from './session';

export type { UnassignedPaper };
export type KeepRequest = KeepUnassignedRequest;

export type CreateRequest = { assessmentId: string; images: UploadImage[]; draft: true } & (
  | { studentId: string }
  | { workGroupId: string }
);

/** A paper on the server as the pipeline checks it after a restart. */
export interface ServerPaper {
  id: string;
  studentId: string | null;
  workGroupId: string | null;
  images: number;
}

export interface SessionServer {
  identify(body: IdentifyRequest): Promise<IdentifyResult>;
  /** Answers the new paper's id. */
  create(body: CreateRequest): Promise<string>;
  addImages(submissionId: string, images: UploadImage[]): Promise<void>;
  startBatch(ids: string[]): Promise<void>;
  keepUnassigned(body: KeepRequest): Promise<UnassignedPaper>;
  /** The papers of one copy; tells whether an upload cut short by a crash reached the server. */
  papers(assessmentId: string): Promise<ServerPaper[]>;
  /** The unassigned papers of one copy; tells the same of a keep. */
  unassigned(assessmentId: string): Promise<UnassignedPaper[]>;
}

/** Reads the pipeline has the query cache repeat after it changed something on the server. */
export interface SessionCache {
  unassignedKept(paper: UnassignedPaper): void;
  rereadUnassigned(assessmentId: string): void;
  rereadSubmissions(assessmentIds: readonly string[]): void;
  rereadLive(submissionIds: readonly string[]): void;
}

export type NoticeKind = 'info' | 'success' | 'error' | 'loading';

export interface Notices {
  /** A notice with a slot id replaces the one shown in that slot. */
  show(notice: { kind: NoticeKind; message: string; slot?: string }): void;
}
