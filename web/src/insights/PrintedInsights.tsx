/**
 * The class insights as a printed report for A4: the same figures and
 * analysis as the view, laid out for paper, without the view's buttons,
 * toggles or tooltips. The print panel places it on its pages.
 */
import type { CSSProperties, ReactNode } from 'react';
import type { Insights } from '../api/types';
import { printedAnalysisLine } from './analysisPanel';
import { findings } from './analysisResult';
import { bandColor } from './bands';
import { distribution } from './distribution';
import { printedHeader } from './header';
import { missedGrid, notMarkedLine, printedGridLegend } from './missedGrid';
import { needHelp } from './needHelp';
import { questionRows, sectionRows } from './questionRows';
import { passLabel } from './text';
import { nothingMarked, printedFacts, printedNothingMarked } from './tiles';

export interface PrintedInsightsProps {
  insights: Insights;
  /** The copy's class, named only for an assessment worked on as several copies. */
  className: string | null;
  today: Date;
}

const notOnPaper = '#E2E8F0';
const squareColor = { correct: bandColor.top, partial: bandColor.pass, missed: bandColor.below } as const;
const dim: CSSProperties = { color: '#555' };
const keep: CSSProperties = { breakInside: 'avoid' };
const cell: CSSProperties = {
  borderBottom: '1px solid #ddd',
  padding: '2pt 4pt',
  textAlign: 'left',
  verticalAlign: 'top',
};

/**
 * A heading goes over to the next page with `lead`, the start of what it
 * heads, in one unbreakable block: WebKit does not honour `break-after:
 * avoid` (webkit.org/b/5097).
 */
function Part({ title, lead, children }: { title: string; lead?: ReactNode; children?: ReactNode }) {
  return (
    <section aria-label={title} style={{ marginTop: '10pt' }}>
      <div style={keep}>
        <h2 style={{ fontSize: '12pt', margin: '0 0 4pt' }}>{title}</h2>
        {lead}
      </div>
      {children}
    </section>
  );
}

function Distribution({ insights }: { insights: Insights }) {
  const { stats } = insights;
  const bars = distribution(stats.students, stats.passPct);
  const chart = (
    <>
      <div style={{ position: 'relative', display: 'flex', alignItems: 'flex-end', gap: '4pt', height: '70pt' }}>
        {bars.map((bar) => (
          <div key={bar.label} style={{ flex: 1, textAlign: 'center', fontSize: '8pt' }}>
            <div>{bar.count > 0 ? bar.count : ''}</div>
            <div style={{ height: bar.count > 0 ? `${bar.height * 56}pt` : '1pt', background: bandColor[bar.band] }} />
          </div>
        ))}
        <div
          aria-hidden
          style={{
            position: 'absolute',
            left: `${Math.min(Math.max(stats.passPct, 0), 100)}%`,
            top: 0,
            bottom: 0,
            borderLeft: '1px dashed #333',
          }}
        />
      </div>
      <div style={{ display: 'flex', gap: '4pt', fontSize: '8pt' }}>
        {bars.map((bar) => (
          <div key={bar.label} style={{ flex: 1, textAlign: 'center' }}>{`${bar.label}%`}</div>
        ))}
      </div>
      <div style={{ fontSize: '8pt', ...dim }}>{passLabel(stats.passPct)}</div>
    </>
  );
  return <Part title="Score distribution" lead={chart} />;
}

function Findings({ insights }: { insights: Insights }) {
  const result = insights.analysis?.result;
  if (!result) return null;
  const found = findings(result, insights.stats);
  const [firstTheme, ...otherThemes] = found.themes.map((t) => (
    <div key={t.number} style={{ marginBottom: '6pt', ...keep }}>
      <strong>{t.printed.title}</strong>
      <div style={dim}>{t.printed.facts}</div>
      {t.explanation && <div>{t.explanation}</div>}
      {t.printed.example && <div style={{ fontStyle: 'italic' }}>{t.printed.example}</div>}
      {t.printed.recommendation && <div>{t.printed.recommendation}</div>}
    </div>
  ));
  const [firstStrength, ...otherStrengths] = found.strengths.map((s) => (
    <div key={s.title} style={{ marginBottom: '4pt', ...keep }}>
      <strong>{s.title}</strong>
      <div style={dim}>{s.printedQuestions}</div>
      {s.note && <div>{s.note}</div>}
    </div>
  ));
  return (
    <>
      {firstTheme && (
        <Part title="Where the class is struggling" lead={firstTheme}>
          {otherThemes}
        </Part>
      )}
      <Part title="What went well" lead={found.noStrengths ?? firstStrength}>
        {otherStrengths}
      </Part>
      <Part
        title="Suggested next steps"
        lead={
          <ol style={{ margin: 0, paddingLeft: '14pt' }}>
            {found.nextSteps.map((step) => (
              <li key={step.number}>{step.text}</li>
            ))}
          </ol>
        }
      />
    </>
  );
}

