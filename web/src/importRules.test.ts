import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, relative, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { importSpecifiers, importViolations, type SourceFile } from './importRules';

const srcRoot = dirname(fileURLToPath(import.meta.url));
const fixtures = JSON.parse(readFileSync(join(srcRoot, 'importRules.fixtures.json'), 'utf8')) as { forms: string[]; tree: SourceFile[] };

function sourceTree(dir: string): SourceFile[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const full = join(dir, entry.name);
    if (entry.isDirectory()) return sourceTree(full);
    if (!/\.tsx?$/.test(entry.name)) return [];
    return [{ path: relative(srcRoot, full).split(sep).join('/'), source: readFileSync(full, 'utf8') }];
  });
}

describe('import flow', () => {
  it('finds every form of import and re-export', () => {
    expect(importSpecifiers(fixtures.forms.join('\n')).sort()).toEqual(['../b/b', './a', './cd', './e', './f', './g.css', './h', 'react']);
  });

  it('names each import against the flow', () => {
    expect(importViolations(fixtures.tree)).toEqual([
      'marking/Cross.tsx imports assessments/Browser (feature -> feature)',
      'marking/Lazy.tsx imports assessments/Browser (feature -> feature)',
      'marking/Up.tsx imports app/session (feature -> app)',
      'domain/score.ts imports marking/Page (shared -> feature)',
      'stray/thing.ts imports api (stray/ is in no layer)',
      'lib/format.ts imports ../../profiles/demo.json (outside src)',
    ]);
  });

  it('holds for the whole client, tests included', () => {
    const files = sourceTree(srcRoot);
    expect(files.length).toBeGreaterThan(50);
    expect(importViolations(files)).toEqual([]);
  });
});
