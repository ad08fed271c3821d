// SPDX-License-Identifier: MIT
// The byte columns of the library's findings, turned into the editor's positions.
//   node --test web/test/positions.test.mjs
import { test } from "node:test";
import assert from "node:assert/strict";
import { Text } from "@codemirror/state";
import { bytePlace, bytePosition, byteRange, diagnosticRange } from "../src/positions.js";

const doc = Text.of(["<body>", "Ça 😀 ☀ <x> end", "plain <y>"]);
const lineFrom = (n) => doc.line(n).from;

test("byte columns past one-, two-, three- and four-byte characters", () => {
  // "Ça 😀 ☀ " is 2+1+1+4+1+3+1 = 13 bytes but 8 UTF-16 units: "<x>" starts at byte 14. A
  // column inside a character gives that character.
  const cases = [
    [2, 1, 0], [2, 2, 0], [2, 3, 1], [2, 4, 2], [2, 5, 3], [2, 8, 3], [2, 9, 5], [2, 10, 6],
    [2, 14, 8], [3, 7, 6], [2, 99, doc.line(2).length],
  ];
  for (const [line, column, offset] of cases) {
    assert.equal(bytePosition(doc, line, column), lineFrom(line) + offset, `${line}:${column}`);
  }
});

test("an editor position becomes the place bytePosition turns back into it", () => {
  const cases = [[0, 1, 1], [lineFrom(2) + 3, 2, 5], [lineFrom(2) + 5, 2, 9], [lineFrom(2) + 8, 2, 14],
                 [doc.line(2).to, 2, 21]];
  for (const [pos, line, column] of cases) {
    assert.deepEqual(bytePlace(doc, pos), { line, column }, `at ${pos}`);
    assert.equal(bytePosition(doc, line, column), pos);
  }
});

test("ranges cover their last byte, whole-file findings mark the first line", () => {
  const range = (d) => {
    const { from, to } = diagnosticRange(doc, d);
    return doc.sliceString(from, to);
  };
  const cases = [
    [{ line: 2, column: 14, endLine: 2, endColumn: 16 }, "<x>"],
    [{ line: 2, column: 5, endLine: 2, endColumn: 8 }, "😀"],
    [{ line: 2, column: 10, endLine: 2, endColumn: 10 }, "☀"],
    [{ line: 3, column: 7, endLine: 0, endColumn: 0 }, "<"],
    [{ line: 2, column: 14, endLine: 3, endColumn: 9 }, "<x> end\nplain <y>"],
    [{ line: 0, column: 0, endLine: 0, endColumn: 0 }, "<body>"],
  ];
  for (const [diagnostic, text] of cases) assert.equal(range(diagnostic), text);
});

test("a run of bytes from a place covers whole characters, over line ends too", () => {
  const cases = [
    [2, 14, 3, "<x>"], [2, 5, 4, "😀"], [2, 1, 2, "Ç"], [2, 14, 17, "<x> end\nplain <y>"],
    [3, 7, 99, "<y>"], [1, 1, 0, ""],
  ];
  for (const [line, column, length, text] of cases) {
    const { from, to } = byteRange(doc, line, column, length);
    assert.equal(doc.sliceString(from, to), text, `${line}:${column}+${length}`);
  }
});