function NeedHelp({ insights }: { insights: Insights }) {
  const help = needHelp(insights.stats, insights.analysis?.result);
  const lists = [...help.groups, ...(help.others ? [help.others] : [])];
  return (
    <Part title="Students who need help" lead={<div>{help.heading}</div>}>
      {lists.map((list) => (
        <div key={list.title ?? 'others'} style={{ marginTop: '4pt' }}>
          {/* Without groups to set them apart from, the count and "marked after it was generated" would tell of an analysis that placed nobody. */}
          {list.title && (
            <>
              <strong>{list.title}</strong>
              <div style={dim}>{list.note}</div>
            </>
          )}
          {list.pupils.map((p) => (
            <div key={p.studentId} style={{ marginLeft: '8pt', ...keep }}>
              {p.name} <span style={dim}>{p.pctText}</span>
              {p.gaps && <div>{p.gaps}</div>}
              {p.action && <div>{`→ ${p.action}`}</div>}
            </div>
          ))}
        </div>
      ))}
    </Part>
  );
}

function Questions({ insights }: { insights: Insights }) {
  const sections = sectionRows(insights.stats);
  const rows = questionRows(insights.stats, insights.analysis?.result, 'paper');
  return (
    <Part
      title="Question by question"
      lead={sections.length > 0 && <div style={dim}>{sections.map((s) => s.printed).join(' · ')}</div>}
    >
      <table style={{ width: '100%', borderCollapse: 'collapse' }}>
        <thead>
          <tr>
            {['Q', 'Question', 'Average', 'Correct · partial · missed'].map((h) => (
              <th key={h} style={cell}>
                {h}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {rows.map((q) => (
            <tr key={q.key} style={keep}>
              <td style={cell}>{q.label}</td>
              <td style={cell}>
                {q.title}
                {q.text && <div style={dim}>{q.text}</div>}
                {q.mistake && <div>{q.mistake.printed}</div>}
              </td>
              <td style={{ ...cell, color: bandColor[q.band] }}>{q.averageText}</td>
              <td style={cell}>
                {q.printedCounts}
                <div style={dim}>{q.worthText}</div>
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </Part>
  );
}

function MissedGrid({ insights }: { insights: Insights }) {
  const grid = missedGrid(insights.stats);
  const notMarked = notMarkedLine(insights.stats);
  const square = (color: string, opacity = 1) => (
    <span
      style={{ display: 'inline-block', width: '7pt', height: '7pt', marginRight: '1pt', background: color, opacity }}
    />
  );
  return (
    <Part title="Who missed what">
      <table style={{ width: '100%', borderCollapse: 'collapse' }}>
        <thead>
          <tr>
            {['#', 'Student', 'Score', '%', ''].map((h, i) => (
              <th key={i} style={cell}>
                {h}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {grid.rows.map((row, i) => (
            <tr key={row.studentId} style={keep}>
              <td style={cell}>{i + 1}</td>
              <td style={cell}>{row.name}</td>
              <td style={cell}>{row.scoreText}</td>
              <td style={cell}>{row.pctText}</td>
              <td style={{ ...cell, whiteSpace: 'nowrap' }}>
                {row.cells.map((c, j) => (
                  <span key={j}>{c.result === null ? square(notOnPaper) : square(squareColor[c.result])}</span>
                ))}
              </td>
            </tr>
          ))}
        </tbody>
      </table>
      <div style={{ fontSize: '8pt', marginTop: '3pt' }}>
        {printedGridLegend.map((label, i) => (
          <span key={label} style={{ marginRight: '8pt' }}>
            {square([squareColor.correct, squareColor.partial, squareColor.missed, notOnPaper][i]!)}
            {label}
          </span>
        ))}
      </div>
      {notMarked && <div style={{ marginTop: '3pt' }}>{notMarked}</div>}
    </Part>
  );
}

export function PrintedInsights({ insights, className, today }: PrintedInsightsProps) {
  const header = printedHeader(insights, className, today);
  return (
    <article aria-label="Class insights report" style={{ fontSize: '10pt', lineHeight: 1.35 }}>
      <header>
        <div style={{ ...dim, textTransform: 'uppercase', fontSize: '8pt', letterSpacing: '0.05em' }}>
          {header.title}
        </div>
        <h1 style={{ fontSize: '16pt', margin: '2pt 0' }}>{header.assessmentName}</h1>
        {header.context && <div>{header.context}</div>}
        <div style={dim}>{header.date}</div>
      </header>
      {nothingMarked(insights) ? (
        <p>{printedNothingMarked(insights.stats.rosterSize)}</p>
      ) : (
        <>
          <section
            aria-label="Facts"
            style={{ display: 'grid', gridTemplateColumns: 'repeat(4, 1fr)', gap: '6pt', marginTop: '8pt', ...keep }}
          >
            {printedFacts(insights).map((fact) => (
              <div key={fact.label} style={{ border: '1px solid #ddd', padding: '4pt' }}>
                <div style={dim}>{fact.label}</div>
                <div style={{ fontSize: '13pt', fontWeight: 700 }}>{fact.value}</div>
                <div style={{ fontSize: '8pt', ...dim }}>{fact.note}</div>
              </div>
            ))}
          </section>
          <Distribution insights={insights} />
          <p>{printedAnalysisLine(insights.analysis)}</p>
          <Findings insights={insights} />
          <NeedHelp insights={insights} />
          <Questions insights={insights} />
          <MissedGrid insights={insights} />
        </>
      )}
    </article>
  );
}
