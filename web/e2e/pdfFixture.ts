/**
 * Small PDFs written by hand for the tests and benchmarks: A4 pages drawn
 * with a few vector strokes (an answer sheet's frame and lines), or pages
 * that each hold one JPEG, as a copier's scanned PDF does.
 */

export interface FixtureJpeg {
  bytes: Uint8Array;
  width: number;
  height: number;
}

/** Points; A4 portrait by default. */
export interface FixturePage {
  width?: number;
  height?: number;
  /** Fills the page, like a scan; without it the page is drawn with strokes. */
  jpeg?: FixtureJpeg;
}

const encoder = new TextEncoder();

function strokes(width: number, height: number, n: number): string {
  const lines = [`0.1 0.1 0.1 RG 2 w 36 36 ${width - 72} ${height - 72} re S`, '0.5 w'];
  for (let y = height - 120; y > 80; y -= 28) lines.push(`60 ${y} m ${width - 60} ${y} l S`);
  // A mark per page number, so pages differ.
  for (let i = 0; i < n; i++) lines.push(`0.2 0.2 0.6 rg ${60 + i * 30} ${height - 90} 20 20 re f`);
  return lines.join('\n');
}

export function makePdf(pages: readonly FixturePage[]): Uint8Array {
  const chunks: Uint8Array[] = [];
  const offsets: number[] = [];
  let length = 0;
  const write = (part: string | Uint8Array) => {
    const bytes = typeof part === 'string' ? encoder.encode(part) : part;
    chunks.push(bytes);
    length += bytes.length;
  };
  const object = (id: number, body: (string | Uint8Array)[]) => {
    offsets[id] = length;
    write(`${id} 0 obj\n`);
    for (const part of body) write(part);
    write('\nendobj\n');
  };
  const stream = (dictionary: string, data: Uint8Array) => [
    `<< ${dictionary} /Length ${data.length} >>\nstream\n`,
    data,
    '\nendstream',
  ];

  // Objects: 1 catalogue, 2 page tree, then per page its page, content and (for scans) image.
  const pageIds = pages.map((_, i) => 3 + i * 3);
  write('%PDF-1.4\n%\xE2\xE3\xCF\xD3\n');
  object(1, ['<< /Type /Catalog /Pages 2 0 R >>']);
  object(2, [`<< /Type /Pages /Kids [${pageIds.map((id) => `${id} 0 R`).join(' ')}] /Count ${pages.length} >>`]);
  pages.forEach((page, i) => {
    const id = pageIds[i]!;
    const width = page.width ?? 595;
    const height = page.height ?? 842;
    const resources = page.jpeg ? `/Resources << /XObject << /Im0 ${id + 2} 0 R >> >>` : '/Resources << >>';
    object(id, [
      `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ${width} ${height}] ${resources} /Contents ${id + 1} 0 R >>`,
    ]);
    const content = page.jpeg ? `q ${width} 0 0 ${height} 0 0 cm /Im0 Do Q` : strokes(width, height, i + 1);
    object(id + 1, stream('', encoder.encode(content)));
    if (page.jpeg) {
      const { bytes, width: w, height: h } = page.jpeg;
      object(
        id + 2,
        stream(
          `/Type /XObject /Subtype /Image /Width ${w} /Height ${h} /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode`,
          bytes,
        ),
      );
    } else {
      // Keeps the numbering regular: every page owns three object numbers.
      object(id + 2, ['null']);
    }
  });
  const xref = length;
  const count = 3 + pages.length * 3;
  write(`xref\n0 ${count}\n0000000000 65535 f \n`);
  for (let id = 1; id < count; id++) write(`${String(offsets[id]).padStart(10, '0')} 00000 n \n`);
  write(`trailer\n<< /Size ${count} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`);

  const out = new Uint8Array(length);
  let at = 0;
  for (const chunk of chunks) {
    out.set(chunk, at);
    at += chunk.length;
  }
  return out;
}
