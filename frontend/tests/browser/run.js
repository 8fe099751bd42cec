// Builds the page once and runs every browser test file against that build.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { buildPage } from './harness.js';

const here = fileURLToPath(new URL('.', import.meta.url));
const outDir = mkdtempSync(join(tmpdir(), 'launcher-page-'));
let status = 1;
try {
  buildPage(outDir);
  const files = readdirSync(here).filter((name) => name.endsWith('.test.js')).sort().map((name) => join(here, name));
  const result = spawnSync(process.execPath, ['--test', '--test-concurrency=2', ...files], {
    stdio: 'inherit',
    env: { ...process.env, LAUNCHER_PAGE_DIST: outDir },
  });
  status = result.status ?? 1;
} finally {
  rmSync(outDir, { recursive: true, force: true });
}
process.exit(status);
