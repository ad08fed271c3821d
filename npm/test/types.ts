// SPDX-License-Identifier: MIT
// Every call of the package, for `tsc --noEmit --strict`: the declarations must accept what
// the README shows and give the types a user expects.
import {
  check, compile, formatDiagnostic, grammarFileName, TarvError,
  type CompileOptions, type Diagnostic, type Edit, type Fix, type Generator, type ItemUsage,
  type Limits, type Program, type Severity, type Trace, type TraceRecord, type Usage,
} from "tarv";
import { compileFile } from "tarv/node";

const limits: Limits = { maxTextBytes: 1 << 20, maxTokenExpansions: 1e6, maxPendingSegments: 1 << 16 };
const options: CompileOptions = { templateName: "letter.tpl", grammarName: "letter.grammar", limits };
const bytes: Uint8Array = new TextEncoder().encode("<template>…</template>");

const program: Program = compile("<template>…</template>", bytes, options);
const found: readonly Diagnostic[] = check(bytes, "<grammar>…</grammar>", { limits });
const name: string = grammarFileName(bytes, { templateName: "t.tpl" });
const fromFile: Program = compileFile("letter.tpl", { limits });

const severity: Severity = found[0].severity;
const place: number[] = found.map((d) => d.line + d.column + d.endLine + d.endColumn +
  d.byteColumn + d.byteEndColumn);
const words: string[] = found.map((d) => `${d.file} ${d.subject} ${d.check} ${d.message}`);
const fixes: readonly Fix[] = found[0].fixes;
const edits: Edit[] = fixes.flatMap((fix) => [...fix.edits]);
const edited: string[] = edits.map((e) => `${fix0(fixes)} ${e.file}:${e.line}:${e.column}-` +
  `${e.endLine}:${e.endColumn} (${e.byteColumn}-${e.byteEndColumn}) ${e.newText}`);
function fix0(list: readonly Fix[]): string {
  return list.length > 0 ? list[0].title : "";
}
const line: string = formatDiagnostic(program.diagnostics[0]);
const names: string = program.templateName + program.grammarName + fromFile.limits.maxTextBytes;

const texts: Generator<string> = program.generator(1234567);
const first: string = texts.next();
const tenth: string = texts.textAt(9);
texts.seek(100);
const at: number = texts.index + texts.seed;
for (const text of texts) {
  const length: number = text.length;
  if (length > 0) break;
}
const trace: Trace<string> = texts.traceAt(3);
const record: TraceRecord = trace.records[0];
const spans: string = trace.text.slice(record.begin, record.end) + (record.byteEnd - record.byteBegin);
const chosen: number | undefined = record.item;
const where: string = `${record.token} ${record.line ?? 0}:${record.column ?? 0} ${record.byteColumn}` +
  ` ${record.depth} ${record.named ?? ""} ${record.repeats ?? -1} ${record.systematic ?? -1}` +
  ` ${record.templateLine ?? 0}:${record.templateColumn ?? 0} ${record.templateByteColumn ?? 0}`;
const whole: boolean = trace.complete;
const usage: Usage = texts.usage(1000);
const counted: ItemUsage[] = usage.filter((item) => item.count > 0);
const totals: number = usage.expansions + usage.texts + usage.failed + usage.firstFailure.length +
  usage[0].item + usage[0].line + usage[0].column + usage[0].byteColumn;
const tokens: string[] = usage.map((item) => item.token);
const raw: Generator<Uint8Array> = program.generator(0, { bytes: true, limits });
const rawText: Uint8Array = raw.next();
const rawTrace: Uint8Array = raw.traceAt(0).text;
const either: Generator<string | Uint8Array> = program.generator(0, { bytes: Math.random() < 0.5 });
const same: Program = raw.program;
raw.dispose();
program.dispose();

try {
  compile("", "");
} catch (error) {
  if (error instanceof TarvError) {
    const errors: readonly Diagnostic[] = error.diagnostics;
    const message: string = error.message;
    console.log(errors.length, message, error.name);
  }
}

// @ts-expect-error: texts of a bytes generator are not strings
const wrong: string = raw.next();
// @ts-expect-error: a record's item is absent for a repeat
const sure: number = record.item;
// @ts-expect-error: usage counts are not written to
usage[0].count = 3;
// @ts-expect-error: a seed is a number
program.generator("42");
// @ts-expect-error: no such limit
compile("", "", { limits: { depth: 3 } });

console.log(severity, place, words, line, names, first, tenth, at, rawText, either, same, name,
  wrong, edited, spans, chosen, where, whole, counted, totals, tokens, rawTrace, sure);
