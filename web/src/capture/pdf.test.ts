import { describe, expect, it } from 'vitest';
import { type ExpandNotices, type PdfReader, expandFiles } from './pdf';

/** PDFs whose bytes are their text: "pages:3", "pages:4 broken-at:2", "pages:4 unencodable-at:1", or anything else for an unreadable one. */
const fakeReader: PdfReader = {
  async open(data) {
    const text = new TextDecoder().decode(data);
    const pages = Number(/pages:(\d+)/.exec(text)?.[1] ?? NaN);
    if (!Number.isFinite(pages)) throw new Error('not a PDF');
    const brokenAt = Number(/broken-at:(\d+)/.exec(text)?.[1] ?? 0);
    const unencodableAt = Number(/unencodable-at:(\d+)/.exec(text)?.[1] ?? 0);
    return {
      pages,
      async renderPage(n) {
        if (n === brokenAt) throw new Error('bad page');
        if (n === unencodableAt) return { jpeg: Promise.reject(new Error('no encoder')) };
        return { jpeg: Promise.resolve(new Blob([`page ${n}`], { type: 'image/jpeg' })) };
      },
      close: async () => {},
    };
  },
};

function recorder() {
  const log: string[] = [];
  const notices: ExpandNotices = {
    progress: (id, message) => log.push(`progress ${id}: ${message}`),
    done: (id) => log.push(`done ${id}`),
    failed: (message) => log.push(`failed: ${message}`),
  };
  return { log, notices };
}

const pdf = (name: string, body: string, type = 'application/pdf') => new File([body], name, { type });
const image = (name: string) => new File(['jpeg'], name, { type: 'image/jpeg' });

describe('expanding chosen files', () => {
  it('keeps images, expands PDFs in place and drops other files', async () => {
    const { notices } = recorder();
    const pages = await expandFiles(
      [
        image('a.jpg'),
        pdf('Unit 3.PDF', 'pages:2', ''),
        new File(['x'], 'notes.txt', { type: 'text/plain' }),
        image('b.png'),
      ],
      notices,
      fakeReader,
    );
    expect(pages.map((p) => [p.name, p.type])).toEqual([
      ['a.jpg', 'image/jpeg'],
      ['Unit 3-p1.jpg', 'image/jpeg'],
      ['Unit 3-p2.jpg', 'image/jpeg'],
      ['b.png', 'image/jpeg'],
    ]);
    expect(await pages[2]!.text()).toBe('page 2');
  });

  it.each([
    [1, []],
    [2, []],
    [3, ['Reading long.pdf — page 1 of 3', 'Reading long.pdf — page 2 of 3', 'Reading long.pdf — page 3 of 3', 'done']],
  ])('a PDF of %d pages shows its reading notice only above two pages', async (count, expected) => {
    const { log, notices } = recorder();
    const pages = await expandFiles([pdf('long.pdf', `pages:${count}`)], notices, fakeReader);
    expect(pages).toHaveLength(count);
    expect(log.map((line) => line.replace(/^progress [^:]+: /, '').replace(/^done .*/, 'done'))).toEqual(expected);
  });

  it('updates one notice per PDF and removes it', async () => {
    const { log, notices } = recorder();
    await expandFiles([pdf('a.pdf', 'pages:3'), pdf('b.pdf', 'pages:3')], notices, fakeReader);
    const ids = log.map((line) => /^(?:progress|done) ([^:]+)/.exec(line)?.[1]);
    expect(new Set(ids.slice(0, 4)).size).toBe(1);
    expect(new Set(ids.slice(4)).size).toBe(1);
    expect(ids[0]).not.toBe(ids[4]);
    expect(log[3]).toBe(`done ${ids[0]}`);
  });

  it.each([
    ['cannot be opened', 'garbage'],
    ['fails on a page', 'pages:4 broken-at:3'],
    ['cannot encode a page', 'pages:4 unencodable-at:1'],
  ])('a PDF that %s is skipped with its failure, and the other files go on', async (_, body) => {
    const { log, notices } = recorder();
    const pages = await expandFiles(
      [pdf('first.pdf', 'pages:1'), pdf('Week 2.pdf', body), image('after.jpg')],
      notices,
      fakeReader,
    );
    expect(pages.map((p) => p.name)).toEqual(['first-p1.jpg', 'after.jpg']);
    expect(log.filter((line) => line.startsWith('failed'))).toEqual([
      "failed: Couldn't read Week 2.pdf. Check it's a scanned PDF and try again.",
    ]);
    // The reading notice of a long PDF never outlives its failure.
    const shown = log.filter((line) => line.startsWith('progress')).length;
    expect(log.filter((line) => line.startsWith('done')).length).toBe(shown > 0 ? 1 : 0);
  });
});
