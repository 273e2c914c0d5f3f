/** Which printer the panel chooses from the host's list, and how a printer's trouble reads. */
import { counted } from '../lib/format';
import type { Printer } from '../native/printing';

export const printerKey = 'gradewise.print.printer';

export interface PrinterChoice {
  printer: Printer | null;
  /** The stored printer, when it is offline and another was chosen instead. */
  replaced: string | null;
}

/**
 * The current choice stays while it is listed. Otherwise the stored name's
 * printer, else the default, else the first; and when that one is offline,
 * the default among the printers that are on and print on paper, else the
 * first such, else the offline one after all.
 */
export function choosePrinter(
  printers: readonly Printer[],
  current: string | null,
  stored: string | null,
): PrinterChoice {
  const kept = current === null ? undefined : printers.find((p) => p.name === current);
  if (kept) return { printer: kept, replaced: null };
  const wanted = printers.find((p) => p.name === stored) ?? printers.find((p) => p.default) ?? printers[0];
  if (!wanted) return { printer: null, replaced: null };
  if (!wanted.offline) return { printer: wanted, replaced: null };
  const usable = printers.filter((p) => !p.offline && !p.software);
  const instead = usable.find((p) => p.default) ?? usable[0];
  if (!instead) return { printer: wanted, replaced: null };
  return { printer: instead, replaced: wanted.name === stored ? wanted.name : null };
}

export const unreachableText = "Couldn't reach this computer's printers.";
export const noPrinterText = 'There is no printer to print to. You can still save a PDF.';

export const offlineNote = (stored: string, chosen: string): string =>
  `${stored} is offline, so this prints to ${chosen}.`;

export type Trouble = 'offline' | (Printer['problem'] & string);

export const troubleOf = (p: Printer): Trouble | null => (p.offline ? 'offline' : p.problem);

export const troubleBadge: Record<Trouble, string> = {
  offline: 'Offline',
  paperOut: 'Out of paper',
  paperJam: 'Paper jam',
  attention: 'Needs attention',
};

const troubleSentence: Record<Trouble, string> = {
  offline:
    "is offline. Connect it and switch it on, or choose another printer. Pages sent now wait on this computer and print when it's back.",
  paperOut: 'is out of paper. Load paper to carry on printing.',
  paperJam: 'has a paper jam. Clear it to carry on printing.',
  attention: 'has stopped. Check its screen or lights, and its ink and covers.',
};

export function troubleWarning(p: Printer): string | null {
  const trouble = troubleOf(p);
  if (!trouble) return null;
  const waiting = p.jobs > 0 ? ` ${counted(p.jobs, 'job is', 'jobs are')} already waiting for it.` : '';
  return `${p.name} ${troubleSentence[trouble]}${waiting}`;
}

/** The menu's second line for a printer: "Default · Offline". */
export const printerDetail = (p: Printer): string =>
  [p.default ? 'Default' : '', troubleOf(p) ? troubleBadge[troubleOf(p)!] : ''].filter(Boolean).join(' · ');
