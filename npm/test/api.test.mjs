// SPDX-License-Identifier: MIT
// The package's API as a user installs it (npm/scripts/test runs this in a fresh folder).
// TARV_GEN names the native tarv-gen and TARV_EXAMPLES the examples folder.
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync, mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, dirname, join } from "node:path";
import { test } from "node:test";
import * as tarv from "tarv";
import { compileFile } from "tarv/node";
import { grammar, NAMES, template } from "./pairs.mjs";

const { TarvError, check, compile, formatDiagnostic, grammarFileName } = tarv;
const examples = process.env.TARV_EXAMPLES;
const tarvGen = process.env.TARV_GEN;

function examplePaths() {
  const inFolder = (dir) => readdirSync(dir).filter((f) => f.endsWith(".tpl")).map((f) => join(dir, f));
  return [...inFolder(examples), ...inFolder(join(examples, "embed"))];
}

function nativeText(templatePath, seed, index) {
  return execFileSync(tarvGen, [`--seed=${seed}`, `--first=${index}`, "--count=1", "--separator=",
    basename(templatePath)], { cwd: dirname(templatePath), maxBuffer: 64 << 20 });
}

test("every example's texts 0-9 of seeds 0, 1234567 and 2^32-1 are tarv-gen's bytes", () => {
  for (const path of examplePaths()) {
    const tpl = readFileSync(path);
    const grammarBytes = readFileSync(join(dirname(path), grammarFileName(tpl)));
    const program = compile(tpl, grammarBytes, { templateName: basename(path) });
    for (const seed of [0, 1234567, 4294967295]) {
      const bytes = program.generator(seed, { bytes: true });
      const strings = program.generator(seed);
      for (let i = 0; i < 10; ++i) {
        const native = nativeText(path, seed, i);
        const what = `${basename(path)} seed ${seed} text ${i}`;
        assert.deepEqual(Buffer.from(bytes.textAt(i)), native, what);
        assert.equal(strings.next(), native.toString("utf8"), what);
      }
    }
  }
});

test("compile throws one TarvError carrying the errors, with their notes", () => {
  const cases = [
    { name: "no outline", tpl: "Hello", checks: ["missing-tag"] },
    { name: "wrong version", tpl: template("x").replace(">1<", ">2<"), checks: ["version"] },
    { name: "grammar missing its sections", grammar: "<grammar></grammar>", checks: ["missing-tag"] },
  ];
  for (const c of cases) {
    let thrown;
    try {
      compile(c.tpl ?? template("<name>"), c.grammar ?? NAMES);
    } catch (error) {
      thrown = error;
    }
    assert.ok(thrown instanceof TarvError && thrown instanceof Error, c.name);
    assert.equal(thrown.name, "TarvError", c.name);
    assert.ok(thrown.diagnostics.length > 0, c.name);
    assert.ok(thrown.diagnostics.every((d) => d.severity !== "warning"), c.name);
    assert.equal(thrown.diagnostics[0].severity, "error", c.name);
    for (const name of c.checks) assert.ok(thrown.diagnostics.some((d) => d.check === name), c.name);
    const more = thrown.diagnostics.length > 1 ? ` (and ${thrown.diagnostics.length - 1} more)` : "";
    assert.equal(thrown.message, formatDiagnostic(thrown.diagnostics[0]) + more, c.name);
    assert.deepEqual(check(c.tpl ?? template("<name>"), c.grammar ?? NAMES).filter(
      (d) => d.severity === "error").map((d) => d.check),
    thrown.diagnostics.filter((d) => d.severity === "error").map((d) => d.check), c.name);
  }
});

