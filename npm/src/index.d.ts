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
  /** The sure ways to mend it, as an editor offers them; often none. */
  readonly fixes: readonly Fix[];
}

/** A change that mends a finding: a title and the edits that make it. */
export interface Fix {
  /** What the change does, such as "Write named". */
  readonly title: string;
  readonly edits: readonly Edit[];
}

/**
 * One change to a file: the characters from (`line`, `column`) up to, not including,
 * (`endLine`, `endColumn`) become `newText`. Columns count from 1, in UTF-16 units as a
 * Diagnostic's do, and in bytes as `byteColumn` and `byteEndColumn`; a column one past a
 * line's last character stands at its line end, and an insertion has equal ends. On one line
 * the replaced text is `lineText.slice(column - 1, endColumn - 1)`.
 */
export interface Edit {
  /** The template's or the grammar's name, as in Diagnostic. */
  readonly file: string;
  readonly line: number;
  readonly column: number;
  readonly endLine: number;
  readonly endColumn: number;
  readonly byteColumn: number;
  readonly byteEndColumn: number;
  readonly newText: string;
}

/**
 * One expansion made for a text: a token that took one of its items, in tarv-gen's
 * `--jsonl --trace` order, depth first, so that a record's range lies inside the one of the
 * nearest earlier record of smaller depth.
 */
export interface TraceRecord {
  /** The text it produced: `text.slice(begin, end)`, in UTF-16 units of the trace's text. */
  readonly begin: number;
  readonly end: number;
  /** The same range in bytes of the text's UTF-8, as tarv-gen's `begin` and `end`. */
  readonly byteBegin: number;
  readonly byteEnd: number;
  /** The token, brackets included; for a later use of a named alias, the alias. */
  readonly token: string;
  /** The item chosen, from 0 in the token's section; absent for a repeat of a named alias. */
  readonly item?: number;
  /** Where that item's `<item>` stands in the grammar: line from 1, column in UTF-16 units. */
  readonly line?: number;
  readonly column?: number;
  /** The same column in bytes, as tarv-gen's `column`. */
  readonly byteColumn?: number;
  /** 0 for a token of the template's body. */
  readonly depth: number;
  /** The alias a named compound token gives its target. */
  readonly named?: string;
  /** A later use of a named alias: the index of the record it repeats. */
  readonly repeats?: number;
  /** The systematic number it was made under. */
  readonly systematic?: number;
  /**
   * Only for depth 0: where the template's body token that it expands or repeats (a compound
   * token whole) begins in the template: line from 1, column in UTF-16 units.
   */
  readonly templateLine?: number;
  readonly templateColumn?: number;
  /** The same column in bytes, as tarv-gen's `template_column`. */
  readonly templateByteColumn?: number;
}

/** A text and the expansions that made it. */
export interface Trace<Text extends string | Uint8Array = string> {
  /** The text textAt gives, byte for byte. */
  readonly text: Text;
  readonly records: readonly TraceRecord[];
  /** False when records were left out: past 4194304 of them. */
  readonly complete: boolean;
}

/** How often one item was chosen. */
export interface ItemUsage {
  /** The token, brackets included. */
  readonly token: string;
  /** From 0 in the token's section. */
  readonly item: number;
  /** Where the item's `<item>` stands in the grammar: line from 1, column in UTF-16 units. */
  readonly line: number;
  readonly column: number;
  /** The same column in bytes, as tarv-gen's `column`. */
  readonly byteColumn: number;
  readonly count: number;
}

/**
 * Every item of every token the template can reach, in the grammar's order, with how often
 * it was chosen (0 when never): tarv-gen's `--usage --jsonl` lines. The totals are members,
 * as a RegExp match array has its `index`.
 */
export interface Usage extends ReadonlyArray<ItemUsage> {
  /** The expansions made, each choosing one item: the sum of the counts. */
  readonly expansions: number;
  /** The texts made, including those that failed. */
  readonly texts: number;
  /** The texts that failed; their expansions up to the failure are counted. */
  readonly failed: number;
  /** The first failure, explained as textAt's TarvError would; empty when none failed. */
  readonly firstFailure: readonly Diagnostic[];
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
  /** Text `index` and the expansions that made it; does not move the index. */
  traceAt(index: number): Trace<Text>;
  /**
   * How often each item was chosen in the next `count` texts (tarv-gen's `--usage` with
   * `--first` at this index), made without keeping them; moves the index past them. Texts
   * that fail are counted, not thrown.
   */
  usage(count: number): Usage;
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
