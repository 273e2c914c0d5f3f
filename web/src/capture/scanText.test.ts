import { describe, expect, it } from 'vitest';
import {
  addShotsLabel,
  folderCheckFailed,
  folderCheckNotice,
  folderWatchLine,
  pupilTarget,
  scanButtonLabel,
  scanButtonTooltip,
  scanDoneStatus,
  scanFailedStatus,
  settingsSummary,
  stackTarget,
} from './scanText';

describe('scan status lines', () => {
  it.each([
    [4, true, 'Scanned 4 sides — 2 sheets'],
    [1, true, 'Scanned 1 side'],
    [2, true, 'Scanned 2 sides — 1 sheet'],
    [3, true, 'Scanned 3 sides — 2 sheets'],
    [0, true, 'Scanned 0 sides — 0 sheets'],
    [1, false, 'Scanned 1 page'],
    [12, false, 'Scanned 12 pages'],
    [0, false, 'Scanned 0 pages'],
  ])('%d scanned, booklet %s: %s', (scanned, booklet, expected) => {
    expect(scanDoneStatus(scanned, booklet)).toBe(expected);
  });

  it.each([
    [0, "Couldn't scan. Check the scanner is connected and has paper, then try again."],
    [
      1,
      'The scanner stopped after 1 page. Check it for a jam or pages fed together, then scan the pages that are left.',
    ],
    [
      3,
      'The scanner stopped after 3 pages. Check it for a jam or pages fed together, then scan the pages that are left.',
    ],
  ])('a scan failing after %d pages', (pages, expected) => {
    expect(scanFailedStatus(pages)).toBe(expected);
  });
});

describe('scan button and menu texts', () => {
  it.each([
    [false, 0, 'Scan'],
    [true, 0, 'Scanning…'],
    [true, 7, 'Scanning · 7'],
  ])('scanning %s with %d pages: %s', (scanning, pages, expected) => {
    expect(scanButtonLabel(scanning, pages)).toBe(expected);
  });

  it('tooltips, summaries and the photo button', () => {
    expect(scanButtonTooltip('Demo feeder')).toBe('Scan with Demo feeder');
    expect(scanButtonTooltip(null)).toBe('Set up a scanner');
    expect(settingsSummary({ booklet: true, fast: true })).toBe('A3 booklet · Both sides · Grayscale · 200 DPI');
    expect(settingsSummary({ booklet: false, fast: false })).toBe('A4 · Colour · 300 DPI');
    expect([0, 1, 5].map(addShotsLabel)).toEqual(['Take a photo of each page', 'Add 1 page', 'Add 5 pages']);
    expect(folderWatchLine(true, pupilTarget('Ada Lovelace'))).toBe(
      "New scans there go into Ada Lovelace's paper. Taken files move to its Imported folder.",
    );
    expect(folderWatchLine(true, stackTarget)).toBe(
      'New scans there go into this stack. Taken files move to its Imported folder.',
    );
    expect(folderWatchLine(false, stackTarget)).toBe('Switch on to take new scans from this folder.');
  });
});

describe('folder watch notices', () => {
  it('reports a failure once until a check succeeds again', () => {
    const outcomes = ['failed', 'failed', { pages: 0 }, 'failed', { pages: 1 }, { pages: 4 }] as const;
    let failing = false;
    const notices = outcomes.map((outcome) => {
      const next = folderCheckNotice(failing, outcome);
      failing = next.failing;
      return next.notice;
    });
    expect(notices).toEqual([
      folderCheckFailed,
      null,
      null,
      folderCheckFailed,
      '1 page taken from the scan folder.',
      '4 pages taken from the scan folder.',
    ]);
  });
});