test("a program keeps its check's warnings; check returns them without compiling", () => {
  const withSpare = grammar({ name: ["Ann", "Bob"], spare: ["unused"] });
  const program = compile(template("Hi <name>!"), withSpare, { templateName: "hi.tpl" });
  const expected = [{ severity: "warning", file: "names.grammar", check: "unused-token",
                      subject: "<spare>" }];
  const pick = (ds) => ds.map(({ severity, file, check: name, subject }) =>
    ({ severity, file, check: name, subject }));
  assert.deepEqual(pick(program.diagnostics), expected);
  assert.deepEqual(pick(check(template("Hi <name>!"), withSpare)), expected);
  assert.equal(program.grammarName, "names.grammar");
  assert.equal(program.templateName, "hi.tpl");
  assert.deepEqual(check(template("Hi <greeting>!"), NAMES), []);
  assert.equal(formatDiagnostic(program.diagnostics[0]),
    `names.grammar:${program.diagnostics[0].line}:${program.diagnostics[0].byteColumn}: warning: ` +
    `${program.diagnostics[0].message} [unused-token]`);
});

test("columns count UTF-16 units, byte columns UTF-8 bytes, both inclusive of the last", () => {
  const cases = [
    { before: "ab ", units: 3, bytes: 3 },
    { before: "é ", units: 2, bytes: 3 },
    { before: "日本 ", units: 3, bytes: 7 },
    { before: "😀 ", units: 3, bytes: 5 },
  ];
  for (const c of cases) {
    const text = template(`${c.before}<nome>`);
    const [found] = check(text, NAMES, { templateName: "t.tpl" });
    assert.equal(found.check, "unknown-token", c.before);
    assert.equal(found.file, "t.tpl", c.before);
    const line = text.split("\n")[found.line - 1];
    assert.equal(line.slice(found.column - 1, found.endColumn), "<nome>", c.before);
    const lineBytes = Buffer.from(line);
    assert.equal(lineBytes.subarray(found.byteColumn - 1, found.byteEndColumn).toString(), "<nome>",
      c.before);
    assert.equal(found.byteColumn - found.column, c.bytes - c.units, c.before);
  }
});

// Each fix, made on the file as a string by its UTF-16 columns and on its bytes by its byte
// columns, gives the same mended file, which no longer has the finding.
test("fixes are edits in UTF-16 and byte columns that mend their finding", () => {
  const cases = [
    { name: "keyword case after wider characters", tpl: template("日本 é 😀 <NAMED<h><name>>"),
      grammar: NAMES, check: "unknown-keyword", title: "Write named" },
    { name: "a listing given twice, removed with its line end",
      tpl: template("<name>"), grammar: NAMES.replace("<item><name></item>\n",
        "<item><name></item>\n<item><name></item>\n"),
      check: "duplicate-token", title: "Remove this listing of <name>" },
  ];
  const applyByUnits = (text, e) => {
    const starts = [0, ...[...text.matchAll(/\n/g)].map((m) => m.index + 1)];
    const at = (line, column) => starts[line - 1] + column - 1;
    return text.slice(0, at(e.line, e.column)) + e.newText + text.slice(at(e.endLine, e.endColumn));
  };
  const applyByBytes = (bytes, e) => {
    const starts = [0, ...[...bytes.entries()].filter(([, b]) => b === 10).map(([i]) => i + 1)];
    const at = (line, column) => starts[line - 1] + column - 1;
    return Buffer.concat([bytes.subarray(0, at(e.line, e.byteColumn)), Buffer.from(e.newText),
      bytes.subarray(at(e.endLine, e.byteEndColumn))]).toString();
  };
  for (const c of cases) {
    const files = { "template.tpl": c.tpl, "names.grammar": c.grammar };
    const found = check(c.tpl, c.grammar).find((d) => d.check === c.check);
    assert.ok(found, c.name);
    assert.equal(found.fixes.length, 1, c.name);
    const [fix] = found.fixes;
    assert.equal(fix.title, c.title, c.name);
    assert.equal(fix.edits.length, 1, c.name);
    const [edit] = fix.edits;
    const mended = applyByUnits(files[edit.file], edit);
    assert.equal(applyByBytes(Buffer.from(files[edit.file]), edit), mended, c.name);
    files[edit.file] = mended;
    const after = check(files["template.tpl"], files["names.grammar"]);
    assert.ok(!after.some((d) => d.check === c.check), c.name);
  }
  assert.deepEqual(check(template("<name>"), NAMES).flatMap((d) => d.fixes), []);
});

