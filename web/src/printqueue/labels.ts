/** The text an entry of the print queue is known by, from what its print button sent. */
import type { DuplexSide, PrintContent, PrintTarget } from '../domain/printJobs';
import { counted } from '../lib/format';

export interface LabelFacts {
  target: PrintTarget;
  content: PrintContent;
  duplex: DuplexSide | null;
  copies: number;
  blackInk: boolean;
}

const prefixes: Record<PrintTarget, string> = { pdf: 'PDF · ', dialog: 'System dialog · ', print: '' };

function description(content: PrintContent): string {
  switch (content.kind) {
    case 'insights':
      return 'Class insights';
    case 'table':
      return 'Results table';
    case 'report':
      return content.students > 1 ? `Results · ${counted(content.students, 'student', 'students')}` : `Result · ${content.name}`;
    case 'marks': {
      const pages = counted(content.pages, 'page', 'pages');
      return content.students > 1 ? `${pages} · ${counted(content.students, 'student', 'students')}` : pages;
    }
  }
}

function duplexDescription(content: PrintContent, duplex: DuplexSide): string {
  const parts = [duplex.side === 'fronts' ? 'Fronts' : 'Backs', counted(duplex.sheets, 'sheet', 'sheets')];
  const students = 'students' in content ? content.students : 1;
  if (students > 1) parts.push(counted(students, 'student', 'students'));
  else if (duplex.pupilName) parts.push(duplex.pupilName);
  return parts.join(' · ');
}

export function entryLabel(facts: LabelFacts): string {
  const parts = [facts.duplex ? duplexDescription(facts.content, facts.duplex) : description(facts.content)];
  if (facts.copies > 1) parts.push(`${facts.copies} copies`);
  if (facts.blackInk && facts.content.kind === 'marks') parts.push('black ink');
  return prefixes[facts.target] + parts.join(' · ');
}
