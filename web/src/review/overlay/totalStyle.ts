/**
 * How the total is stamped on every paper of an assessment, and where it
 * goes on one paper. The assessment's style wins over the one a paper came
 * with; the stamp's spot is the style's, else the spot the teacher moved it
 * to on this paper, else the marker's own spot. The default spot is also the
 * word for "the paper's own spot", so a saved position equal to it never
 * counts as moved.
 */
import { z } from 'zod/mini';
import { type PagePoint, clamp, fraction } from './units';

export const stampLooks = ['ring', 'box', 'plain'] as const;
export const stampShows = ['score', 'earned', 'percent', 'percentNumber', 'both'] as const;
export const stampColors = ['brand', 'red', 'blue', 'black', 'result'] as const;
export const stampSizes = ['small', 'medium', 'large'] as const;

export const pageSpotSchema = z.object({ page: z.int().check(z.minimum(1)), x: z.number(), y: z.number() });
export type PageSpot = z.infer<typeof pageSpotSchema>;

export const defaultSpot: PagePoint = { page: 1, x: fraction(0.86), y: fraction(0.09) };

// A value this client does not know (a newer look, say) falls back to the
// default rather than losing the whole style.
export const totalStyleSchema = z.object({
  look: z.catch(z.enum(stampLooks), 'ring'),
  shows: z.catch(z.enum(stampShows), 'score'),
  color: z.catch(z.enum(stampColors), 'brand'),
  size: z.catch(z.enum(stampSizes), 'medium'),
  at: z.catch(z.nullable(pageSpotSchema), null),
});
export type TotalStyle = z.infer<typeof totalStyleSchema>;

export const defaultTotalStyle: TotalStyle = { look: 'ring', shows: 'score', color: 'brand', size: 'medium', at: null };

/** A stored style, or null when there is none or it is not an object (older clients saved plain words). */
export function parseTotalStyle(raw: unknown): TotalStyle | null {
  if (raw === null || typeof raw !== 'object' || Array.isArray(raw)) return null;
  const parsed = totalStyleSchema.safeParse(raw);
  return parsed.success ? parsed.data : null;
}

export const isDefaultLook = (s: TotalStyle): boolean =>
  s.look === defaultTotalStyle.look &&
  s.shows === defaultTotalStyle.shows &&
  s.color === defaultTotalStyle.color &&
  s.size === defaultTotalStyle.size;

export interface PaperLayout {
  total?: PageSpot | null;
  totalSpot?: PageSpot | null;
  groups?: Record<string, PageSpot> | null;
  totalStyle?: unknown;
}

/** The assessment's style; else the paper's own without its position; else the default. */
export function resolveTotalStyle(assessmentStyle: unknown, layout: PaperLayout | null | undefined): TotalStyle {
  const shared = parseTotalStyle(assessmentStyle);
  if (shared) return shared;
  const own = parseTotalStyle(layout?.totalStyle);
  return own ? { ...own, at: null } : defaultTotalStyle;
}

const sameSpot = (a: PageSpot, b: PageSpot) => a.page === b.page && a.x === b.x && a.y === b.y;

export interface StampPlace {
  at: PagePoint;
  /** The teacher put it there: the style panel offers to put it back. */
  moved: boolean;
}

/** Where the stamp sits on a paper of `pageCount` pages. */
export function resolveStampPlace(
  style: TotalStyle,
  layout: PaperLayout | null | undefined,
  pageCount: number,
): StampPlace {
  const chosen = style.at ?? layout?.total ?? null;
  const moved = chosen !== null && !sameSpot(chosen, defaultSpot);
  const spot = moved ? chosen : (layout?.totalSpot ?? defaultSpot);
  // A spot on a page the paper no longer has (pages were removed) goes to its last page.
  const page = clamp(Math.trunc(spot.page), 1, Math.max(1, pageCount));
  return { at: { page, x: fraction(spot.x), y: fraction(spot.y) }, moved };
}

/**
 * The position a style change saves, so that changing the look never moves
 * the stamp: the style's own spot, else the spot it was moved to, else the
 * default spot (the paper's own).
 */
export function keptPosition(style: TotalStyle, place: StampPlace): PageSpot {
  if (style.at) return style.at;
  return place.moved ? place.at : defaultSpot;
}
