import { describe, expect, it } from 'vitest';
import type { Printer } from '../native/printing';
import { choosePrinter, printerDetail, troubleWarning } from './printers';

const printer = (name: string, p: Partial<Printer> = {}): Printer => ({
  name,
  default: false,
  offline: false,
  software: false,
  problem: null,
  jobs: 0,
  ...p,
});

describe('choosing a printer', () => {
  const office = printer('Office', { default: true });
  const hall = printer('Hall');
  const pdf = printer('PDF', { software: true });
  const downstairs = printer('Downstairs', { offline: true });

  it.each<[string, Printer[], string | null, string | null, string | null, string | null]>([
    ['keeps the current choice while listed', [office, hall], 'Hall', 'Office', 'Hall', null],
    ['takes the stored name', [office, hall], null, 'Hall', 'Hall', null],
    ['else the default', [hall, office], null, 'Gone', 'Office', null],
    ['else the first', [hall, pdf], null, null, 'Hall', null],
    [
      'replaces a stored offline printer by the default online paper printer',
      [pdf, hall, downstairs, office],
      null,
      'Downstairs',
      'Office',
      'Downstairs',
    ],
    ['never by a software printer', [pdf, downstairs, hall], null, 'Downstairs', 'Hall', 'Downstairs'],
    ['keeps the offline one when nothing else prints', [pdf, downstairs], null, 'Downstairs', 'Downstairs', null],
    [
      'an offline default, nothing stored, replaced without a note',
      [printer('D', { default: true, offline: true }), hall],
      null,
      null,
      'Hall',
      null,
    ],
    ['a current choice no longer listed falls back to the stored', [office, hall], 'Gone', 'Hall', 'Hall', null],
    ['no printers', [], null, 'Office', null, null],
  ])('%s', (_name, printers, current, stored, chosen, replaced) => {
    const choice = choosePrinter(printers, current, stored);
    expect(choice.printer?.name ?? null).toBe(chosen);
    expect(choice.replaced).toBe(replaced);
  });
});

describe('printer trouble', () => {
  it.each<[Partial<Printer>, string | null, string]>([
    [{}, null, ''],
    [
      { offline: true, problem: 'paperJam', jobs: 1 },
      "Lab is offline. Connect it and switch it on, or choose another printer. Pages sent now wait on this computer and print when it's back. 1 job is already waiting for it.",
      'Offline',
    ],
    [
      { problem: 'paperOut', jobs: 3, default: true },
      'Lab is out of paper. Load paper to carry on printing. 3 jobs are already waiting for it.',
      'Default · Out of paper',
    ],
    [{ problem: 'paperJam' }, 'Lab has a paper jam. Clear it to carry on printing.', 'Paper jam'],
    [
      { problem: 'attention' },
      'Lab has stopped. Check its screen or lights, and its ink and covers.',
      'Needs attention',
    ],
  ])('%j', (state, warning, detail) => {
    const p = printer('Lab', state);
    expect(troubleWarning(p)).toBe(warning);
    expect(printerDetail(p)).toBe(detail);
  });
});
