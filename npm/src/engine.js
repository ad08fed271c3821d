// SPDX-License-Identifier: MIT
// The package's API over the engine's WebAssembly module (tarv-engine.js, emitted by
// emscripten beside this file). The entries (index.js, index-node.js) read the module's
// bytes in their own way and call loadEngine once; everything after that is synchronous.
import TarvEngine from "./tarv-engine.js";
import { decodeText, LineMap, unitOffsets } from "./text.js";

const encoder = new TextEncoder();
const decoder = new TextDecoder();

const TEXTS_PER_SEED = 2 ** 31;
const SIZE_MAX = 2 ** 32 - 1; // the module's size_t
const DEFAULT_LIMITS = Object.freeze({
  maxTextBytes: 128 * 2 ** 20,
  maxTokenExpansions: 50_000_000,
  maxPendingSegments: 4 * 2 ** 20,
});
const LIMIT_BOUNDS = { maxTextBytes: SIZE_MAX, maxTokenExpansions: Number.MAX_SAFE_INTEGER,
                       maxPendingSegments: SIZE_MAX };

// The one error type of the API; `diagnostics` holds the findings that caused it.
export class TarvError extends Error {
  constructor(diagnostics) {
    super(summary(diagnostics));
    this.name = "TarvError";
    this.diagnostics = diagnostics;
  }
}

// As the library writes a finding: FILE:LINE:COL: SEVERITY: MESSAGE [CHECK], the column in
// bytes, so that it reads as tarv-lint's line does.
export function formatDiagnostic(d) {
  const place = d.line === 0 ? "" : `:${d.line}:${d.byteColumn}`;
  return `${d.file}${place}: ${d.severity}: ${d.message}${d.check ? ` [${d.check}]` : ""}`;
}

function summary(diagnostics) {
  if (diagnostics.length === 0) return "tarv: failed";
  const more = diagnostics.length > 1 ? ` (and ${diagnostics.length - 1} more)` : "";
  return formatDiagnostic(diagnostics[0]) + more;
}

// ---- arguments ------------------------------------------------------------------------------

function toBytes(value, what) {
  if (typeof value === "string") return encoder.encode(value);
  if (value instanceof Uint8Array) return value;
  throw new TypeError(`${what} must be a string or a Uint8Array`);
}

function toName(value, fallback, what) {
  if (value === undefined) return fallback;
  if (typeof value !== "string") throw new TypeError(`${what} must be a string`);
  return value;
}

function toLimits(limits) {
  if (limits === undefined) return DEFAULT_LIMITS;
  if (typeof limits !== "object" || limits === null) {
    throw new TypeError("limits must be an object");
  }
  const out = { ...DEFAULT_LIMITS };
  for (const [name, value] of Object.entries(limits)) {
    if (!(name in DEFAULT_LIMITS)) throw new TypeError(`unknown limit "${name}"`);
    if (value === undefined) continue;
    if (!Number.isInteger(value) || value < 1 || value > LIMIT_BOUNDS[name]) {
      throw new RangeError(`limits.${name} must be a whole number from 1 to ${LIMIT_BOUNDS[name]}`);
    }
    out[name] = value;
  }
  return Object.freeze(out);
}

function checkWhole(value, end, what) {
  if (!Number.isInteger(value) || value < 0 || value >= end) {
    throw new RangeError(`${what} must be a whole number from 0 to ${end - 1}`);
  }
}

// Byte column `column` (from 1) of `line` in UTF-16 units (from 1); 0 stays 0, unknown.
function unitColumn(maps, file, line, column) {
  const map = maps.get(file);
  return map && line > 0 && column > 0 ? map.unitsBefore(line, column - 1) + 1 : column;
}

function toDiagnostic(raw, maps) {
  const map = maps.get(raw.file);
  // The range's end is its last byte: the units up to and including it.
  const endColumn = map && raw.endLine > 0 && raw.endColumn > 0
    ? map.unitsBefore(raw.endLine, raw.endColumn) : raw.endColumn;
  return Object.freeze({
    severity: raw.severity, file: raw.file, line: raw.line,
    column: unitColumn(maps, raw.file, raw.line, raw.column),
    endLine: raw.endLine, endColumn, byteColumn: raw.column, byteEndColumn: raw.endColumn,
    subject: raw.subject, check: raw.check, message: raw.message,
    fixes: Object.freeze((raw.fixes ?? []).map((fix) => toFix(fix, maps))),
  });
}