function nativeJsonLines(templatePath, args) {
  return execFileSync(tarvGen, ["--jsonl", ...args, basename(templatePath)],
    { cwd: dirname(templatePath), maxBuffer: 64 << 20 }).toString().trim().split("\n")
    .map((line) => JSON.parse(line));
}

// Written to a folder of its own, so that tarv-gen reads the same pair: wide characters
// before and inside the expansions, a named alias and its repeats.
function widePairPath() {
  const dir = mkdtempSync(join(tmpdir(), "tarv-trace-"));
  const wide = grammar({ name: ["Åsa", "😀 Bo", "日本"], greeting: ["¡Hola <name>!", "Hi <name>"] });
  writeFileSync(join(dir, "names.grammar"), wide);
  writeFileSync(join(dir, "wide.tpl"), template("é <named<who><greeting>> — <who>, <name>."));
  return { dir, path: join(dir, "wide.tpl") };
}

// Runs `body` on each pair that traces and usage counts are held to tarv-gen with: the
// letter example, and the wide pair.
function forEachTracedPair(body) {
  const wide = widePairPath();
  try {
    for (const path of [join(examples, "letter.tpl"), wide.path]) {
      const tpl = readFileSync(path);
      const program = compile(tpl, readFileSync(join(dirname(path), grammarFileName(tpl))),
        { templateName: basename(path) });
      body(path, program, tpl);
    }
  } finally {
    rmSync(wide.dir, { recursive: true });
  }
}

test("a trace is tarv-gen's --trace record for record, with UTF-16 ranges into the text", () => {
  forEachTracedPair((path, program, tpl) => {
    const generator = program.generator(1234567);
    const bytes = program.generator(1234567, { bytes: true });
    const tplLines = tpl.toString().split("\n");
    for (const index of [0, 5, 2147483647]) {
      const [native] = nativeJsonLines(path, ["--trace", "--seed=1234567", `--first=${index}`,
        "--count=1"]);
      const what = `${basename(path)} text ${index}`;
      const traced = generator.traceAt(index);
      assert.equal(traced.text, native.text, what);
      assert.equal(traced.complete, true, what);
      assert.deepEqual(Buffer.from(bytes.traceAt(index).text), Buffer.from(native.text), what);
      const asNative = traced.records.map(({ begin, end, byteBegin, byteEnd, column,
        byteColumn, templateLine, templateColumn, templateByteColumn, ...rest }) => ({
        begin: byteBegin, end: byteEnd, ...rest,
        ...(byteColumn === undefined ? {} : { column: byteColumn }),
        ...(templateLine === undefined ? {}
          : { template_line: templateLine, template_column: templateByteColumn }) }));
      const order = (r) => Object.fromEntries(Object.entries(r).sort(([a], [b]) => a < b ? -1 : 1));
      assert.deepEqual(asNative.map(order), native.trace.map(order), what);
      const textBytes = Buffer.from(traced.text);
      for (const r of traced.records) {
        assert.equal(traced.text.slice(r.begin, r.end),
          textBytes.subarray(r.byteBegin, r.byteEnd).toString(), what);
        if (r.depth === 0) {
          // The UTF-16 column is where the token's "<" stands in the template's line.
          assert.equal(tplLines[r.templateLine - 1][r.templateColumn - 1], "<", what);
        }
      }
    }
    assert.equal(generator.index, 0);
  });
});

test("usage counts are tarv-gen's --usage lines for the texts from the generator's index", () => {
  forEachTracedPair((path, program) => {
    const generator = program.generator(4294967295);
    generator.seek(40);
    const usage = generator.usage(200);
    const native = nativeJsonLines(path, ["--usage", "--seed=4294967295", "--first=40",
      "--count=200"]);
    const what = basename(path);
    assert.deepEqual(usage.map(({ column, byteColumn, ...rest }) =>
      ({ ...rest, column: byteColumn })), native, what);
    assert.equal(generator.index, 240, what);
    assert.equal(usage.texts, 200, what);
    assert.equal(usage.failed, 0, what);
    assert.deepEqual(usage.firstFailure, [], what);
    assert.equal(usage.expansions, usage.reduce((sum, item) => sum + item.count, 0), what);
    assert.deepEqual(generator.usage(0).map((item) => item.count), usage.map(() => 0), what);
  });
  const generator = compile(template("<greeting>"), NAMES).generator(0);
  generator.seek(2147483647);
  assert.throws(() => generator.usage(2), RangeError);
  assert.equal(generator.usage(1).texts, 1);
});

