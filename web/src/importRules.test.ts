import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, relative, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { importSpecifiers, importViolations, type SourceFile } from './importRules';

const srcRoot = dirname(fileURLToPath(import.meta.url));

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
    const source = [
      "import { a } from './a';",
      "import type { B } from '../b/b';",
      "import {\n  c,\n  d,\n} from './cd';",
      "export * from './e';",
      "export { f } from './f';",
      "import './g.css';",
      "const h = lazy(() => import('./h'));",
      "import React from 'react';",
    ].join('\n');
    expect(importSpecifiers(source).sort()).toEqual(['../b/b', './a', './cd', './e', './f', './g.css', './h', 'react']);
  });

  it('names each import against the flow', () => {
    const fixture: SourceFile[] = [
      { path: 'main.tsx', source: "import { App } from './app/App';" },
      { path: 'app/App.tsx', source: "import { Page } from '../marking/Page';\nimport { Button } from '../ui/Button';" },
      { path: 'marking/Page.tsx', source: "import { score } from '../domain/score';\nimport { rows } from './rows';" },
      { path: 'marking/Cross.tsx', source: "import { Browser } from '../assessments/Browser';" },
      { path: 'marking/Lazy.tsx', source: "const Browser = lazy(() => import('../assessments/Browser'));" },
      { path: 'marking/Up.tsx', source: "export { session } from '../app/session';" },
      { path: 'domain/score.ts', source: "import type { Paper } from '../marking/Page';\nimport { z } from 'zod';" },
      { path: 'ui/Button.tsx', source: "import { format } from '../lib/format';" },
      { path: 'stray/thing.ts', source: "import { api } from '../api';" },
      { path: 'lib/format.ts', source: "import data from '../../profiles/demo.json';" },
    ];
    expect(importViolations(fixture)).toEqual([
      'marking/Cross.tsx imports assessments/Browser (feature -> feature)',
      'marking/Lazy.tsx imports assessments/Browser (feature -> feature)',
      'marking/Up.tsx imports app/session (feature -> app)',
      'domain/score.ts imports marking/Page (shared -> feature)',
      'stray/thing.ts imports api (stray/ is in no layer)',
      'lib/format.ts imports ../../profiles/demo.json (outside src)',
    ]);
  });

  it('holds for the whole client, tests included', () => {
    // This file's fixtures are imports against the flow on purpose.
    const files = sourceTree(srcRoot).filter((file) => file.path !== 'importRules.test.ts');
    expect(files.length).toBeGreaterThan(50);
    expect(importViolations(files)).toEqual([]);
  });
});
