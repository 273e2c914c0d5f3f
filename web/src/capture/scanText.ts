/**
 * The texts page capture shows: scan status lines, failures and notices, and
 * the Scan button's labels. The host's own words reach the teacher only as
 * its status events.
 */
import { counted } from '../lib/format';

export const scanStarting = 'Starting the scan…';
export const scanFailedEarly = "Couldn't scan. Check the scanner is connected and has paper, then try again.";

/** The status line once the host answers with the number of pages (or, with booklet, sides) scanned. */
export function scanDoneStatus(scanned: number, booklet: boolean): string {
  if (!booklet) return `Scanned ${counted(scanned, 'page', 'pages')}`;
  if (scanned === 1) return 'Scanned 1 side';
  return `Scanned ${scanned} sides — ${counted(Math.ceil(scanned / 2), 'sheet', 'sheets')}`;
}

/**
 * The status line (and error notice) of a failed scan. Before any page the
 * host's reason is shown when it sent one as a status line (a jam, an open
 * cover, a paper size the scanner cannot frame); once pages have arrived the
 * count of pages kept matters more.
 */
export function scanFailedStatus(pagesReceived: number, hostReason: string | null = null): string {
  if (pagesReceived === 0) return hostReason ?? scanFailedEarly;
  return `The scanner stopped after ${counted(pagesReceived, 'page', 'pages')}. Check it for a jam or pages fed together, then scan the pages that are left.`;
}

/** The file a scanned page becomes; `n` is the page count after this page. */
export const scanPageName = (nowMs: number, n: number) => `scan-${nowMs}-${n}.jpg`;

export const scannerListFinding = 'Finding scanners…';
export const scannerListFailed = "Couldn't find any scanners. Check yours is connected, then refresh.";
/** A pupil's paper where no scanner is offered (outside the desktop app, or none connected). */
export const noScannerHere = 'No scanner is connected here. Add the pages from files instead.';

export function scanButtonLabel(scanning: boolean, pages: number): string {
  if (!scanning) return 'Scan';
  return pages > 0 ? `Scanning · ${pages}` : 'Scanning…';
}

export const scanButtonTooltip = (deviceName: string | null) =>
  deviceName ? `Scan with ${deviceName}` : 'Set up a scanner';

/** "A3 booklet · Both sides · Grayscale · 200 DPI", "A4 · Colour · 300 DPI". */
export function settingsSummary(switches: { booklet: boolean; fast: boolean }): string {
  return `${switches.booklet ? 'A3 booklet · Both sides' : 'A4'} · ${switches.fast ? 'Grayscale · 200 DPI' : 'Colour · 300 DPI'}`;
}

export const settingsHint = (booklet: boolean) =>
  booklet
    ? 'Unfold each booklet and feed it in sideways, short edge first, with the left-hand page going in first. Each sheet becomes its four A4 pages, in order.'
    : 'Align the sheet with the A4 guide on the glass, or fit the feeder guides to the paper.';

export const folderPickFailed = "Couldn't open that folder. Choose another folder and try again.";
export const folderCheckFailed = "Couldn't check the scan folder. Check it still exists, then try again.";
export const folderTaken = (pages: number) => `${counted(pages, 'page', 'pages')} taken from the scan folder.`;

/** Under the folder switch; `target` is "this stack" or "<pupil name>'s paper". */
export const folderWatchLine = (watching: boolean, target: string) =>
  watching
    ? `New scans there go into ${target}. Taken files move to its Imported folder.`
    : 'Switch on to take new scans from this folder.';

export const stackTarget = 'this stack';
export const pupilTarget = (pupilName: string) => `${pupilName}'s paper`;

/**
 * The folder watch's notice after a check: the pages taken, or the failure
 * once until a check succeeds again. `null` leaves the notice slot as it is.
 */
export function folderCheckNotice(
  wasFailing: boolean,
  outcome: { pages: number } | 'failed',
): { notice: string | null; failing: boolean } {
  if (outcome === 'failed') return { notice: wasFailing ? null : folderCheckFailed, failing: true };
  return { notice: outcome.pages > 0 ? folderTaken(outcome.pages) : null, failing: false };
}

export const pdfReading = (name: string, page: number, pages: number) => `Reading ${name} — page ${page} of ${pages}`;
export const pdfUnreadable = (name: string) => `Couldn't read ${name}. Check it's a scanned PDF and try again.`;

export const photoUnusable = "Couldn't use that photo. Try taking it again.";
export const photoUnopenable = (name: string) => `Couldn't open ${name}. Try a different photo.`;
export const canvasMissing = "Canvas isn't available";
export const pageUnsaved = "Couldn't save the page";

/** The photo dialog's final button. */
export const addShotsLabel = (shots: number) =>
  shots === 0 ? 'Take a photo of each page' : `Add ${counted(shots, 'page', 'pages')}`;
