import { describe, expect, it } from 'vitest';
import { BookletSplitter, type SideInput, type SplitPage, cutSide, halfName, orderedSplitter } from './booklet';

// A portrait side (short edge fed first) and a landscape one.
const portrait = (name: string): SideInput<string> => ({
  kind: 'side',
  source: name,
  name: `${name}.jpg`,
  width: 1000,
  height: 1414,
});
const landscape = (name: string): SideInput<string> => ({
  kind: 'side',
  source: name,
  name: `${name}.jpg`,
  width: 1414,
  height: 1000,
});
const broken = (name: string): SideInput<string> => ({ kind: 'uncuttable', source: name });

/** `f1-r@y707-90`: the half's name, where its crop starts and its turn; whole sides and URLs by name. */
function label(page: SplitPage<string>): string {
  if (page.kind === 'url') return page.url;
  if (page.kind === 'whole') return `${page.source} whole`;
  const { crop, turn } = page.cut;
  return `${page.name.replace('.jpg', '')}@${crop.y ? `y${crop.y}` : crop.x ? `x${crop.x}` : '0'}${turn ? (turn > 0 ? '+90' : '-90') : ''}`;
}

function run(inputs: SideInput<string>[], flush = true): string[] {
  const splitter = new BookletSplitter<string>();
  const out = inputs.flatMap((input) => splitter.push(input));
  return [...out, ...(flush ? splitter.flush() : [])].map(label);
}

describe('cutting a side', () => {
  it.each([
    [
      'landscape, front',
      1414,
      1000,
      'front',
      [{ x: 0, y: 0, width: 707, height: 1000 }, 0, 707, 1000],
      [{ x: 707, y: 0, width: 707, height: 1000 }, 0, 707, 1000],
    ],
    [
      'landscape, back: still left first, not turned',
      1001,
      700,
      'back',
      [{ x: 0, y: 0, width: 501, height: 700 }, 0, 501, 700],
      [{ x: 501, y: 0, width: 500, height: 700 }, 0, 500, 700],
    ],
    [
      'square counts as landscape',
      800,
      800,
      'front',
      [{ x: 0, y: 0, width: 400, height: 800 }, 0, 400, 800],
      [{ x: 400, y: 0, width: 400, height: 800 }, 0, 400, 800],
    ],
    [
      'portrait front: top then bottom, −90°',
      1000,
      1415,
      'front',
      [{ x: 0, y: 0, width: 1000, height: 708 }, -90, 708, 1000],
      [{ x: 0, y: 708, width: 1000, height: 707 }, -90, 707, 1000],
    ],
    [
      'portrait back: bottom then top, +90°',
      1000,
      1415,
      'back',
      [{ x: 0, y: 708, width: 1000, height: 707 }, 90, 707, 1000],
      [{ x: 0, y: 0, width: 1000, height: 708 }, 90, 708, 1000],
    ],
  ] as const)('%s', (_name, width, height, face, first, second) => {
    const [a, b] = cutSide(width, height, face);
    expect([a.crop, a.turn, a.width, a.height]).toEqual(first);
    expect([b.crop, b.turn, b.width, b.height]).toEqual(second);
  });

  it.each([
    ['scan-17-3.jpg', 0, 'scan-17-3-l.jpg'],
    ['scan-17-3.jpg', 1, 'scan-17-3-r.jpg'],
    ['copier.page.TIFF', 0, 'copier.page-l.jpg'],
    ['noext', 1, 'noext-r.jpg'],
  ] as const)('names a half of %s', (side, which, expected) => {
    expect(halfName(side, which)).toBe(expected);
  });
});

