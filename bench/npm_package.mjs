// SPDX-License-Identifier: MIT
// The npm package's figures (bench/npm-package runs this where the tarball is installed):
//   node npm_package.mjs import RUNS        the median ms of `await import("tarv")` in fresh
//                                           processes, and of the whole process
//   node npm_package.mjs texts TEMPLATE SEED COUNT
//                                           ns per text of texts 0 .. COUNT-1, best of five
//                                           rounds after one to warm up, as letter_texts does
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { basename, dirname, join } from "node:path";

const [what, ...args] = process.argv.slice(2);
const median = (values) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];

if (what === "import") {
  const runs = Number(args[0]);
  const imports = [];
  const wholes = [];
  const probe = "const t = performance.now(); await import('tarv'); " +
    "console.log(performance.now() - t);";
  for (let i = 0; i < runs; ++i) {
    const started = performance.now();
    imports.push(Number(execFileSync(process.execPath, ["--input-type=module", "-e", probe])));
    wholes.push(performance.now() - started);
  }
  console.log(`${median(imports).toFixed(1)} ${median(wholes).toFixed(1)}`);
} else if (what === "texts") {
  const { compile, grammarFileName } = await import("tarv");
  const [templatePath, seed, count] = [args[0], Number(args[1]), Number(args[2])];
  const template = readFileSync(templatePath);
  const grammar = readFileSync(join(dirname(templatePath), grammarFileName(template)));
  const generator = compile(template, grammar, { templateName: basename(templatePath) })
    .generator(seed);
  let best = Infinity;
  let characters = 0;
  for (let round = 0; round < 6; ++round) {
    const started = process.hrtime.bigint();
    for (let i = 0; i < count; ++i) characters += generator.textAt(i).length;
    const perText = Number(process.hrtime.bigint() - started) / count;
    if (round > 0) best = Math.min(best, perText);
  }
  console.log(`${best.toFixed(1)} ${Math.round(characters / 6 / count)}`);
} else {
  console.error("usage: node npm_package.mjs import RUNS | texts TEMPLATE SEED COUNT");
  process.exit(2);
}
