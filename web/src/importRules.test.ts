import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, relative, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { importSpecifiers, importViolations, type SourceFile } from './importRules';

const srcRoot = dirname(fileURLToPath(import.meta.url));
const fixtures = JSON.parse(readFileSync(join(srcRoot, 'importRules.fixtures.json'), 'utf8')) as {
  forms: string[];
  tree: SourceFile[];
  layers: SourceFile[];
};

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
    expect(importSpecifiers(fixtures.forms.join('\n')).sort()).toEqual([
      '../b/b',
      './a',
      './cd',
      './e',
      './f',
      './g.css',
      './h',
      'react',
    ]);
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

  it('keeps each layer beneath the features to the layers under it, and the domain to pure packages', () => {
    expect(importViolations(fixtures.layers)).toEqual([
      'lib/format.ts imports api/errors (lib -> api, up the layer order)',
      'domain/score.ts imports react (domain -> package, the domain stays pure)',
      'domain/paper.ts imports api/types (domain -> api, up the layer order)',
      'domain/schools.ts imports zustand (domain -> package, the domain stays pure)',
      'domain/schools.ts imports @mantine/notifications (domain -> package, the domain stays pure)',
      'api/client.ts imports native (api -> native, up the layer order)',
      'native/bridge.ts imports api (native -> api, up the layer order)',
      'ui/Badge.tsx imports ops/notices (ui -> ops, up the layer order)',
      'ops/markingOps.ts imports marking/Page (shared -> feature)',
    ]);
  });

  it('holds for the whole client, tests included', () => {
    const files = sourceTree(srcRoot);
    expect(files.length).toBeGreaterThan(50);
    expect(importViolations(files)).toEqual([]);
  });
});
