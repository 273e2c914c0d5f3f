import { describe, expect, it } from 'vitest';
import { fingerprintFromPixels, similarity } from '../fingerprint';
import { jpegLuminance } from './jpeg';
import type { SimImage } from './raster';
import { type FaultType, type SimClass, faultTypes, simulateClass } from './simulate';

/** Share of pixels darker than mid-grey: ink, whatever the paper tint, shadow or show-through. */
function darkShare(image: SimImage): number {
  let dark = 0;
  for (let q = 0; q < image.rgba.length; q += 4) {
    if (0.299 * image.rgba[q]! + 0.587 * image.rgba[q + 1]! + 0.114 * image.rgba[q + 2]! < 128) dark += 1;
  }
  return dark / (image.width * image.height);
}

const small = (fault: FaultType | FaultType[], extra: object = {}): SimClass =>
  simulateClass({ seed: 11, pupils: 5, pageCount: 4, fault, faultyPapers: 2, ...extra });

describe('simulated stacks', () => {
  it('are the same for the same seed, page for page, and differ for another', () => {
    const a = simulateClass({ seed: 3, pupils: 2, pageCount: 2 });
    const b = simulateClass({ seed: 3, pupils: 2, pageCount: 2 });
    const c = simulateClass({ seed: 4, pupils: 2, pageCount: 2 });
    expect(b.template).toEqual(a.template);
    expect(b.pages.map((p) => p.truth)).toEqual(a.pages.map((p) => p.truth));
    const same = (x: SimImage, y: SimImage) => Buffer.from(x.rgba.buffer).equals(Buffer.from(y.rgba.buffer));
    expect(same(b.pages[1]!.image, a.pages[1]!.image)).toBe(true);
    expect(same(a.pages[1]!.render(), a.pages[1]!.image)).toBe(true);
    expect(same(c.pages[1]!.image, a.pages[1]!.image)).toBe(false);
  });

  it('scan pages that look most like the template page the truth names', () => {
    const sim = simulateClass({ seed: 5, pupils: 4, pageCount: 4 });
    let right = 0;
    for (const page of sim.pages) {
      const fp = fingerprintFromPixels(page.image.rgba, page.image.width, page.image.height);
      const s = sim.paper.template.map((t) => similarity(fp, t!));
      if (s.indexOf(Math.max(...s)) === page.truth.position) right += 1;
    }
    expect(sim.paper.template.every((t) => t !== null)).toBe(true);
    expect(right / sim.pages.length).toBeGreaterThanOrEqual(0.85);
  });

  it('put a blank back after every sheet of a duplex scan, with no ink on it', () => {
    const sim = small('duplex');
    expect(sim.pages.map((p) => p.truth.blank)).toEqual(sim.pages.map((_, i) => i % 2 === 1));
    for (const page of sim.pages) {
      if (page.truth.blank) expect(darkShare(page.image)).toBe(0);
      else expect(darkShare(page.image)).toBeGreaterThan(0.0005);
    }
    // A back belongs to no paper of the truth but keeps its sheet's pupil.
    expect(sim.truth.papers.flatMap((p) => p.pages).every((i) => !sim.pages[i]!.truth.blank)).toBe(true);
    expect(sim.pages[1]!.truth.pupil).toBe(sim.pages[0]!.truth.pupil);
  });

  const cases: { fault: FaultType; options?: object; check: (sim: SimClass) => void }[] = [
    {
      fault: 'clean',
      check: (sim) => {
        expect(sim.truth.papers.map((p) => p.positions)).toEqual(Array.from({ length: 5 }, () => [0, 1, 2, 3]));
        expect(sim.loads).toHaveLength(1);
      },
    },
    {
      fault: 'missingLater',
      check: (sim) => {
        const short = sim.truth.papers.filter((p) => p.pages.length === 3);
        expect(short).toHaveLength(2);
        for (const p of short) expect(p.positions[0]).toBe(0);
      },
    },
    {
      fault: 'missingFirst',
      check: (sim) => {
        const headless = sim.truth.papers.filter((p) => p.positions[0] !== 0);
        expect(headless.map((p) => p.positions)).toEqual([
          [1, 2, 3],
          [1, 2, 3],
        ]);
      },
    },
    {
      fault: 'foreignBlank',
      check: (sim) => {
        const foreign = sim.pages.filter((p) => p.truth.foreign);
        expect(foreign).toHaveLength(2);
        for (const p of foreign) expect(p.truth).toMatchObject({ pupil: null, position: null, blank: true });
      },
    },
    {
      fault: 'foreignExam',
      check: (sim) => {
        const foreign = sim.pages.filter((p) => p.truth.foreign);
        expect(foreign).toHaveLength(2);
        for (const p of foreign) expect(p.truth).toMatchObject({ pupil: null, position: null, blank: false });
        expect(sim.truth.papers).toHaveLength(5);
      },
    },
    {
      fault: 'repeatedSheet',
      check: (sim) => {
        const repeats = sim.pages.filter((p) => p.truth.repeat);
        expect(repeats).toHaveLength(2);
        for (const r of repeats)
          expect(sim.pages[r.index - 1]!.truth).toMatchObject({ pupil: r.truth.pupil, position: r.truth.position });
        const paper = sim.truth.papers.find((p) => p.pages.includes(repeats[0]!.index))!;
        expect(paper.ordered.indexOf(repeats[0]!.index)).toBe(paper.ordered.indexOf(repeats[0]!.index - 1) + 1);
      },
    },
    {
      fault: 'twoLoads',
      options: { loadSize: 7 },
      check: (sim) => {
        expect(sim.loads.length).toBeGreaterThanOrEqual(2);
        for (let k = 1; k < sim.loads.length; k++) {
          const before = sim.loads[k - 1]!.at(-1)!.truth;
          const after = sim.loads[k]![0]!.truth;
          expect(after.pupil).toBe(before.pupil);
        }
        expect(sim.loads.flat().map((p) => p.index)).toEqual(sim.pages.map((p) => p.index));
      },
    },
    {
      fault: 'outOfOrder',
      check: (sim) => {
        const shuffled = sim.truth.papers.filter((p) => p.positions.join() !== '0,1,2,3');
        expect(shuffled).toHaveLength(2);
        for (const p of shuffled) {
          expect([...p.positions].sort()).toEqual([0, 1, 2, 3]);
          expect(p.ordered.map((i) => sim.pages[i]!.truth.position)).toEqual([0, 1, 2, 3]);
        }
      },
    },
    {
      fault: 'paperTwice',
      check: (sim) => {
        const seconds = sim.truth.papers.filter((p) => p.copy === 1);
        expect(seconds).toHaveLength(2);
        for (const s of seconds) {
          const first = sim.truth.papers.find((p) => p.pupil === s.pupil && p.copy === 0)!;
          expect(s.positions).toEqual(first.positions);
          expect(s.pages[0]).toBeGreaterThan(first.pages.at(-1)!);
        }
      },
    },
  ];
  it.each(cases)('carry the truth of a $fault stack', ({ fault, options, check }) => {
    const sim = small(fault, options);
    check(sim);
    for (const paper of sim.truth.papers) {
      for (const [i, page] of paper.pages.entries()) {
        expect(sim.pages[page]!.truth).toMatchObject({
          pupil: paper.pupil,
          copy: paper.copy,
          position: paper.positions[i],
        });
      }
    }
  });

  it.each([1, 2, 3, 6])('carry every fault at once on papers of %i pages', (pageCount) => {
    const sim = simulateClass({ seed: pageCount, pupils: 4, pageCount, fault: faultTypes, faultyPapers: 4, dpi: 20 });
    for (const paper of sim.truth.papers) {
      expect(paper.positions.every((p) => p >= 0 && p < pageCount)).toBe(true);
      expect([...paper.ordered].sort((a, b) => a - b)).toEqual(paper.pages);
    }
    expect(sim.pages.filter((p) => p.truth.position === null).every((p) => p.truth.blank || p.truth.foreign)).toBe(
      true,
    );
  });

  it('leave the name box empty for unnamed pupils only', () => {
    const sim = simulateClass({ seed: 2, pupils: 4, pageCount: 2, unnamed: 1 });
    const firsts = sim.pages.filter((p) => p.truth.position === 0);
    expect(firsts.filter((p) => !p.truth.named)).toHaveLength(1);
    expect(sim.pages.filter((p) => p.truth.position === 1).every((p) => !p.truth.named)).toBe(true);
  });
});

describe('JPEG compression', () => {
  it('keeps flat areas, and blurs a sharp edge more at a lower quality', () => {
    const width = 16;
    const height = 16;
    const edge = () => Float32Array.from({ length: width * height }, (_, i) => (i % width < 5 ? 30 : 240));
    const flat = new Float32Array(width * height).fill(200);
    jpegLuminance(flat, width, height, 55);
    expect(Math.max(...flat.map((v) => Math.abs(v - 200)))).toBeLessThanOrEqual(1);
    const error = (quality: number) => {
      const plane = edge();
      jpegLuminance(plane, width, height, quality);
      const original = edge();
      return plane.reduce((sum, v, i) => sum + Math.abs(v - original[i]!), 0) / plane.length;
    };
    expect(error(100)).toBeLessThan(1);
    expect(error(55)).toBeGreaterThan(error(90));
    expect(error(90)).toBeGreaterThan(error(100));
  });
});
