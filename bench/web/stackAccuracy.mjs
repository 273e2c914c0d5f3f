// Accuracy of the stack cut on simulated scanned stacks, per fault type.
//
// Each stack is a class of 30 pupils (exams of 2, 3, 4 and 5 pages in turn) with one fault type, scanned with a copier's effects (tilt up to
// 2.5°, shift, scale, paper tint, noise, blur, edge shadow, JPEG quality 55
// to 90). Pages are drawn at 37.5 dpi, 310 x 438 pixels: the size that a
// 150 or 300 dpi A4 scan reaches in the fingerprint's repeated halving, so
// the fingerprint sees what it sees of a real scan (noise is scaled to what
// survives the halving; JPEG blocks here are coarser than at full size, a
// harder case). Every stack runs through a real scan session as the Auto view
// runs it: one scan per feeder load, pages joining in batches of 10 to 50,
// settling, pinning and name reading between batches (a stand-in server
// reads the name the truth wrote), papers going up as they are ready, and
// the teacher leaving the stack at the end.
//
// Usage: node bench/web/stackAccuracy.mjs
//   BENCH_STACKS (default 10) stacks per fault type; BENCH_WORKERS (default 4)
//   worker threads; BENCH_FAULTS a comma-separated subset of the fault types;
//   BENCH_BATCH=min-max the pages per batch (10-50 unless given; 1-1 page by page);
//   BENCH_SHOW=1 lists every wrong boundary, with where the paper's pages went
//   (page:pupil/exam page, ' a second copy, + a repeated sheet).
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { Worker, isMainThread, parentPort, workerData } from 'node:worker_threads';
import { viteBuild, webDir } from './browser.mjs';

const pupils = 30;
const dpi = 37.5;
// Pages join the stack in batches of this many: a scan folder's or a file's batches by default; 1-1 is a
// scanner's road, one page at a time.
const [batchMin, batchMax] = (process.env.BENCH_BATCH ?? '10-50').split('-').map(Number);
const batch = { min: batchMin, max: batchMax ?? batchMin };

async function buildClient(outDir) {
  await viteBuild({
    configFile: false,
    root: webDir,
    // The client's modules as this tree has them; older ones lack some of what is looked up at run time.
    logLevel: 'error',
    build: {
      outDir,
      emptyOutDir: true,
      target: 'es2022',
      minify: false,
      lib: { entry: { stackSim: join(webDir, 'src/automark/stackSim/index.ts') }, formats: ['es'] },
    },
  });
}

/** One worker: simulates, measures and runs its share of the stacks. */
async function work({ outDir, jobs }) {
  const sim = await import(pathToFileURL(join(outDir, 'stackSim.js')).href);
  for (const job of jobs) {
    // Exams of 2, 3, 4 and 5 pages in turn, so every length is tried alike.
    const pageCount = 2 + ((job.seed - 1) % 4);
    const stack = sim.simulateClass({ seed: job.seed, pupils, pageCount, fault: job.fault, dpi });
    const measures = sim.measureStack(stack);
    const whole = sim.scoreRun(stack, sim.oneShot(stack, measures));
    for (const variant of job.variants) {
      const run = await sim.runSession(stack, measures, {
        seed: job.seed,
        withoutTemplate: variant.withoutTemplate,
        batch,
      });
      const oneShot = variant.withoutTemplate ? null : whole;
      if (process.env.BENCH_SHOW) {
        for (const wrong of sim.wrongBoundaries(stack, run)) console.log(`${variant.row} #${job.seed}: ${wrong}`);
      }
      parentPort.postMessage({
        row: variant.row,
        pageCount: stack.paper.pageCount,
        score: sim.scoreRun(stack, run),
        oneShot,
      });
    }
  }
}

// Every fault type is to be cut right at least this often; a paper without its first sheet carries less to go on.
const goalOf = (row) => (row.startsWith('missingFirst') ? 98 : 99.5);

const pct = (part, whole) => (whole > 0 ? `${((100 * part) / whole).toFixed(1)}%` : '-');