// An edit's end is one past its last byte, so both ends map as a start does.
function toFix(raw, maps) {
  const edits = raw.edits.map((e) => Object.freeze({
    file: e.file, line: e.line, column: unitColumn(maps, e.file, e.line, e.column),
    endLine: e.endLine, endColumn: unitColumn(maps, e.file, e.endLine, e.endColumn),
    byteColumn: e.column, byteEndColumn: e.endColumn, newText: e.newText,
  }));
  return Object.freeze({ title: raw.title, edits: Object.freeze(edits) });
}

// A trace record with its place in the text in UTF-16 units and in bytes, and its item's
// place in the grammar and a body token's in the template as a finding's.
function toRecord(raw, offsets, files, maps) {
  const { grammar } = files;
  const record = { begin: offsets.get(raw.begin), end: offsets.get(raw.end),
                   byteBegin: raw.begin, byteEnd: raw.end, token: raw.token };
  if (raw.item !== undefined) {
    Object.assign(record, { item: raw.item, line: raw.line,
                            column: unitColumn(maps, grammar, raw.line, raw.column),
                            byteColumn: raw.column });
  }
  record.depth = raw.depth;
  if (raw.named !== undefined) record.named = raw.named;
  if (raw.repeats !== undefined) record.repeats = raw.repeats;
  if (raw.systematic !== undefined) record.systematic = raw.systematic;
  if (raw.template_line !== undefined) {
    Object.assign(record, { templateLine: raw.template_line,
      templateColumn: unitColumn(maps, files.template, raw.template_line, raw.template_column),
      templateByteColumn: raw.template_column });
  }
  return Object.freeze(record);
}

// What CPair_Checker::Errors keeps: each error with the notes that follow it.
function errorsOf(diagnostics) {
  let afterError = false;
  return diagnostics.filter((d) => {
    if (d.severity === "error") afterError = true;
    else if (d.severity === "warning") afterError = false;
    return afterError;
  });
}

// ---- the module's calls ---------------------------------------------------------------------

export async function loadEngine(wasmBinary) {
  // locateFile keeps the glue from making a URL of its own file name.
  const module = await TarvEngine({ wasmBinary, locateFile: (file) => file });
  return { module, api: makeApi(module) };
}

