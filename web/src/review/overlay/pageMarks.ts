/**
 * What the marks overlay draws on one page of a paper: each question's
 * glyph and score, the totals of numbered question groups and the total
 * stamp, as plain descriptions in page fractions that an SVG layer on screen
 * and the print panel's sheets both render. Sizes follow the page box's
 * height, so the marks keep their look on any page size.
 */
import { type GroupedQuestion, type QuestionGroup, questionGroups } from './groups';
import { blackInk, resultInk } from './ink';
import { type StampDrawing, type StampMedia, stampDrawing, stampWidth } from './stamp';
import { type PaperLayout, resolveStampPlace, resolveTotalStyle } from './totalStyle';
import { type QuestionResult, questionResult, round2, scoreText } from '../../domain/score';
import { type PageFraction, fraction } from './units';

/** Shares of the page box's height. */
export const markSizes = { glyph: 0.034, score: 0.024, gap: 0.0048, besideMark: 0.03 } as const;
/** A group total beside a mark stops short of the page's right edge by this share of its width. */
export const rightLimit = 0.985;
/** Bold, even-width digits run about this many font sizes per character. */
const charWidth = 0.6;

export type Glyph = 'tick' | 'partialTick' | 'cross';
const glyphOf: Record<QuestionResult, Glyph> = { correct: 'tick', partial: 'partialTick', missed: 'cross' };

export interface OverlayText {
  text: string;
  x: PageFraction;
  y: PageFraction;
  /** Font size as a share of the page height. */
  size: PageFraction;
  anchor: 'start' | 'middle';
}

export type OverlayItem =
  | {
      kind: 'mark';
      index: number;
      at: { x: PageFraction; y: PageFraction };
      glyph: Glyph;
      /** The glyph's height (and width) as a share of the page height, centred on `at`. */
      glyphSize: PageFraction;
      score: OverlayText | null;
      ink: string;
      label: string;
    }
  | { kind: 'group'; key: string; text: OverlayText; ink: string; moved: boolean }
  | {
      kind: 'stamp';
      at: { x: PageFraction; y: PageFraction };
      /** Share of the page width; the height is a share of the page height, both centred on `at`. */
      width: PageFraction;
      height: PageFraction;
      drawing: StampDrawing;
      moved: boolean;
    };

export interface OverlayQuestion extends GroupedQuestion {
  pointsEarned?: number | null;
  pointsPossible?: number | null;
}

export interface OverlayInput {
  questions: readonly OverlayQuestion[];
  layout?: PaperLayout | null;
  pageCount: number;
  /** The page drawn, from 1. */
  page: number;
  /** The assessment's maximum score and total style. */
  maxScore?: number | null;
  totalStyle?: unknown;
  media: StampMedia;
  blackInk?: boolean;
}

const sum = (qs: readonly OverlayQuestion[], pick: (q: OverlayQuestion) => number | null | undefined) =>
  round2(qs.reduce((t, q) => t + (pick(q) ?? 0), 0));

/** The numbers on the total stamp: the paper's marks against the assessment's maximum, else the questions' points. */
export function stampNumbers(
  questions: readonly OverlayQuestion[],
  maxScore: number | null | undefined,
): { earned: number; max: number } {
  return {
    earned: sum(questions, (q) => q.pointsEarned),
    max: typeof maxScore === 'number' ? maxScore : sum(questions, (q) => q.pointsPossible),
  };
}

interface Frame {
  /** Page height over page width: turns a share of the height into a share of the width. */
  aspect: number;
  scale: number;
}

function groupSpot(
  group: QuestionGroup,
  questions: readonly OverlayQuestion[],
  layout: PaperLayout | null | undefined,
  frame: Frame,
) {
  const moved = layout?.groups?.[group.key];
  if (moved) return { spot: moved, anchor: 'middle' as const, moved: true };
  const members = group.members.map((i) => questions[i]!);
  const own = members.find((q) => q.groupMarker)?.groupMarker;
  if (own) return { spot: own, anchor: 'middle' as const, moved: false };
  const mark = members.find((q) => q.marker)?.marker;
  if (!mark) return null;
  const text = `${scoreText(group.earned)}/${scoreText(group.possible)}`;
  const width = charWidth * text.length * markSizes.score * frame.scale * frame.aspect;
  const x = Math.min(mark.x + markSizes.besideMark * frame.scale * frame.aspect, rightLimit - width);
  return { spot: { page: mark.page, x, y: mark.y }, anchor: 'start' as const, moved: false };
}

export function pageOverlay(input: OverlayInput): OverlayItem[] {
  const { questions, layout, page, media } = input;
  const frame: Frame = {
    aspect: media.box.height / media.box.width,
    scale: media.medium === 'print' ? media.markerScale : 1,
  };
  const ink = (colour: string) => (input.blackInk ? blackInk : colour);
  const scoreSize = fraction(markSizes.score * frame.scale);
  const groups = questionGroups(questions);
  const grouped = new Set(groups.flatMap((g) => g.members));
  const items: OverlayItem[] = [];

  questions.forEach((q, index) => {
    const m = q.marker;
    if (!m || m.page !== page) return;
    const earned = q.pointsEarned ?? 0;
    const possible = q.pointsPossible ?? 0;
    const glyphSize = markSizes.glyph * (m.scale ?? 1) * frame.scale;
    const scoreX = m.x + (glyphSize / 2 + markSizes.gap * frame.scale) * frame.aspect;
    items.push({
      kind: 'mark',
      index,
      at: { x: fraction(m.x), y: fraction(m.y) },
      glyph: glyphOf[questionResult(earned, possible)],
      glyphSize: fraction(glyphSize),
      score: grouped.has(index)
        ? null
        : {
            text: `${scoreText(earned)}/${scoreText(possible)}`,
            x: fraction(scoreX),
            y: fraction(m.y),
            size: scoreSize,
            anchor: 'start',
          },
      ink: ink(resultInk[questionResult(earned, possible)]),
      label: `Question ${q.label}: ${scoreText(earned)} of ${scoreText(possible)}`,
    });
  });

  for (const group of groups) {
    const placed = groupSpot(group, questions, layout, frame);
    if (!placed || placed.spot.page !== page) continue;
    items.push({
      kind: 'group',
      key: group.key,
      text: {
        text: `${scoreText(group.earned)}/${scoreText(group.possible)}`,
        x: fraction(placed.spot.x),
        y: fraction(placed.spot.y),
        size: scoreSize,
        anchor: placed.anchor,
      },
      ink: ink(resultInk[questionResult(group.earned, group.possible)]),
      moved: placed.moved,
    });
  }

  if (questions.length > 0) {
    const style = resolveTotalStyle(input.totalStyle, layout);
    const place = resolveStampPlace(style, layout, input.pageCount);
    if (place.at.page === page) {
      const { earned, max } = stampNumbers(questions, input.maxScore);
      const drawing = stampDrawing({ style, earned, max, medium: media.medium, blackInk: input.blackInk ?? false });
      const width = stampWidth(style.look, drawing.width, style.size, media);
      items.push({
        kind: 'stamp',
        at: { x: place.at.x, y: place.at.y },
        width,
        height: fraction((width * (drawing.height / drawing.width)) / frame.aspect),
        drawing,
        moved: place.moved,
      });
    }
  }
  return items;
}
