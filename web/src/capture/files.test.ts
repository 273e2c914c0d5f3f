import { describe, expect, it } from 'vitest';
import { pdfPageName, pdfRenderScale, pdfShowsProgress, pickedKind } from './files';

describe('files from disk', () => {
  it.each([
    [{ type: 'image/jpeg', name: 'a.jpg' }, 'image'],
    [{ type: 'image/png', name: 'b.png' }, 'image'],
    [{ type: 'image/webp', name: 'c.webp' }, 'image'],
    [{ type: 'image/tiff', name: 'scan' }, 'tiff'],
    [{ type: '', name: 'Copier 1.TIF' }, 'tiff'],
    [{ type: 'application/octet-stream', name: 'stack.tiff' }, 'tiff'],
    [{ type: 'image/bmp', name: 'scan.bmp' }, 'convert'],
    [{ type: '', name: 'SCAN.BMP' }, 'convert'],
    [{ type: 'image/heic', name: 'IMG_1.HEIC' }, 'convert'],
    [{ type: 'application/pdf', name: 'scan' }, 'pdf'],
    [{ type: '', name: 'Copier Scan.PDF' }, 'pdf'],
    [{ type: 'application/octet-stream', name: 'unit3.pdf' }, 'pdf'],
    [{ type: 'text/plain', name: 'notes.txt' }, 'ignored'],
    [{ type: '', name: 'pdf' }, 'ignored'],
  ])('%j is taken as %s', (file, kind) => {
    expect(pickedKind(file)).toBe(kind);
  });

  it.each([
    ['Unit 3 test.pdf', 1, 'Unit 3 test-p1.jpg'],
    ['SCAN0001.PDF', 12, 'SCAN0001-p12.jpg'],
    ['report.pdf.pdf', 2, 'report.pdf-p2.jpg'],
    ['no-extension', 3, 'no-extension-p3.jpg'],
  ])('names page %2$d of %1$s', (name, page, expected) => {
    expect(pdfPageName(name, page)).toBe(expected);
  });

  it('renders 1650 px wide and shows progress only beyond two pages', () => {
    expect(pdfRenderScale(595)).toBeCloseTo(2.773, 3);
    expect([1, 2, 3].map(pdfShowsProgress)).toEqual([false, false, true]);
  });
});