describe('booklet splitter', () => {
  it.each([
    [
      'two sheets give eight pages in reading order',
      [portrait('f1'), portrait('b1'), portrait('f2'), portrait('b2')],
      [
        'f1-r@y707-90',
        'b1-l@y707+90',
        'b1-r@0+90',
        'f1-l@0-90',
        'f2-r@y707-90',
        'b2-l@y707+90',
        'b2-r@0+90',
        'f2-l@0-90',
      ],
    ],
    ['landscape sides are not turned', [landscape('f'), landscape('b')], ['f-r@x707', 'b-l@0', 'b-r@x707', 'f-l@0']],
    ['one side: its second half first', [portrait('f')], ['f-r@y707-90', 'f-l@0-90']],
    [
      'an uncuttable side between two sheets',
      [portrait('f1'), portrait('b1'), broken('x'), portrait('f2'), portrait('b2')],
      [
        'f1-r@y707-90',
        'b1-l@y707+90',
        'b1-r@0+90',
        'f1-l@0-90',
        'x whole',
        'f2-r@y707-90',
        'b2-l@y707+90',
        'b2-r@0+90',
        'f2-l@0-90',
      ],
    ],
    [
      'an uncuttable back releases the held front first',
      [portrait('f1'), broken('x'), portrait('f2')],
      ['f1-r@y707-90', 'f1-l@0-90', 'x whole', 'f2-r@y707-90', 'f2-l@0-90'],
    ],
    [
      'URL pages pass through in order',
      [{ kind: 'url', url: 'u1' }, portrait('f'), { kind: 'url', url: 'u2' }, portrait('b')],
      ['u1', 'u2', 'f-r@y707-90', 'b-l@y707+90', 'b-r@0+90', 'f-l@0-90'],
    ],
  ] as [string, SideInput<string>[], string[]][])('%s', (_name, inputs, expected) => {
    expect(run(inputs)).toEqual(expected);
  });

  it('holds a front until its back or the flush, and flushes only once', () => {
    const splitter = new BookletSplitter<string>();
    expect(splitter.push(portrait('f1'))).toEqual([]);
    expect(splitter.flush().map(label)).toEqual(['f1-r@y707-90', 'f1-l@0-90']);
    expect(splitter.flush()).toEqual([]);
    // After a flush the next side is a front again.
    expect(splitter.push(portrait('f2'))).toEqual([]);
    expect(splitter.push(portrait('b2')).map(label)).toEqual([
      'f2-r@y707-90',
      'b2-l@y707+90',
      'b2-r@0+90',
      'f2-l@0-90',
    ]);
  });
});

describe('ordered splitter', () => {
  it('delivers in arrival order however the decodes finish, and treats a failed decode as uncuttable', async () => {
    const gates = new Map<string, (size: { width: number; height: number } | null) => void>();
    const delivered: string[] = [];
    const split = orderedSplitter<{ name: string }>({
      measure: (file) =>
        file.name === 'bad.jpg'
          ? Promise.reject(new Error('not an image'))
          : new Promise((resolve) => gates.set(file.name, resolve)),
      deliver: (pages) => {
        delivered.push(
          ...pages.map((p) => (p.kind === 'half' ? p.name : p.kind === 'whole' ? `${p.source.name} whole` : p.url)),
        );
      },
    });
    const done = Promise.all([
      split.push({ file: { name: 'f1.jpg' } }),
      split.push({ file: { name: 'b1.jpg' } }),
      split.push({ url: 'u' }),
      split.push({ file: { name: 'bad.jpg' } }),
      split.push({ file: { name: 'f2.jpg' } }),
      split.flush(),
    ]);
    // The later sides decode first.
    gates.get('f2.jpg')!({ width: 1000, height: 1414 });
    gates.get('b1.jpg')!({ width: 1000, height: 1414 });
    await Promise.resolve();
    expect(delivered).toEqual([]);
    gates.get('f1.jpg')!({ width: 1000, height: 1414 });
    await done;
    expect(delivered).toEqual([
      'f1-r.jpg',
      'b1-l.jpg',
      'b1-r.jpg',
      'f1-l.jpg',
      'u',
      'bad.jpg whole',
      'f2-r.jpg',
      'f2-l.jpg',
    ]);
  });
});
