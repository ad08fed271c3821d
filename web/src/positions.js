// SPDX-License-Identifier: MIT
// The library counts lines from 1 and columns in bytes of UTF-8, from 1; the editor counts
// UTF-16 code units from the start of the document. These turn one into the other.

function utf8Length(codePoint) {
  return codePoint < 0x80 ? 1 : codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
}

// The editor position of the character that holds byte `column` of line `line`: the line's
// end when the column lies past it, the document's start for an unknown place (line 0).
export function bytePosition(doc, line, column) {
  if (line < 1) return 0;
  if (line > doc.lines) return doc.length;
  const { from, text } = doc.line(line);
  let bytes = 0;
  let i = 0;
  while (i < text.length) {
    const codePoint = text.codePointAt(i);
    const size = utf8Length(codePoint);
    if (bytes + size > column - 1) break;
    bytes += size;
    i += codePoint > 0xffff ? 2 : 1;
  }
  return from + i;
}

// The editor range [from, to) of a finding whose end is the last byte of its range. A finding
// about the whole file (line 0) marks the first line.
export function diagnosticRange(doc, diagnostic) {
  if (diagnostic.line < 1) return { from: 0, to: doc.line(1).to };
  const from = bytePosition(doc, diagnostic.line, Math.max(diagnostic.column, 1));
  const endLine = diagnostic.endLine >= diagnostic.line ? diagnostic.endLine : diagnostic.line;
  const endColumn =
    diagnostic.endLine >= diagnostic.line && diagnostic.endColumn > 0
      ? diagnostic.endColumn
      : diagnostic.column;
  let to = bytePosition(doc, endLine, endColumn);
  if (to < doc.length) {
    const codePoint = doc.sliceString(to, to + 2).codePointAt(0);
    to += codePoint > 0xffff ? 2 : 1;
  }
  return { from, to: Math.max(from, to) };
}

// The library's place (line, byte column) of the editor position `pos`: bytePosition's
// inverse where `pos` stands between characters.
export function bytePlace(doc, pos) {
  const line = doc.lineAt(pos);
  let column = 1;
  const before = line.text.slice(0, pos - line.from);
  for (const character of before) column += utf8Length(character.codePointAt(0));
  return { line: line.number, column };
}

// The editor range of the `length` bytes that begin at byte `column` of line `line`: a body
// token of a trace, which may run over line ends (each "\n" is one byte).
export function byteRange(doc, line, column, length) {
  const from = bytePosition(doc, line, column);
  // A UTF-16 unit is at least one byte, so `length` units hold the range.
  const text = doc.sliceString(from, Math.min(doc.length, from + length));
  let bytes = 0;
  let i = 0;
  while (i < text.length && bytes < length) {
    const codePoint = text.codePointAt(i);
    bytes += utf8Length(codePoint);
    i += codePoint > 0xffff ? 2 : 1;
  }
  return { from, to: from + i };
}
