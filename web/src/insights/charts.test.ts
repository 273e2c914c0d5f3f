import { describe, expect, it } from 'vitest';
import { distribution } from './distribution';
import { dotStrip } from './dotStrip';
import { student } from './testInsights';

describe('where each student sits', () => {
  it('stacks dots that round to the same 2.5-point step, 13 px apart', () => {
    const strip = dotStrip([student('A', 70), student('B', 71), student('C', 72), student('D', 71.2)], 50);
    expect(strip.dots.map((d) => [d.studentId, d.x, d.lift])).toEqual([
      ['stu_A', 70, 0],
      ['stu_B', 71, 13],
      ['stu_C', 72, 0],
      ['stu_D', 71.2, 26],
    ]);
    expect(strip.heightPx).toBe(3 * 13 + 26);
  });

  it('clamps dots to the axis and colours them by band, with the pass mark in the legend', () => {
    const strip = dotStrip([student('A', -5), student('B', 104), student('C', 45)], 40);
    expect(strip.dots.map((d) => [d.x, d.band, d.tooltip])).toEqual([
      [0, 'below', 'A Test · -5%'],
      [100, 'top', 'B Test · 104%'],
      [45, 'pass', 'C Test · 45%'],
    ]);
    expect(strip.pass).toEqual({ x: 40, label: 'Pass 40%' });
    expect(strip.legend.map((l) => `${l.label}: ${l.count}`)).toEqual([
      '80%+: 1',
      '65–79%: 0',
      '50–64%: 1',
      'Below 40%: 1',
    ]);
  });

  it('is only as tall as its padding with nobody on it', () => {
    expect(dotStrip([], 50).heightPx).toBe(26);
  });
});

describe('score distribution', () => {
  it('puts each pupil in a ten-point bar, 100 % in the last one', () => {
    const bars = distribution(
      [student('A', 9.99), student('B', 10), student('C', 100), student('D', 95), student('E', 90), student('F', -3)],
      50,
    );
    expect(bars.map((b) => b.count)).toEqual([2, 1, 0, 0, 0, 0, 0, 0, 0, 3]);
    expect(bars[9]!.label).toBe('90–100');
    expect(bars[9]!.names).toEqual(['C Test · 100%', 'D Test · 95%', 'E Test · 90%']);
  });

  it('scales the fullest bar to 85 % and colours bars by their lower bound', () => {
    const bars = distribution([student('A', 55), student('B', 58), student('C', 85)], 50);
    expect(bars.map((b) => Number(b.height.toFixed(3)))).toEqual([0, 0, 0, 0, 0, 0.85, 0, 0, 0.425, 0]);
    expect(bars.map((b) => b.band)).toEqual([
      'below',
      'below',
      'below',
      'below',
      'below',
      'pass',
      'pass',
      'good',
      'top',
      'top',
    ]);
    expect(distribution([], 50).every((b) => b.height === 0)).toBe(true);
  });
});
