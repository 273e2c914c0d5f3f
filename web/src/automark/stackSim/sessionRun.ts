/**
 * Feeds a simulated stack through a real scan session as the Auto view does:
 * each feeder load is one scan, its pages join in feeder-sized batches, the
 * session pump settles, pins and reads names between them (a stand-in server
 * reads the name the truth wrote), papers go up as they are ready, and at
 * the end the teacher leaves the stack. What the server received and what
 * is left in the stack is the outcome to score (see accuracy.ts).
 */
import * as measuring from '../fingerprint';
import type { Fingerprint } from '../fingerprint';
import type { Group, SessionRow } from '../grouping';
import type { PageSource } from '../session';
import type { Clock } from '../sessionContext';
import type { CreateRequest, KeepRequest, ServerPaper, SessionServer, UnassignedPaper } from '../sessionServer';
import { SessionStore } from '../sessionStore';
import type { UploadImage } from '../../lib/prepare';
import { derive, random } from './random';
import type { SimClass } from './simulate';

/** What the client computes for a page: its fingerprint and, where it measures one, its ink. */
export interface PageMeasureLike {
  fingerprint: Fingerprint;
  ink?: number;
}

/** The fingerprint (and ink, where the client measures it) of every page of the stack, by stack position. */
export function measureStack(sim: SimClass, keepImages = false): (PageMeasureLike | null)[] {
  const measure = (measuring as Record<string, unknown>).measurePixels as
    | ((rgba: ArrayLike<number>, width: number, height: number) => PageMeasureLike)
    | undefined;
  return sim.pages.map((page) => {
    const { rgba, width, height } = keepImages ? page.image : page.render();
    return measure
      ? measure(rgba, width, height)
      : { fingerprint: measuring.fingerprintFromPixels(rgba, width, height) };
  });
}

/** One paper as it ended up: on the server, kept as unassigned, or still a group in the stack. */
export interface Outcome {
  where: 'uploaded' | 'kept' | 'stack';
  /** Stack positions of its pages, in the order they went up (or stand in the group). */
  pages: number[];
  studentId: string | null;
  /** The teacher is told to check it: a narrow cut, a first page not found, or two papers for one pupil. */
  flagged: boolean;
  firstPageFound: boolean | null;
}

export interface SessionRunOptions {
  /** Feeder batches: between `min` and `max` pages each. */
  batch?: { min: number; max: number };
  /** Cut without the template (groups by the names read alone). */
  withoutTemplate?: boolean;
  seed?: number;
}

export interface SessionRun {
  outcomes: Outcome[];
  /** Pages set aside (blank) at the end, by stack position. */
  setAside: number[];
}

export const studentIdOf = (pupil: number) => `pupil-${pupil}`;

/** Time that moves only when told, so the run does not wait on real timers. */
class StepClock implements Clock {
  private time = 1_000_000;
  private timers: { at: number; run: () => void; id: number }[] = [];
  private nextId = 1;
  now = () => this.time;
  setTimeout = (run: () => void, ms: number) => {
    const id = this.nextId++;
    this.timers.push({ at: this.time + ms, run, id });
    return id;
  };
  clearTimeout = (handle: unknown) => {
    this.timers = this.timers.filter((t) => t.id !== handle);
  };
  /** Runs the timers due within `ms`, in order. */
  advance(ms: number): void {
    const end = this.time + ms;
    for (;;) {
      const due = this.timers.filter((t) => t.at <= end).sort((a, b) => a.at - b.at)[0];
      if (!due) break;
      this.timers = this.timers.filter((t) => t !== due);
      this.time = Math.max(this.time, due.at);
      due.run();
    }
    this.time = end;
  }
}

const macrotask = (): Promise<void> =>
  new Promise((resolve) => (typeof setImmediate === 'function' ? setImmediate(resolve) : setTimeout(resolve, 0)));

