/**
 * The report and the results table as A4 documents. On screen each sits on
 * a sheet with an inner margin; in print the page box's margins are the only
 * ones, so the same markup serves both.
 */
import type { CSSProperties, ReactNode } from 'react';
import { resultCounts, displayedScore } from '../domain/paper';
import { type RosterRow } from '../domain/roster';
import { questionResult, resultLabel } from '../domain/score';
import { displayName } from './candidates';
import { type TableLine, markedFact, rowLines, tableLine, tablePages } from './resultsTable';
import { numberText } from './texts';
import classes from './print.module.css';

export interface PageSetup {
  landscape: boolean;
  /** Millimetres: top, right, bottom, left. */
  margins: readonly [number, number, number, number];
}

export const pageSetups = {
  sheet: { landscape: false, margins: [0, 0, 0, 0] },
  document: { landscape: false, margins: [14, 14, 16, 14] },
  landscape: { landscape: true, margins: [12, 12, 12, 12] },
} as const satisfies Record<string, PageSetup>;

export const todayText = (today: Date): string =>
  new Intl.DateTimeFormat(undefined, { day: 'numeric', month: 'long', year: 'numeric' }).format(today);

const present = (s: string | null | undefined): s is string => typeof s === 'string' && s.trim() !== '';

export interface ReportProps {
  row: RosterRow;
  assessmentName: string;
  maxScore: number | null;
  today: Date;
}

export function ResultReport({ row, assessmentName, maxScore, today }: ReportProps) {
  const paper = row.submission;
  const questions = paper?.questions ?? [];
  const score = paper ? displayedScore(paper, maxScore) : null;
  const counts = resultCounts(questions);
  const overall = paper?.overall ?? null;
  const comment = row.entry.comment;
  return (
    <article className={classes.report} aria-label={`Result report of ${displayName(row)}`}>
      <header className={classes.reportHeader}>
        <div className={classes.kicker}>Gradewise result report</div>
        <h1>{displayName(row)}</h1>
        <div>{assessmentName}</div>
        <div className={classes.dim}>{todayText(today)}</div>
      </header>
      <section className={classes.scoreBox} aria-label="Score">
        <div>
          <div className={classes.dim}>Score</div>
          <div className={classes.big}>
            {numberText(score?.total)} / {numberText(score?.max)}
          </div>
          <div>{score ? `${score.percent}%` : '—'}</div>
        </div>
        {(
          [
            ['Correct', counts.correct],
            ['Partial', counts.partial],
            ['Missed', counts.missed],
            ['Questions', questions.length],
          ] as const
        ).map(([label, n]) => (
          <div key={label} className={classes.tile}>
            <div className={classes.big}>{n}</div>
            <div className={classes.dim}>{label}</div>
          </div>
        ))}
      </section>
      {present(overall?.overallFeedback) && (
        <section className={classes.keep}>
          <h2>Overall feedback</h2>
          <p>{overall.overallFeedback}</p>
          {overall.strengths && overall.strengths.length > 0 && (
            <ReportList title="Strengths" items={overall.strengths} />
          )}
          {overall.areasForImprovement && overall.areasForImprovement.length > 0 && (
            <ReportList title="Areas for improvement" items={overall.areasForImprovement} />
          )}
        </section>
      )}
      {present(comment) && (
        <section className={classes.keep}>
          <h2>Teacher's comment</h2>
          <p>{comment}</p>
        </section>
      )}
      {questions.length > 0 && (
        <section>
          {questions.map((q, i) => {
            const section = q.section ?? '';
            const newSection = present(section) && (i === 0 || (questions[i - 1]!.section ?? '') !== section);
            // A heading travels with the question under it, so no page ends on a heading alone.
            return (
              <div key={i} className={classes.keep}>
                {i === 0 && <h2>Question by question</h2>}
                {newSection && <h3>{section}</h3>}
                <div className={classes.question}>
                  <div className={classes.questionHead}>
                    <strong>{q.label}</strong>
                    <span className={classes.questionText}>{q.questionText ?? ''}</span>
                    <span>
                      {numberText(q.pointsEarned)} / {numberText(q.pointsPossible)} ·{' '}
                      {resultLabel[questionResult(q.pointsEarned ?? 0, q.pointsPossible ?? 0)]}
                    </span>
                  </div>
                  <QuestionPart title="Answer" text={q.studentAnswer} />
                  <QuestionPart title="Expected" text={q.expectedAnswer} />
                  <QuestionPart title="Feedback" text={q.feedback} />
                </div>
              </div>
            );
          })}
        </section>
      )}
    </article>
  );
}

