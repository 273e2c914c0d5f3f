/**
 * The one-way import rule of the client's folders: the app layer composes the features,
 * features build on the operations and the shared layers, and nothing below reaches back up.
 * The layers beneath the features are ordered too, each importing only those under it:
 * lib < domain < api, native < ui < ops. The domain is pure vocabulary, so of the packages it
 * may use only pure ones: no React, no query cache, no notices, no stores. Kept as a pure
 * function over file texts so the rule itself can be tried on a small made-up tree.
 */

export interface SourceFile {
  /** Path relative to src/, with forward slashes. */
  path: string;
  source: string;
}

export type Layer = 'app' | 'feature' | 'shared';

const features = new Set([
  'assessments',
  'marking',
  'capture',
  'automark',
  'stack',
  'review',
  'unassigned',
  'insights',
  'print',
  'update',
]);

/** The layers beneath the features, lowest first; api and native stand side by side and do not import each other. */
const sharedOrder: Record<string, number> = { lib: 0, domain: 1, api: 2, native: 2, ui: 3, ops: 4 };
const shared = new Set(Object.keys(sharedOrder));

/** The packages the domain may import: schema checks, and the test runner for its tests. */
const domainPackages = /^(zod|vitest)(\/|$)/;

/**
 * The folder a path belongs to (its first segment), or '' for the entry files at the top of
 * src/. A bare folder name is an import of that folder's index.
 */
export function folderOf(path: string, folders: ReadonlySet<string>): string {
  const slash = path.indexOf('/');
  if (slash >= 0) return path.slice(0, slash);
  return folders.has(path) ? path : '';
}

export function layerOf(folder: string): Layer | null {
  if (folder === '' || folder === 'app') return 'app';
  if (features.has(folder)) return 'feature';
  if (shared.has(folder)) return 'shared';
  return null;
}

// Static imports and re-exports (`import x from`, `import type {..} from`, `export * from`,
// bare `import './x.css'`) and dynamic `import('...')`. Comments are not stripped: a quoted
// path after `from` in a comment is rare enough, and a false alarm is the safe side.
const specifierPatterns = [
  /\b(?:import|export)\s[^'"`;]*?\bfrom\s*['"]([^'"]+)['"]/g,
  /\bimport\s*['"]([^'"]+)['"]/g,
  /\bimport\s*\(\s*['"]([^'"]+)['"]\s*\)/g,
];

export function importSpecifiers(source: string): string[] {
  const found: string[] = [];
  for (const pattern of specifierPatterns) for (const match of source.matchAll(pattern)) found.push(match[1]!);
  return found;
}

/** Resolves a relative specifier against the importing file; null for packages. */
export function resolveRelative(fromPath: string, specifier: string): string | null {
  if (!specifier.startsWith('./') && !specifier.startsWith('../')) return null;
  const parts = fromPath.split('/').slice(0, -1);
  for (const part of specifier.split('/')) {
    if (part === '.' || part === '') continue;
    if (part === '..') {
      if (parts.length === 0) return `../${specifier}`;
      parts.pop();
    } else parts.push(part);
  }
  return parts.join('/');
}

function verdict(from: string, to: string): string | null {
  if (from === to) return null;
  const fromLayer = layerOf(from);
  const toLayer = layerOf(to);
  if (fromLayer === null) return `${from}/ is in no layer`;
  if (toLayer === null) return `${to}/ is in no layer`;
  if (fromLayer === 'app') return null;
  if (toLayer === 'app') return `${fromLayer} -> app`;
  if (fromLayer === 'feature' && toLayer === 'feature') return 'feature -> feature';
  if (fromLayer === 'shared' && toLayer === 'feature') return 'shared -> feature';
  if (fromLayer === 'shared' && toLayer === 'shared' && sharedOrder[to]! >= sharedOrder[from]!)
    return `${from} -> ${to}, up the layer order`;
  return null;
}

function packageVerdict(from: string, specifier: string): string | null {
  if (from === 'domain' && !domainPackages.test(specifier)) return 'domain -> package, the domain stays pure';
  return null;
}

/** Every import against the flow, one line each: "a/b.tsx imports c/d.ts (feature -> feature)". */
export function importViolations(files: readonly SourceFile[]): string[] {
  const folders = new Set([...features, ...shared, 'app']);
  for (const file of files) if (file.path.includes('/')) folders.add(file.path.slice(0, file.path.indexOf('/')));
  const problems: string[] = [];
  for (const file of files) {
    for (const specifier of importSpecifiers(file.source)) {
      const target = resolveRelative(file.path, specifier);
      if (target === null) {
        const wrong = packageVerdict(folderOf(file.path, folders), specifier);
        if (wrong !== null) problems.push(`${file.path} imports ${specifier} (${wrong})`);
        continue;
      }
      if (target.startsWith('../')) {
        problems.push(`${file.path} imports ${specifier} (outside src)`);
        continue;
      }
      const wrong = verdict(folderOf(file.path, folders), folderOf(target, folders));
      if (wrong !== null) problems.push(`${file.path} imports ${target} (${wrong})`);
    }
  }
  return problems;
}
