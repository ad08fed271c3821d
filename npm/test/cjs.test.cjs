// SPDX-License-Identifier: MIT
// From CommonJS the package is an ES module with a top-level await: it comes through import().
const assert = require("node:assert/strict");
const { test } = require("node:test");

test("CommonJS reaches both entries through import()", async () => {
  const tarv = await import("tarv");
  const node = await import("tarv/node");
  const { template, NAMES } = await import("./pairs.mjs");
  const text = tarv.compile(template("<greeting>"), NAMES).generator(9).textAt(4);
  assert.equal(node.compile(template("<greeting>"), NAMES).generator(9).textAt(4), text);
  assert.equal(node.compile, tarv.compile);
  assert.equal(typeof node.compileFile, "function");
  assert.throws(() => tarv.compile("", ""), tarv.TarvError);
});