function ReportList({ title, items }: { title: string; items: readonly string[] }) {
  return (
    <>
      <h3>{title}</h3>
      <ul>
        {items.map((item, i) => (
          <li key={i}>{item}</li>
        ))}
      </ul>
    </>
  );
}

function QuestionPart({ title, text }: { title: string; text: string | null | undefined }) {
  if (!present(text)) return null;
  return (
    <div>
      <span className={classes.dim}>{title}</span> {text}
    </div>
  );
}

export interface TableProps {
  rows: readonly RosterRow[];
  assessmentName: string | null;
  maxScore: number | null;
  today: Date;
}

/** The results table, one part per printed page: the heading on the first, the header row on every one. */
export function resultsTableParts({ rows, assessmentName, maxScore, today }: TableProps): ReactNode[] {
  const lines = rows.map((row) => ({ row, line: tableLine(row, maxScore) }));
  let numbered = 0;
  return tablePages(lines, (l) => rowLines(l.line.comment)).map((page, i) => {
    const first = numbered;
    numbered += page.length;
    return (
      <ResultsTablePage
        key={i}
        heading={i === 0 ? { assessmentName, maxScore, today, rows } : null}
        lines={page.map((l) => l.line)}
        firstNumber={first + 1}
      />
    );
  });
}

function ResultsTablePage({
  heading,
  lines,
  firstNumber,
}: {
  heading: { assessmentName: string | null; maxScore: number | null; today: Date; rows: readonly RosterRow[] } | null;
  lines: readonly TableLine[];
  firstNumber: number;
}) {
  return (
    <article className={classes.table} aria-label="Results table">
      {heading && (
        <header className={classes.reportHeader}>
          <div className={classes.kicker}>Gradewise assessment results</div>
          <h1>{heading.assessmentName || 'Assessment'}</h1>
          <dl className={classes.facts}>
            {(
              [
                ['Max score', numberText(heading.maxScore)],
                ['Students', String(heading.rows.length)],
                ['Marked', markedFact(heading.rows)],
                ['Printed', todayText(heading.today)],
              ] as const
            ).map(([label, value]) => (
              <div key={label}>
                <dt>{label}</dt>
                <dd>{value}</dd>
              </div>
            ))}
          </dl>
        </header>
      )}
      <table>
        <thead>
          <tr>
            {['#', 'Student', 'Score', 'Gradewise', 'Status', 'Comment'].map((h) => (
              <th key={h}>{h}</th>
            ))}
          </tr>
        </thead>
        <tbody>
          {lines.map((line, i) => (
            <tr key={i}>
              <td>{firstNumber + i}</td>
              <td>{line.student}</td>
              <td>{line.score}</td>
              <td>{line.gradewise}</td>
              <td>{line.status}</td>
              <td>{line.comment}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </article>
  );
}

/** A document's page on screen: A4 (or A4 landscape) with an inner margin standing in for the print margins. */
export function ScreenPage({ setup, width, children }: { setup: PageSetup; width: number; children: ReactNode }) {
  const [pageW, pageH] = setup.landscape ? [297, 210] : [210, 297];
  const scale = width / ((pageW / 25.4) * 96);
  const style: CSSProperties = {
    width: `${pageW}mm`,
    minHeight: `${pageH}mm`,
    padding: setup.landscape ? '12mm' : '14mm',
    zoom: scale,
  };
  return (
    <div className={classes.screenPage} style={style}>
      {children}
    </div>
  );
}