test("usage counts the texts that fail, and explains the first", () => {
  const generator = compile(template("<greeting>"), NAMES).generator(3, { limits: { maxTextBytes: 4 } });
  const usage = generator.usage(3);
  assert.equal(usage.failed, 3);
  assert.equal(usage.firstFailure[0].check, "generation-failed");
  assert.throws(() => generator.traceAt(0), (e) => e instanceof TarvError &&
    e.diagnostics[0].check === "generation-failed");
});

test("names given as options name the files; the grammar otherwise goes by the template's name", () => {
  const broken = grammar({ name: ["<nobody>"] });
  const named = check(template("<name>"), broken, { templateName: "a.tpl", grammarName: "b.g" });
  assert.ok(named.length > 0 && named.every((d) => d.file === "b.g" || d.file === "a.tpl"));
  assert.ok(named.some((d) => d.file === "b.g"));
  assert.ok(check(template("<name>"), broken).some((d) => d.file === "names.grammar"));
  assert.equal(grammarFileName(template("x", "dir/other.grammar")), "dir/other.grammar");
  assert.throws(() => grammarFileName("no template"), TarvError);
});

test("texts are strings with U+FFFD for each byte that is not UTF-8, or the bytes themselves", () => {
  const cases = [
    { item: [0x61, 0xff, 0x62], text: "a\uFFFDb" },
    { item: [0xe2, 0x82, 0x63], text: "\uFFFD\uFFFDc" }, // a sequence cut short: two bytes
    { item: [0xc3, 0xa9, 0xed, 0xa0, 0x80], text: "é\uFFFD\uFFFD\uFFFD" }, // a surrogate's bytes
    { item: [0xef, 0xbf, 0xbd, 0x7a], text: "\uFFFDz" }, // U+FFFD itself
  ];
  const encoder = new TextEncoder();
  for (const c of cases) {
    const [head, tail] = grammar({ name: ["@"] }).split("@");
    const bytes = new Uint8Array([...encoder.encode(head), ...c.item, ...encoder.encode(tail)]);
    const program = compile(template("<name>"), bytes);
    assert.equal(program.generator(7).next(), c.text, String(c.item));
    assert.deepEqual([...program.generator(7, { bytes: true }).next()], c.item, String(c.item));
  }
});

test("a generator steps through its seed's texts; bad seeds and indexes are RangeErrors", () => {
  const program = compile(template("<greeting>"), NAMES);
  const generator = program.generator(42);
  assert.equal(generator.seed, 42);
  assert.equal(generator.program, program);
  const first = [generator.next(), generator.next(), generator.next()];
  assert.equal(generator.index, 3);
  assert.deepEqual(first, [0, 1, 2].map((i) => generator.textAt(i)));
  assert.equal(generator.index, 3);
  generator.seek(1);
  const iterated = [];
  for (const text of generator) {
    iterated.push(text);
    if (iterated.length === 2) break;
  }
  assert.deepEqual(iterated, first.slice(1));
  assert.equal(generator.index, 3);
  assert.equal(program.generator(42 + 2 ** 31).textAt(5), generator.textAt(5));
  generator.seek(2 ** 31 - 1);
  generator.next();
  assert.throws(() => generator.next(), RangeError);
  for (const bad of [-1, 2 ** 31, 1.5, NaN, "1"]) {
    assert.throws(() => generator.textAt(bad), RangeError, String(bad));
    assert.throws(() => generator.seek(bad), RangeError, String(bad));
  }
  for (const bad of [-1, 2 ** 32, 0.5, "0"]) {
    assert.throws(() => program.generator(bad), RangeError, String(bad));
  }
});

