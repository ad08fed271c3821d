// SPDX-License-Identifier: MIT
// tarv/node: everything of "tarv", and templates read from files.
import type { Limits, Program } from "./index.js";

export * from "./index.js";

/**
 * Reads the template at `templatePath` and the grammar its <grammar_file> names, as the tarv
 * program does: the grammar's name is opened as it stands, relative to process.cwd(). Files
 * that cannot be read are findings (cannot-open, grammar-not-found). Throws a TarvError, with
 * the errors in `diagnostics`, when tarv would not load the pair.
 */
export function compileFile(templatePath: string, options?: { limits?: Limits }): Program;
