/** The insights dialog's own words, and the printed report's header. */
import type { Insights } from '../api/types';
import { longDate } from './text';
import { nothingMarked } from './tiles';

export const readFailed = "Couldn't load the class insights.";
export const generateFailed = "Couldn't start the class analysis.";

export const dialogDescription = (assessmentName: string): string =>
  `${assessmentName} · How the class did, and who needs help.`;

/** Export hands the view to the print panel, so it waits for the insights and for something marked. */
export const exportEnabled = (insights: Insights | undefined): boolean => !nothingMarked(insights);

export interface PrintedHeader {
  title: string;
  assessmentName: string;
  /** The class (for an assessment worked on as several copies) and the subject, joined by " · "; null when neither. */
  context: string | null;
  date: string;
}

export function printedHeader(
  insights: Insights,
  className: string | null,
  today: Date,
  locale?: string,
): PrintedHeader {
  const context = [className, insights.assessment.subjectName].filter((s): s is string => !!s?.trim()).join(' · ');
  return {
    title: 'Gradewise class insights',
    assessmentName: insights.assessment.name,
    context: context || null,
    date: longDate(today, locale),
  };
}
