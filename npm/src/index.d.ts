// SPDX-License-Identifier: MIT
// Tarv: randomly varied text from a template and a grammar.

/** Bounds on one text; a text that would pass one fails with a TarvError. */
export interface Limits {
  /** Bytes in one text. Default 134217728 (128 MiB). */
  maxTextBytes?: number;
  /** Tokens expanded for one text. Default 50000000. */
  maxTokenExpansions?: number;
  /** Segments waiting to be expanded at once (the depth of the work). Default 4194304. */
  maxPendingSegments?: number;
}

export interface CompileOptions {
  /** The template's name in diagnostics. Default "template.tpl". */
  templateName?: string;
  /** The grammar's name in diagnostics. Default: the name the template's <grammar_file> gives. */
  grammarName?: string;
  /** Bounds on each text, also for the checks that judge whether a text can pass them. */
  limits?: Limits;
}

export type Severity = "error" | "warning" | "note";

/**
 * One finding about a template or grammar. Lines count from 1; `column` and `endColumn` count
 * UTF-16 units from 1, as JavaScript strings do, and `byteColumn` and `byteEndColumn` bytes of
 * UTF-8, as tarv-lint does. The range is inclusive: on one line it is
 * `lineText.slice(column - 1, endColumn)`. A finding about a whole file has line 0 and
 * columns 0.
 */
export interface Diagnostic {
  readonly severity: Severity;
  /** The template's or the grammar's name, as given or as the template names it. */
  readonly file: string;
  readonly line: number;
  readonly column: number;
  readonly endLine: number;
  readonly endColumn: number;
  readonly byteColumn: number;
  readonly byteEndColumn: number;
  /** The token or tag involved, or "". */
  readonly subject: string;
  /** A short, stable name: "unknown-token", "missing-tag", ... */
  readonly check: string;
  /** One line, no line end. */
  readonly message: string;
}

/** The one error type of the package. `message` is the first finding, as formatDiagnostic writes it. */
export class TarvError extends Error {
  readonly name: "TarvError";
  /** The findings that caused it: each error with its notes. */
  readonly diagnostics: readonly Diagnostic[];
}

/** A finding as tarv-lint writes it: `FILE:LINE:COL: SEVERITY: MESSAGE [CHECK]`, the column in bytes. */
export function formatDiagnostic(diagnostic: Diagnostic): string;

export interface GeneratorOptions<Bytes extends boolean = boolean> {
  /** Texts as Uint8Array, byte for byte, instead of strings. */
  bytes?: Bytes;
  /** Bounds for this generator's texts. Default: the program's. */
  limits?: Limits;
}

/** A template and its grammar, checked and compiled. Freed when collected, or by dispose(). */
export interface Program {
  /** The findings of the check: warnings, and errors about texts that some choices reach. */
  readonly diagnostics: readonly Diagnostic[];
  readonly templateName: string;
  readonly grammarName: string;
  readonly limits: Readonly<Required<Limits>>;
  /**
   * The texts of one seed (0 to 4294967295): text 0 of seed S is tarv's text at clock S, and
   * text i is tarv-gen's `--seed=S --first=i --count=1`. Strings, with U+FFFD for each byte that
   * is not UTF-8, unless `bytes` is true.
   */
  generator(seed: number, options?: GeneratorOptions<false>): Generator<string>;
  generator(seed: number, options: GeneratorOptions<true>): Generator<Uint8Array>;
  generator(seed: number, options?: GeneratorOptions): Generator<string | Uint8Array>;
  /** Frees the compiled pair now. Generators made from it keep working. */
  dispose(): void;
}

/** Texts 0, 1, 2, ... of one seed. Indexes run from 0 to 2147483647. */
export interface Generator<Text extends string | Uint8Array = string> extends Iterable<Text> {
  readonly program: Program;
  readonly seed: number;
  /** The index next() gives next. */
  readonly index: number;
  /** Text `index`, then moves to the next index (also when the text fails with a TarvError). */
  next(): Text;
  /** Text `index` of this seed, whatever the current index; does not move it. */
  textAt(index: number): Text;
  /** Sets the index next() gives next. */
  seek(index: number): void;
  /** next(), again and again: the iterator moves this generator's index. */
  [Symbol.iterator](): IterableIterator<Text>;
  /** Frees the generator now; its texts after that throw a TarvError. */
  dispose(): void;
}

/** Template or grammar: text, or the file's bytes. */
export type FileContents = string | Uint8Array;

/**
 * Checks and compiles a template and its grammar in one reading. Throws a TarvError, with the
 * errors in `diagnostics`, when tarv would not load the pair.
 */
export function compile(template: FileContents, grammar: FileContents, options?: CompileOptions): Program;

/** Every finding about the pair; never throws a TarvError. */
export function check(template: FileContents, grammar: FileContents, options?: CompileOptions): readonly Diagnostic[];

/** The grammar file name the template's <grammar_file> gives. Throws a TarvError when the template does not load. */
export function grammarFileName(template: FileContents, options?: { templateName?: string }): string;
