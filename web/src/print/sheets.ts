/**
 * What the print panel hands to the component that draws one sheet of marks
 * (the marks overlay's print variant, which the app layer supplies).
 */
import type { ComponentType } from 'react';

export interface Spot {
  page: number;
  x: number;
  y: number;
}

export interface PrintQuestion {
  label: string;
  section?: string | null;
  pointsEarned?: number | null;
  pointsPossible?: number | null;
  marker?: (Spot & { scale?: number | null }) | null;
  groupMarker?: Spot | null;
}

export interface SheetLayout {
  total?: Spot | null;
  totalSpot?: Spot | null;
  groups?: Record<string, Spot> | null;
  totalStyle?: unknown;
}

export interface SheetPaper {
  questions: readonly PrintQuestion[];
  layout: SheetLayout | null;
  pageCount: number;
  maxScore: number | null;
  totalStyle: unknown;
}

export interface MarksSheetProps {
  paper: SheetPaper | null;
  /** The page drawn, from 1; null for a blank sheet. */
  page: number | null;
  /** The scanned page's pixel size; null when it would not load. */
  image: { width: number; height: number } | null;
  markerScale: number;
  blackInk: boolean;
  /** Sized in millimetres for print, else `height` CSS pixels high. */
  forPrint: boolean;
  height?: number;
}

export type MarksSheetComponent = ComponentType<MarksSheetProps>;
