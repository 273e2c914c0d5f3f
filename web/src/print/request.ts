/**
 * What a screen opens the print panel with, and the facts about a request
 * that every part of the panel reads: its roster, its candidates, the stored
 * tray order's key and the first selection.
 */
import type { ReactNode } from 'react';
import type { RosterRow } from '../domain/roster';
import { type PrintDocument, candidates, inStoredOrder, pupilId } from './candidates';
import type { PrintQuestion, SheetLayout, SheetPaper } from './sheets';

export interface PaperPrintRequest {
  kind: 'paper';
  /** The pupil's row (entry, paper). */
  row: RosterRow;
  /** The roster of the paper's copy. */
  roster: readonly RosterRow[];
  assessmentName: string;
  maxScore: number | null;
  totalStyle?: unknown;
  document: 'marks' | 'report';
  /** Opens on this page of the paper, from 1. */
  page?: number;
}

export interface ClassPrintRequest {
  kind: 'class';
  rows: readonly RosterRow[];
  assessmentId: string;
  assessmentName: string;
  maxScore: number | null;
  totalStyle?: unknown;
  /** Row keys of the pupils picked in the list's selection mode. */
  selected?: ReadonlySet<string> | null;
  document: 'marks' | 'report' | 'table';
}

export interface InsightsPrintRequest {
  kind: 'insights';
  assessmentName: string;
  classLabel: string;
  /** The insights report's pages, which the insights view lays out. */
  report: ReactNode;
}

export type PrintRequest = PaperPrintRequest | ClassPrintRequest | InsightsPrintRequest;

export const requestDocument = (r: PrintRequest): PrintDocument => (r.kind === 'insights' ? 'insights' : r.document);

export const requestRoster = (r: PrintRequest): readonly RosterRow[] =>
  r.kind === 'paper' ? r.roster : r.kind === 'class' ? r.rows : [];

/** Marks and reports pick pupils; the table and the insights have none to pick. */
export function requestCandidates(r: PrintRequest): RosterRow[] {
  if (r.kind === 'insights' || r.document === 'table') return [];
  return candidates(requestRoster(r), r.document, r.kind === 'paper' ? r.row : undefined);
}

/** The requested paper alone; else the selected candidates, or all when none are; in stored tray order. */
export function initialPicks(
  r: PrintRequest,
  cands: readonly RosterRow[],
  stored: readonly string[],
  key: (row: RosterRow) => string,
): string[] {
  if (r.kind === 'insights') return [];
  if (r.kind === 'paper') return [pupilId(r.row)];
  const selected = r.selected ? cands.filter((c) => r.selected!.has(key(c))) : [];
  const picked = selected.length > 0 ? selected : cands;
  return inStoredOrder(picked.map(pupilId), stored);
}

function isSpot(v: unknown): boolean {
  if (v === null || typeof v !== 'object') return false;
  const s = v as Record<string, unknown>;
  return typeof s.page === 'number' && typeof s.x === 'number' && typeof s.y === 'number';
}

/** A question's stored spots, dropped when they are not spots at all. */
function overlayQuestion(q: Record<string, unknown> & { label: string }): PrintQuestion {
  const marker = isSpot(q.marker) ? (q.marker as PrintQuestion['marker']) : null;
  const groupMarker = isSpot(q.groupMarker) ? (q.groupMarker as PrintQuestion['groupMarker']) : null;
  return { ...q, marker, groupMarker } as PrintQuestion;
}

/** The marks side of a row's paper, as the sheets draw it. */
export function sheetPaper(row: RosterRow, maxScore: number | null, totalStyle: unknown): SheetPaper {
  const paper = row.submission;
  const raw = paper as (typeof paper & { layout?: unknown }) | null;
  const layout = raw?.layout && typeof raw.layout === 'object' ? (raw.layout as SheetLayout) : null;
  return {
    questions: (paper?.questions ?? []).map((q) => overlayQuestion(q as Record<string, unknown> & { label: string })),
    layout,
    pageCount: paper?.images?.length ?? 0,
    maxScore,
    totalStyle,
  };
}

/** The paper's page images in their stored order. */
export const pageImages = (row: RosterRow): string[] =>
  [...(row.submission?.images ?? [])].sort((a, b) => a.order - b.order).map((i) => i.url);

/** Without a single marker position only the paper's total prints. */
export const lacksPositions = (paper: SheetPaper): boolean =>
  paper.questions.length > 0 && paper.questions.every((q) => !q.marker);
