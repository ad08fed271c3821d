// SPDX-License-Identifier: MIT
// The README that ships in the package: its bot runs (without posting anything) and its
// example files compile.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";
import { check, compile } from "tarv";
import { grammar, template } from "./pairs.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const readme = readFileSync(join(here, "node_modules/tarv/README.md"), "utf8");

// The code blocks of one language, in order.
function blocks(language) {
  return [...readme.matchAll(new RegExp("```" + language + "\\n([\\s\\S]*?)```", "g"))]
    .map((m) => m[1]);
}

test("the bot writes the day's text when it has no address to post to", () => {
  const bot = blocks("js").find((code) => code.startsWith("// daily.mjs"));
  // Inside the folder where the package is installed, so that its import finds it.
  const dir = mkdtempSync(join(here, "bot-"));
  try {
    const tpl = template("Today: <greeting>.", "daily.grammar");
    const names = grammar({ name: ["Ann", "Bob", "Cy"], greeting: ["Hello <name>", "Hi <name>"] });
    writeFileSync(join(dir, "daily.mjs"), bot);
    writeFileSync(join(dir, "daily.tpl"), tpl);
    writeFileSync(join(dir, "daily.grammar"), names);
    const env = { ...process.env };
    delete env.TARV_BOT_URL;
    const dayOf = () => Math.floor((Date.now() - Date.UTC(2026, 11, 1)) / 86_400_000);
    const before = dayOf();
    const written = execFileSync(process.execPath, ["daily.mjs"], { cwd: dir, env }).toString();
    const days = [before, dayOf()];
    const generator = compile(tpl, names).generator(2026);
    assert.ok(days.map((day) => generator.textAt(day)).includes(written), written);
  } finally {
    rmSync(dir, { recursive: true });
  }
});

test("the Node.js example writes texts 0 and 41 of the letter", () => {
  const example = blocks("js").find((code) => code.includes('from "tarv/node"'));
  const dir = mkdtempSync(join(here, "example-"));
  try {
    writeFileSync(join(dir, "example.mjs"), example);
    const written = execFileSync(process.execPath, [join(dir, "example.mjs")],
      { cwd: process.env.TARV_EXAMPLES }).toString();
    const examples = process.env.TARV_EXAMPLES;
    const program = compile(readFileSync(join(examples, "letter.tpl")),
      readFileSync(join(examples, "letter.grammar")));
    const generator = program.generator(1234567);
    assert.equal(written, `${generator.textAt(0)}\n${generator.textAt(41)}\n`);
  } finally {
    rmSync(dir, { recursive: true });
  }
});

test("the README's template and grammar compile without a finding", () => {
  const [tpl, grammarText] = blocks("xml");
  assert.deepEqual(check(tpl, grammarText), []);
  assert.match(compile(tpl, grammarText).generator(1).next(), /^Dear (Maren|Tobias),\n/);
});