test("dispose frees a program, whose generators keep working, and a generator", () => {
  const program = compile(template("<name>"), NAMES);
  const generator = program.generator(1);
  const text = generator.textAt(0);
  program.dispose();
  program.dispose();
  assert.equal(generator.textAt(0), text);
  assert.throws(() => program.generator(1), (e) => e instanceof TarvError &&
    e.diagnostics[0].check === "disposed");
  generator.dispose();
  assert.throws(() => generator.textAt(0), TarvError);
  assert.throws(() => generator.traceAt(0), TarvError);
  assert.throws(() => generator.usage(1), TarvError);
});

test("limits bound each text; a text past them fails with a TarvError and the index moves on", () => {
  const program = compile(template("<name> <name> <name>"), NAMES, { limits: { maxTextBytes: 8 } });
  assert.deepEqual(program.limits, { maxTextBytes: 8, maxTokenExpansions: 50_000_000,
                                     maxPendingSegments: 4 * 2 ** 20 });
  const generator = program.generator(3);
  assert.throws(() => generator.next(), (e) => e instanceof TarvError &&
    e.diagnostics.some((d) => d.check === "generation-failed"));
  assert.equal(generator.index, 1);
  assert.match(program.generator(3, { limits: { maxTextBytes: 100 } }).textAt(0), /^\w+ \w+ \w+$/);
  const bad = [
    [{ maxTextBytes: 0 }, RangeError], [{ maxTokenExpansions: 1.5 }, RangeError],
    [{ maxPendingSegments: 2 ** 32 }, RangeError], [{ depth: 3 }, TypeError], [7, TypeError],
  ];
  for (const [limits, type] of bad) {
    assert.throws(() => compile(template("<name>"), NAMES, { limits }), type, JSON.stringify(limits));
  }
  assert.throws(() => compile(7, NAMES), TypeError);
  assert.throws(() => compile(template("<name>"), NAMES, { templateName: 3 }), TypeError);
});

test("compileFile reads the template and finds its grammar from the current folder", () => {
  const dir = mkdtempSync(join(tmpdir(), "tarv-package-"));
  const cwd = process.cwd();
  try {
    mkdirSync(join(dir, "pairs"));
    writeFileSync(join(dir, "pairs/hi.tpl"), template("Hi <name>", "pairs/names.grammar"));
    writeFileSync(join(dir, "pairs/names.grammar"), NAMES);
    writeFileSync(join(dir, "pairs/lost.tpl"), template("Hi <name>", "names.grammar"));
    process.chdir(dir);
    const program = compileFile("pairs/hi.tpl");
    assert.equal(program.templateName, "pairs/hi.tpl");
    assert.equal(program.grammarName, "pairs/names.grammar");
    assert.equal(program.generator(5).textAt(2),
      compile(template("Hi <name>", "pairs/names.grammar"), NAMES).generator(5).textAt(2));
    // Each failure is worded as tarv-gen words it for the same file.
    const failures = [
      ["pairs/lost.tpl", "grammar-not-found"],
      ["pairs/none.tpl", "cannot-open"],
      ["pairs", "cannot-open"],
      ["", "cannot-open"],
    ];
    for (const [path, name] of failures) {
      let thrown;
      try {
        compileFile(path);
      } catch (error) {
        thrown = error;
      }
      assert.ok(thrown instanceof TarvError, path);
      assert.equal(thrown.diagnostics[0].check, name, path);
      assert.equal(thrown.diagnostics[0].file, path, path);
      const native = spawnSync(tarvGen, ["--count=1", path], { cwd: dir }).stderr.toString();
      assert.ok(native.includes(formatDiagnostic(thrown.diagnostics[0])),
        `${path}:\n  native  ${native}\n  package ${formatDiagnostic(thrown.diagnostics[0])}`);
    }
  } finally {
    process.chdir(cwd);
    rmSync(dir, { recursive: true });
  }
});
