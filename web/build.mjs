// SPDX-License-Identifier: MIT
// Bundles the page with esbuild and lays out build/web/:
//   node build.mjs OUT_DIR PACKAGE_DIR
// PACKAGE_DIR is the npm package as npm/scripts/build lays it out: the worker bundles its
// loader and glue ("tarv-package/..."), and the page serves its tarv-engine.wasm. The bundled
// examples are every examples/*.tpl with the grammar its <grammar_file> names.
import { build } from "esbuild";
import { copyFileSync, mkdirSync, readdirSync, readFileSync, statSync } from "node:fs";
import { join, resolve } from "node:path";

const [outDir, packageDir] = process.argv.slice(2).map((p) => resolve(p));
const here = new URL(".", import.meta.url).pathname;
const examplesDir = resolve(here, "../examples");

function readExamples() {
  return readdirSync(examplesDir).filter((f) => f.endsWith(".tpl")).sort().map((name) => {
    const template = readFileSync(join(examplesDir, name), "utf8");
    const grammarName = /<grammar_file>([\s\S]*?)<\/grammar_file>/.exec(template)[1];
    const grammar = readFileSync(join(examplesDir, grammarName), "utf8");
    return { name, template, grammar };
  });
}

const examplesPlugin = {
  name: "tarv-examples",
  setup(b) {
    b.onResolve({ filter: /^tarv:examples$/ }, () => ({ path: "examples", namespace: "tarv" }));
    b.onLoad({ filter: /.*/, namespace: "tarv" }, () => ({
      contents: JSON.stringify(readExamples()), loader: "json",
    }));
  },
};

const packagePlugin = {
  name: "tarv-package",
  setup(b) {
    b.onResolve({ filter: /^tarv-package\// }, ({ path }) => ({
      path: join(packageDir, path.slice("tarv-package/".length)),
    }));
  },
};

mkdirSync(outDir, { recursive: true });
const common = { bundle: true, minify: true, format: "iife", target: "es2022", logLevel: "warning" };
await build({ ...common, entryPoints: [join(here, "src/main.js")], outfile: join(outDir, "app.js"),
              plugins: [examplesPlugin] });
await build({ ...common, format: "esm", entryPoints: [join(here, "src/worker.js")],
              outfile: join(outDir, "worker.js"), plugins: [packagePlugin] });
for (const file of ["index.html", "style.css"]) copyFileSync(join(here, file), join(outDir, file));
copyFileSync(join(packageDir, "tarv-engine.wasm"), join(outDir, "tarv-engine.wasm"));

const files = ["index.html", "style.css", "app.js", "worker.js", "tarv-engine.wasm"];
const total = files.reduce((sum, f) => sum + statSync(join(outDir, f)).size, 0);
for (const f of files) console.log(`${String(statSync(join(outDir, f)).size).padStart(9)}  ${f}`);
console.log(`${String(total).padStart(9)}  bytes in all, before compression`);
if (total >= 1 << 20) {
  console.error("The page is 1 MB or more: keep it below.");
  process.exit(1);
}
