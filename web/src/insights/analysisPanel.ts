/**
 * The AI class analysis as the view follows it: which panel shows, how soon
 * the insights are read again, and the one line the printed report gives it.
 * The analysis goes from none to `generating` or `waiting` when asked for,
 * then to a finished word or `failed`; a failed run keeps the previous result.
 */
import type { Analysis } from '../api/types';
import { counted, longDate } from './text';

/** The analysis is usually written in under a minute. */
export const generatingPollMs = 3000;
/** While the AI service is at capacity the queue moves slowly. */
export const waitingPollMs = 30_000;

/** How long until the insights are read again, or false when nothing on the server is moving. */
export function insightsPollDelay(analysis: Analysis | null | undefined): number | false {
  if (analysis?.status === 'generating') return generatingPollMs;
  if (analysis?.status === 'waiting') return waitingPollMs;
  return false;
}

export type AnalysisPanel =
  | { kind: 'generating'; title: string; body: string }
  | { kind: 'waiting'; title: string; body: string }
  | {
      kind: 'offer';
      title: string;
      body: string;
      failure: { title: string; error: string } | null;
      /** Null where the reader cannot generate (the printed report). */
      button: 'Generate analysis' | 'Try again' | null;
      note: string | null;
    }
  | { kind: 'result'; title: string; notice: string | null; emphasiseRegenerate: boolean };

export interface PanelInput {
  analysis: Analysis | null | undefined;
  markedCount: number;
  /** The generate request is on its way. */
  requesting: boolean;
  canGenerate: boolean;
}

const failedText = (error: string | null | undefined) => error?.trim() || null;

export function analysisPanel({ analysis, markedCount, requesting, canGenerate }: PanelInput): AnalysisPanel {
  if (requesting || analysis?.status === 'generating') {
    return {
      kind: 'generating',
      title: `Analysing ${counted(markedCount, 'marked paper', 'marked papers')}…`,
      body: 'Gradewise is reading every answer and piece of feedback. This usually takes under a minute — you can leave this page and come back.',
    };
  }
  if (analysis?.status === 'waiting') {
    return {
      kind: 'waiting',
      title: 'The AI service is at capacity',
      body: "The class analysis is queued and will be written automatically as soon as there's capacity. You can leave this page and come back.",
    };
  }
  const failed = analysis?.status === 'failed';
  if (!analysis?.result) {
    return {
      kind: 'offer',
      title: 'Get the AI class analysis',
      body: `Gradewise reads all ${counted(markedCount, 'marked paper', 'marked papers')} — every answer and piece of feedback — and explains what the class is struggling with, what to re-teach, and how to help each student below the pass mark. Student names are never sent to the AI.`,
      failure: failed
        ? { title: "The analysis couldn't be generated", error: failedText(analysis.error) ?? 'Something went wrong.' }
        : null,
      button: canGenerate ? (failed ? 'Try again' : 'Generate analysis') : null,
      note: canGenerate ? null : 'A teacher who marks this class can generate it.',
    };
  }
  const stale = analysis.stale === true;
  return {
    kind: 'result',
    title: 'AI analysis',
    notice: failed
      ? `The last update failed: ${failedText(analysis.error) ?? 'something went wrong'}. Showing the previous analysis.`
      : stale
        ? 'Papers were marked or changed since. Regenerate to include them.'
        : null,
    emphasiseRegenerate: stale,
  };
}

/** The result stays in view, dimmed, while a newer one is on its way. */
export const resultDimmed = (analysis: Analysis | null | undefined, requesting: boolean): boolean =>
  requesting || analysis?.status === 'generating' || analysis?.status === 'waiting';

const units: [Intl.RelativeTimeFormatUnit, number][] = [
  ['day', 24 * 60 * 60_000],
  ['hour', 60 * 60_000],
  ['minute', 60_000],
];

/** "· generated 5 minutes ago", "· generated yesterday": minutes under an hour, hours under a day, else days. */
export function generatedText(generatedAt: string | null | undefined, now: number, locale?: string): string | null {
  const at = generatedAt ? Date.parse(generatedAt) : Number.NaN;
  if (Number.isNaN(at)) return null;
  const elapsed = Math.max(0, now - at);
  const [unit, size] = units.find(([, ms]) => elapsed >= ms) ?? units[units.length - 1]!;
  const format = new Intl.RelativeTimeFormat(locale, { numeric: 'auto' });
  return `· generated ${format.format(-Math.floor(elapsed / size), unit)}`;
}

/** The printed report's one line about the analysis. */
export function printedAnalysisLine(analysis: Analysis | null | undefined, locale?: string): string {
  if (analysis?.result) {
    const at = analysis.generatedAt ? new Date(analysis.generatedAt) : null;
    const when = at && !Number.isNaN(at.getTime()) ? `AI analysis generated ${longDate(at, locale)}.` : 'AI analysis.';
    return analysis.stale ? `${when} Papers were marked or changed since, so it may not include them.` : when;
  }
  if (analysis?.status === 'generating')
    return 'The AI class analysis is still being written, so this report has the numbers only.';
  if (analysis?.status === 'waiting')
    return 'The AI class analysis is queued while the AI service is at capacity, so this report has the numbers only.';
  return "The AI class analysis hasn't been generated, so this report has the numbers only.";
}
