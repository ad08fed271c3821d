// SPDX-License-Identifier: MIT
// tarv/node: the package's calls, and a template read from a file with its grammar found as
// the tarv program finds it.
import { closeSync, constants, fstatSync, openSync, readFileSync } from "node:fs";
import { api } from "./node-engine.js";

export { TarvError, check, compile, formatDiagnostic, grammarFileName } from "./index-node.js";

// The system's words for its errors, as the library gives them (strerror); others take
// Node.js's own, capitalised.
const SYSTEM_REASONS = {
  ENOENT: "No such file or directory", EACCES: "Permission denied", EISDIR: "Is a directory",
  ENOTDIR: "Not a directory", ELOOP: "Too many levels of symbolic links",
  ENAMETOOLONG: "File name too long", EPERM: "Operation not permitted",
  EMFILE: "Too many open files", EIO: "Input/output error",
};

function systemReason(error) {
  if (SYSTEM_REASONS[error.code]) return SYSTEM_REASONS[error.code];
  const words = /^[A-Z0-9]+: ([^,]*)/.exec(error.message)?.[1] ?? String(error.message);
  return words.charAt(0).toUpperCase() + words.slice(1);
}

// The reasons of tagfile/CInput_File, for a file that is not a regular one under 2 GiB.
function kindReason(stat) {
  if (stat.isDirectory()) return SYSTEM_REASONS.EISDIR;
  if (stat.isCharacterDevice() || stat.isBlockDevice()) return "it is a device, not a regular file";
  if (stat.isFIFO()) return "it is a FIFO (a named pipe), not a regular file";
  if (!stat.isFile()) return "it is not a regular file";
  if (stat.size >= 2 ** 31) return "it holds 2 GiB or more, more than Tarv reads";
  return "";
}

// Reads a file as tarv does: {bytes}, or {unread: why not}. `path` is a string or the bytes
// of a name (a Buffer), opened relative to the current folder.
function readAsTarv(path) {
  if (path.length === 0) return { unread: "the name is empty" };
  if (path.includes(typeof path === "string" ? "\0" : 0)) {
    return { unread: "the name holds a zero byte" };
  }
  let fd;
  try {
    // O_NONBLOCK: a FIFO in the file's place opens at once instead of waiting for a writer.
    fd = openSync(path, constants.O_RDONLY | constants.O_NONBLOCK | constants.O_NOCTTY);
  } catch (error) {
    return { unread: systemReason(error) };
  }
  try {
    const stat = fstatSync(fd);
    const refused = kindReason(stat);
    if (refused) return { unread: refused };
    const bytes = readFileSync(fd);
    if (bytes.length !== stat.size) {
      return { unread: "it gave more bytes than the size it stated (it grew while read)" };
    }
    return { bytes };
  } catch (error) {
    return { unread: systemReason(error) };
  } finally {
    closeSync(fd);
  }
}

export function compileFile(templatePath, options = {}) {
  if (typeof templatePath !== "string") throw new TypeError("templatePath must be a string");
  if (typeof options !== "object" || options === null) {
    throw new TypeError("options must be an object");
  }
  const folder = process.cwd();
  const template = readAsTarv(templatePath);
  let grammar = { unread: "" };
  if (template.bytes) {
    try {
      // The name's own bytes, relative to the current folder, as tarv opens it.
      grammar = readAsTarv(Buffer.from(api.grammarFileNameBytes(templatePath, template.bytes)));
    } catch {
      // The template does not load: compiling it says why.
    }
  }
  return api.loadFiles({
    template: template.bytes ?? null, templateUnread: template.unread ?? "",
    grammar: grammar.bytes ?? null, grammarUnread: grammar.unread ?? "",
    templateName: templatePath, folder, limits: options.limits,
  });
}