const simUrl = (index: number) => `sim:${index}`;
const indexOfImage = (image: UploadImage) => Number(('url' in image ? image.url : image.data).slice(4));

/** Reads the name the truth wrote on a page; uploads and keeps are recorded, never refused. */
class StandInServer implements SessionServer {
  readonly submissions = new Map<string, { studentId: string | null; pages: number[] }>();
  readonly kept: { pages: number[]; suggestedStudentId: string | null }[] = [];
  private made = 0;

  constructor(private readonly sim: SimClass) {}

  async identify(body: { image: UploadImage }) {
    const page = this.sim.pages[indexOfImage(body.image)]!;
    const { named, pupil, foreign } = page.truth;
    if (!named) return { studentId: null, confidence: 0, extractedName: '', extractedCode: '' };
    // A sheet of another exam carries a name from outside this class's roster.
    if (foreign || pupil === null)
      return { studentId: null, confidence: 0.3, extractedName: 'Someone Else', extractedCode: '' };
    return {
      studentId: studentIdOf(pupil),
      confidence: 0.93,
      extractedName: this.sim.names[pupil]!,
      extractedCode: '',
    };
  }
  async create(body: CreateRequest): Promise<string> {
    const id = `sub-${++this.made}`;
    const studentId = 'studentId' in body ? body.studentId : null;
    this.submissions.set(id, { studentId, pages: body.images.map(indexOfImage) });
    return id;
  }
  async addImages(id: string, images: UploadImage[]): Promise<void> {
    this.submissions.get(id)?.pages.push(...images.map(indexOfImage));
  }
  async startBatch(): Promise<void> {}
  async keepUnassigned(body: KeepRequest): Promise<UnassignedPaper> {
    this.kept.push({ pages: body.images.map(indexOfImage), suggestedStudentId: body.suggestedStudentId });
    return {
      id: `un-${this.kept.length}`,
      assessmentId: body.assessmentId,
      images: body.images.map((_, i) => ({ id: `img-${this.kept.length}-${i}`, url: `/files/${i}`, order: i + 1 })),
      readName: body.readName,
      readCode: body.readCode,
      suggestedStudentId: body.suggestedStudentId,
      createdAt: '2027-01-04T10:00:00Z',
    };
  }
  async papers(): Promise<ServerPaper[]> {
    return [...this.submissions].map(([id, s]) => ({
      id,
      studentId: s.studentId,
      workGroupId: null,
      images: s.pages.length,
    }));
  }
  async unassigned(): Promise<UnassignedPaper[]> {
    return [];
  }
}

interface Flags {
  flagged: boolean;
  firstPageFound: boolean | null;
}

function flagsOf(group: Group): Flags {
  const paper = group.paper as (Group['paper'] & { uncertain?: boolean; twin?: string | null }) | undefined;
  const flagged =
    paper !== undefined &&
    (paper.uncertain === true ||
      paper.firstPageFound === false ||
      paper.duplicate ||
      paper.alreadySent ||
      (paper.twin !== undefined && paper.twin !== null));
  return { flagged, firstPageFound: paper?.firstPageFound ?? null };
}

