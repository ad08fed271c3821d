// SPDX-License-Identifier: MIT
// How the editors colour a token: simple tokens, compound tokens taken apart, and runs that
// are neither.
//   node --test web/test/highlighting.test.mjs
import { test } from "node:test";
import assert from "node:assert/strict";
import { tokenPieces } from "../src/tarv-language.js";

// The pieces as [text, style], for reading.
function pieces(run) {
  let at = 0;
  return tokenPieces(run).map(([length, style]) => [run.slice(at, (at += length)), style]);
}

test("tokens, compound tokens and malformed runs", () => {
  const cases = [
    ["<noun>", [["<noun>", "variableName"]]],
    ["<named<hero><noun>>",
     [["<named", "keyword"], ["<hero>", "labelName"], ["<noun>", "variableName"], [">", "keyword"]]],
    ["<systematic<point><feature>>",
     [["<systematic", "keyword"], ["<point>", "labelName"], ["<feature>", "variableName"],
      [">", "keyword"]]],
    ["<bogus<a><b>>", [["<bogus", "invalid"], ["<a>", "labelName"], ["<b>", "variableName"],
                       [">", "invalid"]]],
    ["<named<a><named<b><c>>>",
     [["<named", "keyword"], ["<a>", "labelName"], ["<named", "keyword"], ["<b>", "labelName"],
      ["<c>", "variableName"], [">", "keyword"], [">", "keyword"]]],
    ["<a<b>>", [["<a<b>>", "invalid"]]],
  ];
  for (const [run, expected] of cases) assert.deepEqual(pieces(run), expected, run);
});