async function main() {
  const outDir = mkdtempSync(join(tmpdir(), 'gradewise-bench-stack-'));
  try {
    await buildClient(outDir);
    const { faultTypes, emptyScore, addScores } = await import(pathToFileURL(join(outDir, 'stackSim.js')).href);
    const stacks = Number(process.env.BENCH_STACKS ?? 10);
    const workers = Math.max(1, Number(process.env.BENCH_WORKERS ?? 4));
    const chosen = process.env.BENCH_FAULTS ? process.env.BENCH_FAULTS.split(',') : faultTypes;
    const jobs = [];
    for (const fault of chosen) {
      for (let seed = 1; seed <= stacks; seed++) {
        const variants = [{ row: fault, withoutTemplate: false }];
        // Without a template, papers are told apart by their names alone; loads must not split them either.
        if (fault === 'twoLoads') variants.push({ row: 'twoLoads, no template', withoutTemplate: true });
        jobs.push({ fault, seed, variants });
      }
    }
    const rows = new Map();
    // The same stacks cut at once, without the session: what the segmentation alone makes of them.
    const oneShots = new Map();
    const byLength = new Map();
    const started = performance.now();
    await Promise.all(
      Array.from({ length: workers }, (_, w) => {
        const share = jobs.filter((_, i) => i % workers === w);
        if (share.length === 0) return Promise.resolve();
        const worker = new Worker(fileURLToPath(import.meta.url), { workerData: { outDir, jobs: share } });
        worker.on('message', ({ row, pageCount, score, oneShot }) => {
          rows.set(row, addScores(rows.get(row) ?? emptyScore(), score));
          if (oneShot) oneShots.set(row, addScores(oneShots.get(row) ?? emptyScore(), oneShot));
          if (!row.includes('no template')) {
            const key = `${pageCount}-page papers`;
            byLength.set(key, addScores(byLength.get(key) ?? emptyScore(), score));
          }
        });
        return new Promise((resolve, reject) => {
          worker.on('error', reject);
          worker.on('exit', (code) => (code === 0 ? resolve() : reject(new Error(`worker exited with ${code}`))));
        });
      }),
    );
    const seconds = (performance.now() - started) / 1000;

    console.log(
      `${stacks} stacks of ${pupils} pupils per fault type, pages at ${dpi} dpi joining in batches of ${batch.min}-${batch.max}, ${seconds.toFixed(0)} s`,
    );
    console.log(
      'A boundary (the start of a pupil’s paper) is right when its first page shares its paper with no page of an',
    );
    console.log(
      'earlier paper and all its pages share that paper (uploaded, kept as unassigned, or a group left in the stack).',
    );
    console.log('Blank and foreign sheets belong to no paper and neither make nor break a boundary; a repeated sheet');
    console.log('belongs to its paper; a paper scanned twice is two papers. Wrong cuts are "flagged" when a piece of');
    console.log('the paper carried a narrow-cut flag, "First page not found", or "needs checking" (two papers for one');
    console.log('pupil). Whole: one paper holds exactly its pages; in order: of the whole ones, pages in exam order.');
    console.log(
      'One-shot: boundaries right when the whole stack is cut at once, without the session (no names, no pins).',
    );
    const header = [
      'fault type'.padEnd(24),
      'papers'.padStart(6),
      'right'.padStart(8),
      'wrong+flag'.padStart(11),
      'wrong,unflagged'.padStart(16),
      'goal'.padStart(7),
      'whole'.padStart(8),
      'in order'.padStart(9),
      'one-shot'.padStart(9),
      '  notes',
    ];
    const line = (name, s, withNotes = true) => {
      const notes = [];
      if (s.firstMissing > 0) notes.push(`first page not found shown on ${pct(s.firstMissingFlagged, s.firstMissing)}`);
      if (s.blankPages > 0) notes.push(`blank set aside ${pct(s.blankSetAside, s.blankPages)}`);
      if (s.writtenSetAside > 0) notes.push(`${s.writtenSetAside} written pages set aside`);
      if (s.strayPages > 0) notes.push(`${s.strayPages} blank/foreign pages went with a paper`);
      if (s.twice > 0) notes.push(`both copies held to check ${pct(s.twiceHeld, s.twice)}`);
      return [
        name.padEnd(24),
        String(s.papers).padStart(6),
        pct(s.boundariesRight, s.papers).padStart(8),
        pct(s.wrongFlagged, s.papers).padStart(11),
        pct(s.wrongUnflagged, s.papers).padStart(16),
        (withNotes ? `≥${goalOf(name)}%` : '').padStart(7),
        pct(s.whole, s.papers).padStart(8),
        pct(s.inOrder, s.whole).padStart(9),
        (oneShots.has(name) ? pct(oneShots.get(name).boundariesRight, oneShots.get(name).papers) : '').padStart(9),
        withNotes ? `  ${notes.join('; ')}` : '',
      ].join(' ');
    };
    console.log(header.join(' '));
    const ordered = [...rows.entries()].sort(
      (a, b) => chosen.indexOf(a[0].split(',')[0]) - chosen.indexOf(b[0].split(',')[0]) || a[0].localeCompare(b[0]),
    );
    for (const [name, s] of ordered) console.log(line(name, s));
    console.log('by paper length (all fault types with a template):');
    for (const [name, s] of [...byLength.entries()].sort()) console.log(line(`  ${name}`, s, false));
    let total = emptyScore();
    for (const [, s] of ordered) total = addScores(total, s);
    console.log(
      `all: unflagged wrong cuts ${pct(total.wrongUnflagged, total.papers)} of boundaries (goal ≤0.1%); papers in order ${pct(total.inOrder, total.whole)} of whole papers (goal 100%)`,
    );
    const [lowName, low] = ordered.reduce((a, b) =>
      b[1].boundariesRight / b[1].papers < a[1].boundariesRight / a[1].papers ? b : a,
    );
    console.log(`lowest share of boundaries right: ${pct(low.boundariesRight, low.papers)} (${lowName})`);
  } finally {
    rmSync(outDir, { recursive: true, force: true });
  }
}

if (isMainThread) await main();
else await work(workerData);
