// SPDX-License-Identifier: MIT
// tarv/node: the package's calls, and a template read from a file with its grammar found as
// the tarv program finds it.
import { readFileSync, statSync } from "node:fs";
import { api } from "./node-engine.js";

export { TarvError, check, compile, formatDiagnostic, grammarFileName } from "./index-node.js";

// Tarv reads regular files of less than 2 GiB only; anything else is reported by the
// library as tarv reports it (cannot-open, or grammar-not-found at <grammar_file>).
function readRegular(path) {
  try {
    const stat = statSync(path);
    if (!stat.isFile() || stat.size >= 2 ** 31) return null;
    return readFileSync(path);
  } catch {
    return null;
  }
}

export function compileFile(templatePath, options = {}) {
  if (typeof templatePath !== "string") throw new TypeError("templatePath must be a string");
  if (typeof options !== "object" || options === null) {
    throw new TypeError("options must be an object");
  }
  const template = readRegular(templatePath);
  let grammar = null;
  if (template) {
    try {
      // The name's own bytes, relative to the current folder, as tarv opens it.
      grammar = readRegular(Buffer.from(api.grammarFileNameBytes(templatePath, template)));
    } catch {
      // The template does not load: compiling it says why.
    }
  }
  return api.loadFiles({ template, grammar, templateName: templatePath, limits: options.limits });
}