/** Runs the stack through a session and answers where every paper ended up. */
export async function runSession(
  sim: SimClass,
  measures: readonly (PageMeasureLike | null)[],
  options: SessionRunOptions = {},
): Promise<SessionRun> {
  const assessmentId = 'assessment-1';
  const server = new StandInServer(sim);
  const clock = new StepClock();
  const sources = new Map<PageSource, number>();
  let scanning = false;
  let pageIds = 0;
  let changes = 0;
  const store = new SessionStore({
    server,
    cache: { unassignedKept() {}, rereadUnassigned() {}, rereadSubmissions() {}, rereadLive() {} },
    notices: { show() {} },
    // Answers in both forms the pump has read: the bare fingerprint, and the measure with the page's ink.
    fingerprint: async (source) => {
      const measure = measures[sources.get(source)!] ?? null;
      return (measure ? Object.assign(Float64Array.from(measure.fingerprint), measure) : null) as never;
    },
    prepare: async (source) => ({ url: simUrl(sources.get(source)!) }),
    focusCrop: async (source) => ({ url: simUrl(sources.get(source)!) }),
    online: () => true,
    activeSchool: () => 'school-1',
    scanning: () => scanning,
    db: null,
    clock,
    newId: () => `page-${++pageIds}`,
    urls: { create: (file) => simUrl(sources.get(file)!), revoke() {} },
  });

  // The flags each page's paper showed the last time the page was in the stack.
  const seen = new Map<number, Flags>();
  const indexOfPage = new Map<string, number>();
  const look = () => {
    const view = store.view(assessmentId);
    if (!view) return;
    for (const page of view.session.pages) indexOfPage.set(page.id, sources.get(page.source)!);
    for (const group of view.groups) {
      const flags = flagsOf(group);
      for (const id of group.pageIds) seen.set(indexOfPage.get(id)!, flags);
    }
  };
  store.subscribe(() => {
    changes += 1;
    look();
  });
  /** Lets the pump, readings and uploads run until nothing changes any more. */
  const settle = async () => {
    for (let quiet = 0, rounds = 0; quiet < 3 && rounds < 10_000; rounds++) {
      const before = changes;
      await macrotask();
      clock.advance(1000);
      quiet = changes === before ? quiet + 1 : 0;
    }
  };

  const rows: SessionRow[] = sim.names.map((name, pupil) => ({
    studentId: studentIdOf(pupil),
    name: name.split(' ')[0]!,
    workGroupId: null,
    memberIds: [],
    assessmentId: 'copy-1',
    paper: null,
  }));
  store.attach(assessmentId, {
    paper: options.withoutTemplate ? null : sim.paper,
    rows,
    copies: ['copy-1'],
    name: 'Simulated class',
  });

  const rng = random(derive(options.seed ?? 0, 'batches'));
  const { min, max } = options.batch ?? { min: 10, max: 50 };
  for (const load of sim.loads) {
    scanning = true;
    for (let at = 0; at < load.length; ) {
      const size = rng.int(min, max);
      const batch = load.slice(at, at + size).map((page) => {
        const blob = new Blob([simUrl(page.index)], { type: 'image/jpeg' });
        sources.set(blob, page.index);
        return blob;
      });
      at += size;
      await store.addFiles(assessmentId, batch);
      await settle();
    }
    scanning = false;
    store.pump();
    await settle();
  }
  const leave = (store as unknown as { leave?: (id: string) => void }).leave;
  if (leave) {
    leave.call(store, assessmentId);
    await settle();
  }
  look();

  const outcomes: Outcome[] = [];
  const flagsOfPages = (pages: readonly number[]) => ({
    flagged: pages.some((p) => seen.get(p)?.flagged),
    firstPageFound: pages.length > 0 ? (seen.get(pages[0]!)?.firstPageFound ?? null) : null,
  });
  for (const s of server.submissions.values())
    outcomes.push({ where: 'uploaded', pages: s.pages, studentId: s.studentId, ...flagsOfPages(s.pages) });
  for (const k of server.kept)
    outcomes.push({ where: 'kept', pages: k.pages, studentId: null, ...flagsOfPages(k.pages) });
  const view = store.view(assessmentId);
  const inGroups = new Set<number>();
  for (const group of view?.groups ?? []) {
    const pages = group.pageIds.map((id) => indexOfPage.get(id)!);
    for (const p of pages) inGroups.add(p);
    outcomes.push({ where: 'stack', pages, studentId: group.studentId, ...flagsOf(group) });
  }
  const setAside = (view?.session.pages ?? []).map((p) => sources.get(p.source)!).filter((p) => !inGroups.has(p));
  return { outcomes, setAside };
}
