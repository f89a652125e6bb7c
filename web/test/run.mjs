// Bundles the page's logic for node and runs its unit tests with node's test runner.
//
//   node web/test/run.mjs --work DIR   (DIR: the build tree's page folder, with node_modules)

import { spawnSync } from "node:child_process";
import { createRequire } from "node:module";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const i = process.argv.indexOf("--work");
if (i < 0 || i + 1 >= process.argv.length) {
  console.error("usage: node web/test/run.mjs --work DIR");
  process.exit(2);
}
const work = path.resolve(process.argv[i + 1]);
const esbuild = createRequire(path.join(work, "package.json"))("esbuild");
const bundle = path.join(work, "test", "logic.mjs");
await esbuild.build({
  entryPoints: [path.join(here, "logic.ts")],
  bundle: true,
  platform: "node",
  format: "esm",
  outfile: bundle,
  jsx: "automatic",
  jsxImportSource: "preact",
  nodePaths: [path.join(work, "node_modules")],
  logLevel: "warning",
});
const result = spawnSync(process.execPath, ["--test", path.join(here, "logic.test.mjs")], {
  stdio: "inherit",
  env: { ...process.env, SOLVANE_PAGE_LOGIC: bundle },
});
process.exit(result.status ?? 1);