function makeApi(module) {
  const answerBytes = () => {
    const at = module._tarv_package_answer();
    return module.HEAPU8.subarray(at, at + module._tarv_package_answer_size());
  };
  const answerJson = () => JSON.parse(decoder.decode(answerBytes()));
  const findings = (maps) => answerJson().diagnostics.map((raw) => toDiagnostic(raw, maps));

  // Calls `body` with each byte array copied into the module, as [pointer, size] pairs.
  function withCopies(arrays, body) {
    const pointers = [];
    try {
      for (const bytes of arrays) {
        const pointer = module._tarv_web_alloc(bytes.length);
        if (pointer === 0) throw new TarvError(Object.freeze([outOfMemoryFinding(bytes.length)]));
        module.HEAPU8.set(bytes, pointer);
        pointers.push(pointer);
      }
      return body(...arrays.flatMap((bytes, i) => [pointers[i], bytes.length]));
    } finally {
      pointers.forEach((pointer) => module._tarv_web_free(pointer));
    }
  }

  const programs = new FinalizationRegistry((h) => module._tarv_package_free_program(h));
  const generators = new FinalizationRegistry((h) => module._tarv_package_free_generator(h));

  // One reading of the pair: {handle, diagnostics, grammarName, templateName, limits, maps}.
  // `pair.template` and `pair.grammar` are bytes, or null for a file that could not be read,
  // whose `templateUnread` or `grammarUnread` says why; `folder` is the one relative names
  // are relative to.
  function load(pair) {
    const limits = toLimits(pair.limits);
    const empty = new Uint8Array(0);
    const handle = withCopies(
      [encoder.encode(pair.templateName), pair.template ?? empty,
       encoder.encode(pair.templateUnread ?? ""), encoder.encode(pair.grammarName ?? ""),
       pair.grammar ?? empty, encoder.encode(pair.grammarUnread ?? ""),
       encoder.encode(pair.folder ?? "")],
      (...args) => module._tarv_package_compile(...args, pair.grammarName === undefined ? 0 : 1,
                                                limits.maxTextBytes, limits.maxTokenExpansions,
                                                limits.maxPendingSegments));
    const { grammarName } = answerJson();
    const maps = new Map();
    if (pair.grammar) maps.set(grammarName, new LineMap(pair.grammar));
    if (pair.template) maps.set(pair.templateName, new LineMap(pair.template));
    return { handle, diagnostics: Object.freeze(findings(maps)), grammarName,
             templateName: pair.templateName, limits, maps };
  }

  function readPair(template, grammar, options = {}) {
    if (typeof options !== "object" || options === null) {
      throw new TypeError("options must be an object");
    }
    return {
      template: toBytes(template, "template"),
      grammar: toBytes(grammar, "grammar"),
      templateName: toName(options.templateName, "template.tpl", "templateName"),
      grammarName: toName(options.grammarName, undefined, "grammarName"),
      limits: options.limits,
    };
  }

  function programOf(loaded) {
    if (loaded.handle === 0) throw new TarvError(Object.freeze(errorsOf(loaded.diagnostics)));
    return new Program(loaded);
  }

  class Program {
    #handle;
    #maps; // the files' lines, for the places of a text's findings
    constructor(loaded) {
      this.#handle = loaded.handle;
      this.#maps = loaded.maps;
      this.diagnostics = loaded.diagnostics;
      this.templateName = loaded.templateName;
      this.grammarName = loaded.grammarName;
      this.limits = loaded.limits;
      programs.register(this, loaded.handle, this);
    }

    generator(seed, options = {}) {
      checkWhole(seed, 2 ** 32, "seed");
      if (typeof options !== "object" || options === null) {
        throw new TypeError("options must be an object");
      }
      if (this.#handle === 0) {
        throw new TarvError(Object.freeze([disposedFinding("program")]));
      }
      const limits = options.limits === undefined ? this.limits : toLimits(options.limits);
      const handle = module._tarv_package_generator(this.#handle, seed, limits.maxTextBytes,
                                                    limits.maxTokenExpansions,
                                                    limits.maxPendingSegments);
      if (handle === 0) throw new TarvError(Object.freeze(findings(new Map())));
      return new Generator(this, handle, seed, options.bytes === true, this.#maps);
    }

    dispose() {
      if (this.#handle === 0) return;
      programs.unregister(this);
      module._tarv_package_free_program(this.#handle);
      this.#handle = 0;
    }
  }

  class Generator {
    #handle;
    #index = 0;
    #bytes;
    #maps;
    constructor(program, handle, seed, bytes, maps) {
      this.#handle = handle;
      this.#bytes = bytes;
      this.#maps = maps;
      this.program = program;
      this.seed = seed;
      generators.register(this, handle, this);
    }

    get index() {
      return this.#index;
    }

    seek(index) {
      checkWhole(index, TEXTS_PER_SEED, "index");
      this.#index = index;
    }

    // Text `index`, then the next index, also when the text fails.
    next() {
      checkWhole(this.#index, TEXTS_PER_SEED, "index");
      const index = this.#index++;
      return this.textAt(index);
    }

    textAt(index) {
      checkWhole(index, TEXTS_PER_SEED, "index");
      if (this.#handle === 0) throw new TarvError(Object.freeze([disposedFinding("generator")]));
      if (!module._tarv_package_text(this.#handle, index)) {
        throw new TarvError(Object.freeze(findings(this.#maps)));
      }
      const bytes = answerBytes();
      return this.#bytes ? bytes.slice() : decodeText(bytes);
    }

    // Text `index` with the expansions that made it; does not move the index.
    traceAt(index) {
      checkWhole(index, TEXTS_PER_SEED, "index");
      if (this.#handle === 0) throw new TarvError(Object.freeze([disposedFinding("generator")]));
      const size = module._tarv_package_trace(this.#handle, index);
      if (size < 0) throw new TarvError(Object.freeze(findings(this.#maps)));
      const answer = answerBytes();
      const textBytes = answer.slice(0, size);
      const { records, complete } = JSON.parse(decoder.decode(answer.subarray(size)));
      const offsets = unitOffsets(textBytes, records.flatMap((r) => [r.begin, r.end]));
      const files = { grammar: this.program.grammarName, template: this.program.templateName };
      return Object.freeze({
        text: this.#bytes ? textBytes : decodeText(textBytes),
        records: Object.freeze(records.map((r) => toRecord(r, offsets, files, this.#maps))),
        complete,
      });
    }

    // How often each item was chosen in the next `count` texts, which it makes without
    // keeping them, moving the index past them. Texts that fail are counted, not thrown.
    usage(count) {
      checkWhole(count, TEXTS_PER_SEED - this.#index + 1, "count");
      if (this.#handle === 0) throw new TarvError(Object.freeze([disposedFinding("generator")]));
      if (!module._tarv_package_usage(this.#handle, this.#index, count)) {
        throw new TarvError(Object.freeze(findings(this.#maps)));
      }
      const raw = answerJson();
      this.#index += count;
      const grammar = this.program.grammarName;
      // An array of the items, with the totals as members, as a RegExp match has its index.
      const items = raw.items.map((item) => Object.freeze({
        token: item.token, item: item.item, line: item.line,
        column: unitColumn(this.#maps, grammar, item.line, item.column),
        byteColumn: item.column, count: item.count,
      }));
      return Object.freeze(Object.assign(items, {
        expansions: raw.expansions, texts: raw.texts, failed: raw.failed,
        firstFailure: Object.freeze(raw.firstFailure.map((d) => toDiagnostic(d, this.#maps))),
      }));
    }

    * [Symbol.iterator]() {
      while (this.#index < TEXTS_PER_SEED) yield this.next();
    }

    dispose() {
      if (this.#handle === 0) return;
      generators.unregister(this);
      module._tarv_package_free_generator(this.#handle);
      this.#handle = 0;
    }
  }

  // The name's bytes, or a TarvError; `unread` and `folder` as for load().
  function grammarFileNameBytes(templateName, template, unread = "", folder = "") {
    const ok = withCopies(
      [encoder.encode(templateName), template ?? new Uint8Array(0), encoder.encode(unread),
       encoder.encode(folder)],
      (...args) => module._tarv_package_grammar_file_name(...args));
    if (!ok) {
      const maps = new Map(template ? [[templateName, new LineMap(template)]] : []);
      throw new TarvError(Object.freeze(findings(maps)));
    }
    return answerBytes().slice();
  }

  return {
    compile: (template, grammar, options) => programOf(load(readPair(template, grammar, options))),
    check(template, grammar, options) {
      const loaded = load(readPair(template, grammar, options));
      if (loaded.handle !== 0) module._tarv_package_free_program(loaded.handle);
      return loaded.diagnostics;
    },
    grammarFileName(template, options = {}) {
      const name = toName(options.templateName, "template.tpl", "templateName");
      return decodeText(grammarFileNameBytes(name, toBytes(template, "template")));
    },
    // For the Node entry: pairs of files read (or not) by the caller.
    loadFiles: (pair) => programOf(load(pair)),
    grammarFileNameBytes,
  };
}

function outOfMemoryFinding(size) {
  return Object.freeze({
    severity: "error", file: "", line: 0, column: 0, endLine: 0, endColumn: 0, byteColumn: 0,
    byteEndColumn: 0, subject: "", check: "out-of-memory", fixes: Object.freeze([]),
    message: `the engine could not take a copy of ${size} bytes: out of memory`,
  });
}

function disposedFinding(what) {
  return Object.freeze({
    severity: "error", file: "", line: 0, column: 0, endLine: 0, endColumn: 0, byteColumn: 0,
    byteEndColumn: 0, subject: "", check: "disposed", fixes: Object.freeze([]),
    message: `this ${what} was disposed and holds no compiled pair`,
  });
}
