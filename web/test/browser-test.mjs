// SPDX-License-Identifier: MIT
// The playground in a real browser: Debian's headless chromium, driven by puppeteer-core.
//   node web/test/browser-test.mjs   (after make web; make web-test runs both)
// The page's texts are held to the bytes tarv-gen writes natively; screenshots go to
// build/web-test/: playground.png, and one at each of the three sizes the page must work at.
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { delimiter, join, resolve } from "node:path";
import puppeteer from "puppeteer-core";
import { serve } from "../scripts/serve.mjs";

const root = resolve(new URL("../..", import.meta.url).pathname);
const examplesDir = join(root, "examples");
const tarvGen = join(root, "build/web-native/gen/tarv-gen");
const outDir = join(root, "build/web-test");
const SEEDS = [0, 1234567, 4294967295];
// A phone, a tablet upright and a laptop.
const SIZES = [[390, 844], [768, 1024], [1400, 860]];
const TEXTS = 10;

// ---- a small runner: every check runs, each says its result --------------------------------

const results = [];
async function check(name, body) {
  const started = Date.now();
  try {
    await body();
    results.push(true);
    console.log(`ok    ${name} (${Date.now() - started} ms)`);
  } catch (error) {
    results.push(false);
    console.log(`FAIL  ${name}\n      ${String(error.stack || error).replace(/\n/g, "\n      ")}`);
  }
}

function expect(condition, message) {
  if (!condition) throw new Error(message);
}

function expectEqual(actual, expected, what) {
  const a = JSON.stringify(actual);
  const e = JSON.stringify(expected);
  if (a !== e) throw new Error(`${what}:\n  got      ${a}\n  expected ${e}`);
}

// ---- the native side ----------------------------------------------------------------------

// Texts 0 .. count-1 of seed in base64, each as `tarv-gen --seed=S --first=i --count=1`
// writes it in examples/, with no separator after it.
function nativeTexts(template, seed, count) {
  return Array.from({ length: count }, (_, i) => execFileSync(tarvGen,
    [`--seed=${seed}`, `--first=${i}`, "--count=1", "--separator=", template],
    { cwd: examplesDir, maxBuffer: 64 << 20 }).toString("base64"));
}

function nativeTextsIn(dir, template, seed, count) {
  return Array.from({ length: count }, (_, i) => execFileSync(tarvGen,
    [`--seed=${seed}`, `--first=${i}`, "--count=1", "--separator=", template],
    { cwd: dir, maxBuffer: 64 << 20 }).toString("base64"));
}

// ---- the browser --------------------------------------------------------------------------

function findChromium() {
  if (process.env.TARV_CHROMIUM) return process.env.TARV_CHROMIUM;
  for (const name of ["chromium-headless-shell", "chromium", "chromium-browser"]) {
    for (const dir of (process.env.PATH || "").split(delimiter)) {
      try {
        execFileSync("test", ["-x", join(dir, name)]);
        return join(dir, name);
      } catch {
        // not in this folder
      }
    }
  }
  throw new Error("no chromium found on PATH: install chromium-headless-shell " +
    "(bash scripts/install-deps web) or set TARV_CHROMIUM");
}

const profile = mkdtempSync(join(tmpdir(), "tarv-web-test-"));
const browser = await puppeteer.launch({
  executablePath: findChromium(),
  headless: true,
  userDataDir: profile,
  args: [
    "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync",
    // Chromium refuses to start as root with its sandbox on; only CI and containers run so.
    ...(process.getuid?.() === 0 ? ["--no-sandbox"] : []),
  ],
});
const server = await serve(join(root, "build/web"));
const origin = `http://127.0.0.1:${server.address().port}`;

// A page with its console errors and uncaught exceptions collected.
async function openPage(address = `${origin}/`) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1400, height: 860 });
  page.problems = [];
  page.elsewhere = [];
  // The lint marks are inline data: and downloads blob: addresses, both made in the page.
  page.on("request", (r) => !/^(blob|data):/.test(r.url()) && !r.url().startsWith(`${origin}/`) &&
    page.elsewhere.push(r.url()));
  page.on("console", (m) => m.type() === "error" && page.problems.push(m.text()));
  page.on("pageerror", (e) => page.problems.push(String(e)));
  await page.goto(address, { waitUntil: "load" });
  await page.waitForFunction(() => window.tarvPlayground && window.tarvPlayground.rendered > 0,
                             { timeout: 10000 });
  return page;
}

const status = (page) => page.$eval("#status", (e) => e.textContent);
const pane = (page) => page.$$eval("#texts pre", (all) => all.map((e) => e.textContent));

// Waits for the page to show a result newer than the one it showed when `before` was taken.
async function nextRender(page, before) {
  await page.waitForFunction((n) => window.tarvPlayground.rendered > n &&
    !document.querySelector("#texts").classList.contains("updating"), { timeout: 10000 }, before);
}

// The last good texts, kept dimmed under the stale note while the files fail.
async function expectStaleTexts(page, expected) {
  const kept = await page.evaluate(() => ({
    stale: document.querySelector("#texts").classList.contains("stale"),
    note: document.querySelector("#stale-note").hidden ? "" :
      document.querySelector("#stale-note").textContent,
  }));
  expect(kept.stale && kept.note.startsWith("Stale: "), `kept: ${JSON.stringify(kept)}`);
  expectEqual(await pane(page), expected, "the stale texts");
}

// Whether a tap at the middle of what `selector` names lands on it, once scrolled to: a
// control laid under another pane cannot be tapped however it looks.
async function reachable(page, selector) {
  return page.$eval(selector, (element) => {
    element.scrollIntoView({ block: "center", inline: "center" });
    const box = element.getBoundingClientRect();
    const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
    return box.width > 0 && box.height > 0 && hit !== null &&
      (element.contains(hit) || hit.contains(element) && hit.closest("label") === hit);
  });
}

const rendered = (page) => page.evaluate(() => window.tarvPlayground.rendered);

// Replaces an editor's text as a user's paste would.
async function typeInto(page, which, text) {
  const before = await rendered(page);
  await page.click(`#${which}-editor .cm-content`);
  await page.keyboard.down("Control");
  await page.keyboard.press("a");
  await page.keyboard.up("Control");
  await page.keyboard.press("Backspace");
  await page.keyboard.sendCharacter(text);
  await nextRender(page, before);
}

// Puts the cursor of editor `which` just past the first `after`.
const placeCursor = (page, which, after) => page.evaluate((w, a) => {
  const view = window.tarvPlayground.editors[w];
  view.focus();
  view.dispatch({ selection: { anchor: view.state.doc.toString().indexOf(a) + a.length } });
}, which, after);

// The line and text of editor `which`'s selection.
const selectionIn = (page, which) => page.evaluate((w) => {
  const { state } = window.tarvPlayground.editors[w];
  const { from, to } = state.selection.main;
  return [state.doc.lineAt(from).number, state.doc.sliceString(from, to)];
}, which);

async function setField(page, selector, value) {
  const before = await rendered(page);
  await page.click(selector, { clickCount: 3 });
  await page.keyboard.type(value);
  await nextRender(page, before);
}

const examples = readdirSync(examplesDir).filter((f) => f.endsWith(".tpl")).sort();
const grammarOf = (tpl) =>
  /<grammar_file>([\s\S]*?)<\/grammar_file>/.exec(readFileSync(join(examplesDir, tpl), "utf8"))[1];

try {
  let page;
  // The time to the first text is printed, not judged: a loaded machine would make it flaky.
  await check("the page loads from its own host alone, shows its first text, with no console " +
    "error", async () => {
      const started = Date.now();
      page = await openPage();
      const ms = Date.now() - started;
      expect(page.problems.length === 0, `console errors: ${page.problems.join(" | ")}`);
      expectEqual(page.elsewhere, [], "requests to other hosts");
      expect((await pane(page)).length > 0, "no text shown");
      const navigationToText = await page.evaluate(() => window.tarvPlayground.firstTextMs);
      console.log(`      first text ${navigationToText.toFixed(0)} ms after navigation ` +
        `(${ms} ms to load in all)`);
    });

  for (const [width, height] of SIZES) {
    await check(`at ${width}×${height} every control can be reached and New seed tapped`,
      async () => {
        await page.setViewport({ width, height });
        const controls = ["#seed", "#new-seed", "#count", "#example", "#download-text",
          "#copy-link", "#template-editor .cm-content", "#grammar-editor .cm-content", "#texts"];
        const missed = [];
        for (const selector of controls) {
          if (!(await reachable(page, selector))) missed.push(selector);
        }
        expectEqual(missed, [], "controls that a tap at their middle does not reach");
        const seed = await page.$eval("#seed", (e) => e.value);
        const before = await rendered(page);
        await page.tap("#new-seed");
        await nextRender(page, before);
        expect((await page.$eval("#seed", (e) => e.value)) !== seed, "New seed kept the seed");
        expect((await pane(page)).length > 0, "no text after New seed");
        mkdirSync(outDir, { recursive: true });
        await page.evaluate(() => window.scrollTo(0, 0));
        await page.screenshot({ path: join(outDir, `playground-${width}x${height}.png`),
                                fullPage: true });
      });
  }
  await page.setViewport({ width: 1400, height: 860 });

  await check("Ctrl+F opens search and replace in each editor", async () => {
    for (const which of ["template", "grammar"]) {
      await page.click(`#${which}-editor .cm-content`);
      await page.keyboard.down("Control");
      await page.keyboard.press("f");
      await page.keyboard.up("Control");
      const panel = await page.waitForSelector(`#${which}-editor .cm-search`, { timeout: 3000 });
      const fields = await panel.$$eval("input", (all) => all.map((e) => e.name).filter(Boolean));
      expect(fields.includes("search") && fields.includes("replace"), `fields ${fields}`);
      await page.keyboard.press("Escape");
    }
  });

  await check("Download text is disabled while there is no text", async () => {
    const context = await browser.createBrowserContext();
    const other = await context.newPage();
    await other.evaluateOnNewDocument(() => localStorage.setItem("tarv-playground",
      JSON.stringify({ template: "<template>broken</template>", grammar: "", seed: 1, count: 1 })));
    await other.goto(`${origin}/`, { waitUntil: "load" });
    await other.waitForFunction(() => window.tarvPlayground && window.tarvPlayground.rendered > 0);
    expectEqual(await pane(other), [], "texts of files that never passed");
    expect(await other.$eval("#download-text", (e) => e.disabled), "Download text is enabled");
    await context.close();
    expect(!(await page.$eval("#download-text", (e) => e.disabled)), "disabled with texts shown");
  });

  await check("the example picker offers every bundled example", async () => {
    const offered = await page.$$eval("#example option", (all) => all.map((o) => o.value));
    for (const name of examples) expect(offered.includes(name), `${name} not offered`);
  });

  for (const tpl of examples) {
    await check(`${tpl}: texts 0-${TEXTS - 1} of seeds ${SEEDS.join(", ")} equal the native bytes`,
      async () => {
        const template = readFileSync(join(examplesDir, tpl), "utf8");
        const grammar = readFileSync(join(examplesDir, grammarOf(tpl)), "utf8");
        for (const seed of SEEDS) {
          const answer = await page.evaluate((request) => window.tarvPlayground.generate(request),
            { name: tpl, template, grammar, seed, count: TEXTS });
          expectEqual(answer.failure ?? null, null, `${tpl} seed ${seed} failure`);
          expectEqual(answer.texts, nativeTexts(tpl, seed, TEXTS), `${tpl} seed ${seed} texts`);
        }
      });
  }

  await check("an example picked, a seed and a count typed: the pane shows the native texts",
    async () => {
      const before = await rendered(page);
      await page.select("#example", "blurb.tpl");
      await nextRender(page, before);
      await setField(page, "#count", "4");
      await setField(page, "#seed", "1234567");
      const expected = nativeTexts("blurb.tpl", 1234567, 4)
        .map((b) => Buffer.from(b, "base64").toString("utf8"));
      expectEqual(await pane(page), expected, "texts shown");
      expect((await status(page)).includes("seed 1234567"), await status(page));
    });

  await check("new seed draws another seed and regenerates", async () => {
    const seedBefore = await page.$eval("#seed", (e) => e.value);
    const before = await rendered(page);
    await page.click("#new-seed");
    await nextRender(page, before);
    const seed = await page.$eval("#seed", (e) => e.value);
    expect(seed !== seedBefore && /^\d+$/.test(seed), `seed ${seedBefore} became ${seed}`);
    const expected = nativeTexts("blurb.tpl", Number(seed), 4)
      .map((b) => Buffer.from(b, "base64").toString("utf8"));
    expectEqual(await pane(page), expected, "texts shown");
  });

  const small = (body) => `<template>\n<head>\n<tarv_version>1</tarv_version>\n` +
    `<grammar_file>small.grammar</grammar_file>\n</head>\n<body>${body}</body>\n</template>\n`;
  const smallGrammar = (items) => `<grammar>\n<head>\n<tarv_version>1</tarv_version>\n</head>\n` +
    `<body>\n<tokenlist>\n<item><colour></item>\n</tokenlist>\n<expansionlist>\n<colour>\n` +
    `${items}</colour>\n</expansionlist>\n</body>\n</grammar>\n`;

  await check("an edit regenerates with the same seed", async () => {
    await typeInto(page, "grammar", smallGrammar("<item>teal</item>\n"));
    await typeInto(page, "template", small("The sea is <colour>."));
    expectEqual((await pane(page))[0], "The sea is teal.", "first text");
    await typeInto(page, "template", small("The sky is <colour>, ☀ over the sea."));
    expectEqual((await pane(page))[0], "The sky is teal, ☀ over the sea.", "text after the edit");
  });

  // Line 7 holds two-, three- and four-byte characters before the unknown token, so its byte
  // column lies well past its column in the editor.
  const mistake = "Ça va? ☀ 😀 <colour>\nÜber 😀 ☀ <nosuchtoken> here";

  await check("a mistake after non-ASCII text is marked on its token, with its message on " +
    "hover and in the list", async () => {
    const kept = await pane(page);
    await typeInto(page, "template", small(mistake));
    const marks = await page.evaluate(() => window.tarvPlayground.marks("template"));
    expect(marks.some((m) => m.severity === "error"), `no error mark: ${JSON.stringify(marks)}`);
    const answer = await page.evaluate(() => window.tarvPlayground.lastAnswer);
    const found = answer.diagnostics.filter((d) => d.editor === "template");
    expect(marks.some((m) => m.line === 7 && m.text === "<nosuchtoken>"),
           `no mark on <nosuchtoken> in line 7: ${JSON.stringify(marks)}`);
    expect(/fail/.test(await status(page)), await status(page));
    await expectStaleTexts(page, kept);
    expect(!(await page.$eval("#download-text", (e) => e.disabled)), "no download of stale texts");
    const listed = await page.$$eval("#problems li", (all) => all.map((e) => e.textContent));
    expect(found.every((d) => listed.some((t) => t.includes(d.message))),
           `problems: ${JSON.stringify(listed)}`);
    await page.hover("#template-editor .cm-lintRange-error");
    const tip = await page.waitForSelector(".cm-tooltip-lint", { timeout: 3000 });
    const said = await tip.evaluate((e) => e.textContent);
    expect(found.some((d) => said.includes(d.message)), `hover says ${JSON.stringify(said)}`);
  });

  await check("a finding's byte columns become the editor's columns after non-ASCII text",
    async () => {
      // "Über 😀 ☀ " is 15 bytes of UTF-8 but 10 UTF-16 units: the token starts at byte 16.
      const token = "<nosuchtoken>";
      const marks = await page.evaluate((length) => {
        window.tarvPlayground.showDiagnostics([{ editor: "template", severity: "error",
          line: 7, column: 16, endLine: 7, endColumn: 15 + length, subject: "<nosuchtoken>",
          check: "unknown-token", message: "no such token" }]);
        return window.tarvPlayground.marks("template");
      }, Buffer.byteLength(token));
      expectEqual(marks.map((m) => [m.line, m.text]), [[7, token]], "marks");
    });

  await check("a file that is not UTF-8 is refused with a message", async () => {
    const dir = mkdtempSync(join(tmpdir(), "tarv-web-file-"));
    const file = join(dir, "latin1.tpl");
    writeFileSync(file, Buffer.from([...Buffer.from(small("Caf")), 0xe9, 0x0a]));
    const before = await page.evaluate(() => window.tarvPlayground.editors.template.state.doc
      .toString());
    const input = await page.$("#open-template");
    await input.uploadFile(file);
    await page.waitForFunction(() => !document.querySelector("#notice").hidden, { timeout: 3000 });
    const notice = await page.$eval("#notice", (e) => e.textContent);
    expect(notice.includes("not UTF-8"), notice);
    const after = await page.evaluate(() => window.tarvPlayground.editors.template.state.doc
      .toString());
    expectEqual(after, before, "template editor after the refused file");
    rmSync(dir, { recursive: true });
  });

  await check("a text of a megabyte is shown cut short, with a note", async () => {
    // Each level holds ten of the next: seven levels make a text of 10^6 bytes.
    const levels = ["a", "b", "c", "d", "e", "f", "g"];
    const sections = levels.map((name, i) => `<${name}>\n<item>` +
      (i + 1 < levels.length ? `<${levels[i + 1]}>`.repeat(10) : "x") + `</item>\n</${name}>\n`);
    const grammar = "<grammar>\n<head>\n<tarv_version>1</tarv_version>\n</head>\n<body>\n" +
      `<tokenlist>\n${levels.map((n) => `<item><${n}></item>`).join("")}\n</tokenlist>\n` +
      `<expansionlist>\n${sections.join("")}</expansionlist>\n</body>\n</grammar>\n`;
    await typeInto(page, "template", small("<a>"));
    await typeInto(page, "grammar", grammar);
    const shown = await pane(page);
    expect(shown.length > 0 && shown.every((t) => t === "x".repeat(100000)),
           `texts of ${shown.map((t) => t.length)} characters`);
    const notes = await page.$$eval(".text-cut", (all) => all.map((e) => e.textContent));
    expectEqual(notes.length, shown.length, "notes");
    expect(notes[0].includes("1,000,000 bytes"), notes[0]);
    // The engine kept only what the pane shows; the download makes every byte again.
    const kept = await page.evaluate(() => {
      const answer = window.tarvPlayground.lastAnswer;
      return { texts: answer.texts.map((t) => t.length), lengths: answer.lengths };
    });
    expect(kept.texts.every((n) => n === 100000) && kept.lengths.every((n) => n === 1000000),
           `kept ${JSON.stringify(kept)}`);
    const dir = mkdtempSync(join(tmpdir(), "tarv-web-downloads-"));
    const session = await page.createCDPSession();
    await session.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: dir });
    await page.click("#download-text");
    let file;
    for (let i = 0; i < 200 && !file; i++) {
      file = readdirSync(dir).find((name) => name.endsWith(".txt"));
      if (!file) await new Promise((done) => setTimeout(done, 50));
    }
    expect(file, "no download arrived");
    expect(readFileSync(join(dir, file), "utf8") === `${"x".repeat(1000000)}\n`.repeat(shown.length),
           "the download holds every byte of each text");
    await session.detach();
    rmSync(dir, { recursive: true });
  });

  await check("a grammar that can never finish is marked in the grammar editor", async () => {
    await typeInto(page, "template", small("<colour>"));
    await typeInto(page, "grammar", smallGrammar("<item><colour> and <colour></item>\n"));
    expect(/^The files fail: /.test(await status(page)), await status(page));
    expect((await page.$eval("#stale-note", (e) => e.hidden)) === false, "no stale note");
    const marks = await page.evaluate(() => window.tarvPlayground.marks("grammar"));
    expect(marks.some((m) => m.severity === "error" && m.line > 1),
           `grammar marks: ${JSON.stringify(marks)}`);
  });

  await check("a grammar that grows without end stops at a limit while the page answers",
    async () => {
      // Nine items in ten quadruple the text: almost every draw grows until a limit stops it.
      const growing = "<item><colour><colour><colour><colour></item>\n".repeat(9) +
        "<item>teal</item>\n";
      await typeInto(page, "grammar", smallGrammar(growing));
      await setField(page, "#seed", "612000159");  // a seed whose text 0 grows without end
      const said = await status(page);
      console.log(`      ${said}`);
      expect(/the generation limits|the page's time budget/.test(said), `status: ${said}`);
      // The page answers while and after the engine works.
      expectEqual(await page.evaluate(() => 6 * 7), 42, "the page's answer");
      await typeInto(page, "grammar", smallGrammar("<item>amber</item>\n"));
      expectEqual((await pane(page))[0], "amber", "text once the grammar ends");
    });

  await check("a run past the time budget restarts the engine and says so", async () => {
    await typeInto(page, "grammar", smallGrammar("<item>amber</item>\n"));
    const kept = await pane(page);
    await page.evaluate(() => { window.tarvPlayground.budgetMs = 0; });
    await typeInto(page, "template", small("<colour>, <colour>"));
    const said = await status(page);
    expect(said.includes("The page's time budget") && said.includes("restarted"),
           `status: ${said}`);
    await expectStaleTexts(page, kept);
    await page.evaluate(() => { window.tarvPlayground.budgetMs = 5000; });
    await typeInto(page, "template", small("<colour>!"));
    expectEqual((await pane(page))[0], "amber!", "text after the restart");
  });

  // A run whose answer a newer request makes useless is ended; one still reading the files
  // the newer request has too is left to finish, since the engine keeps that reading.
  const newerRuns = [
    { why: "other files", grammar: smallGrammar("<item>teal</item>\n"), ended: 1 },
    { why: "the same files, still being read", grammar: smallGrammar("<item>amber</item>\n"),
      ended: 0 },
  ];
  for (const { why, grammar, ended } of newerRuns) {
    await check(`a run that a newer request makes useless is ended, and the newer one ` +
      `answers: ${why}`, async () => {
      const answers = await page.evaluate(async (tpl, older, newer) => {
        const playground = window.tarvPlayground;
        const before = playground.abandoned;
        playground.abandonAfterMs = 0;
        const first = playground.generate({ template: tpl, grammar: older, seed: 1, count: 100 });
        const second = playground.generate({ template: tpl, grammar: newer, seed: 2, count: 1 });
        const result = [await first, await second, playground.abandoned - before];
        playground.abandonAfterMs = 250;
        return result;
      }, small("<colour>"), grammar, smallGrammar("<item>amber</item>\n"));
      if (ended > 0) {
        expectEqual(answers[0], { superseded: true }, "the older run");
      } else {
        expectEqual(answers[0].texts?.length, 100, "the older run's texts");
      }
      expectEqual(answers[1].texts, [Buffer.from("amber").toString("base64")], "the newer run");
      expectEqual(answers[2], ended, "runs ended");
    });
  }

  await check("a permalink opened in a new page shows the same files, seed and text", async () => {
    const before = await rendered(page);
    await page.select("#example", "story.tpl");
    await nextRender(page, before);
    await setField(page, "#seed", "4294967295");
    await page.waitForFunction(() => location.hash.length > 3);
    const link = await page.evaluate(() => location.href);
    const state = (p) => p.evaluate(() => ({
      template: window.tarvPlayground.editors.template.state.doc.toString(),
      grammar: window.tarvPlayground.editors.grammar.state.doc.toString(),
      seed: document.querySelector("#seed").value,
      texts: [...document.querySelectorAll("#texts pre")].map((e) => e.textContent),
    }));
    const expected = await state(page);
    // A fresh browser context: no local storage to fall back on.
    const context = await browser.createBrowserContext();
    const other = await context.newPage();
    await other.goto(link, { waitUntil: "load" });
    await other.waitForFunction(() => window.tarvPlayground && window.tarvPlayground.rendered > 0);
    expectEqual(await state(other), expected, "state in the new page");
    await context.close();
  });

  await check("a reload keeps the last state from local storage", async () => {
    const other = await openPage(`${origin}/`);
    const seed = await other.$eval("#seed", (e) => e.value);
    expectEqual(seed, "4294967295", "seed after reload");
    await other.close();
  });

  await check("the downloads hold the two files and the texts", async () => {
    const dir = mkdtempSync(join(tmpdir(), "tarv-web-downloads-"));
    const session = await page.createCDPSession();
    await session.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: dir });
    const arrived = async (name) => {
      for (let i = 0; i < 100 && !readdirSync(dir).includes(name); i++) {
        await new Promise((done) => setTimeout(done, 50));
      }
      return readFileSync(join(dir, name), "utf8");
    };
    const editorText = (which) => page.evaluate((w) =>
      window.tarvPlayground.editors[w].state.doc.toString(), which);
    await page.click("#download-template");
    expectEqual(await arrived("story.tpl"), await editorText("template"), "story.tpl");
    await page.click("#download-grammar");
    expectEqual(await arrived("story.grammar"), await editorText("grammar"), "story.grammar");
    await page.click("#download-text");
    // The bytes tarv-gen writes by default: one text per line, none double-spaced.
    const texts = execFileSync(tarvGen, ["--seed=4294967295", "--count=4", "story.tpl"],
      { cwd: examplesDir }).toString("utf8");
    expect(!texts.includes("\n\n\n"), "story.tpl's texts end in a line end of their own");
    expectEqual(await arrived("story-seed-4294967295.txt"), texts, "the texts");
    await session.detach();
    rmSync(dir, { recursive: true });
  });

  // A click, and the pointer resting, on a part of a text: the part's chain, its item
  // selected in the grammar and its body token marked in the template, all as tarv-gen
  // --trace gives them. The click takes a byte inside the first token nested in another (a
  // chain of two links or more), the hover the last body token, away from the part clicked.
  const traceWays = [
    { way: "a click on a text", act: (p, x, y) => p.mouse.click(x, y),
      pick: (trace) => trace.find((r) => r.depth > 0 && r.end > r.begin) },
    { way: "the pointer resting on a text", act: (p, x, y) => p.mouse.move(x, y),
      pick: (trace) => trace.filter((r) => r.depth === 0 && r.end > r.begin).pop() },
  ];
  for (const { way, act, pick } of traceWays) {
    await check(`${way} shows the chain of tokens and items that made the part, as tarv-gen ` +
      "--trace gives it, selects the item in the grammar and marks the body token in the " +
      "template", async () => {
      if (way === traceWays[0].way) {
        const before = await rendered(page);
        await page.select("#example", "blurb.tpl");
        await nextRender(page, before);
        await setField(page, "#seed", "7");
      }
      const native = JSON.parse(execFileSync(tarvGen, ["--seed=7", "--jsonl", "--trace",
        "blurb.tpl"], { cwd: examplesDir }).toString());
      const part = pick(native.trace);
      const at = part.begin + Math.floor((part.end - part.begin) / 2);
      const chain = native.trace.filter((r) => r.begin <= at && at < r.end);
      const units = Buffer.from(native.text).subarray(0, at).toString("utf8").length;
      const point = await page.$eval("#texts pre", (pre, offset) => {
        const range = new Range();
        range.setStart(pre.firstChild, offset);
        range.setEnd(pre.firstChild, offset + 1);
        const box = range.getBoundingClientRect();
        return { x: box.left + box.width / 2, y: box.top + box.height / 2 };
      }, units);
      await act(page, point.x, point.y);
      const expected = chain.map((r) =>
        `${r.token} item ${r.item}, line ${r.line}${r.named ? `, named ${r.named}` : ""}`);
      await page.waitForFunction((want) => JSON.stringify([...document.querySelectorAll(
        "#trace-chain .trace-step")].map((e) => e.textContent.trim())) === want,
      { timeout: 3000 }, JSON.stringify(expected)).catch(() => {});
      const steps = await page.$$eval("#trace-chain .trace-step", (all) =>
        all.map((e) => e.textContent.trim()));
      expectEqual(steps, expected, "the chain shown");
      const [line, text] = await selectionIn(page, "grammar");
      expectEqual(line, chain[chain.length - 1].line, "the selected item's line");
      expect(/^<item>[\s\S]*<\/item>$/.test(text), `selected ${text}`);
      const body = chain[0];
      const marked = await page.evaluate(() => {
        const view = window.tarvPlayground.editors.template;
        // A mark may come in pieces, split by the highlighting's spans.
        const pieces = [...view.dom.querySelectorAll(".cm-trace-token")];
        if (pieces.length === 0) return null;
        const from = view.posAtDOM(pieces[0], 0);
        return { line: view.state.doc.lineAt(from).number,
                 text: pieces.map((e) => e.textContent).join("") };
      });
      const tplLine = readFileSync(join(examplesDir, "blurb.tpl")).toString("latin1")
        .split("\n")[body.template_line - 1];
      const token = tplLine.slice(body.template_column - 1).match(/^<[^<>]*(<[^<>]*>)*[^<>]*>/)[0];
      expectEqual(marked, { line: body.template_line, text: token }, "the body token marked");
      if (way === traceWays[0].way) {
        mkdirSync(outDir, { recursive: true });
        await page.screenshot({ path: join(outDir, "playground-trace.png") });
      } else {
        await page.mouse.move(0, 0);
      }
    });
  }

  await check("a text's expansion tree is folded, unfolds a level at a time as tarv-gen --trace " +
    "nests it, and each node selects its item", async () => {
    const native = JSON.parse(execFileSync(tarvGen, ["--seed=7", "--jsonl", "--trace", "blurb.tpl"],
      { cwd: examplesDir }).toString()).trace;
    const named = (r) => r.repeats !== undefined ? `${r.token}: the text of ${native[r.repeats].token} again`
      : `${r.token} item ${r.item}, line ${r.line}${r.named ? `, named ${r.named}` : ""}` +
        `${r.systematic !== undefined ? `, systematic ${r.systematic}` : ""}`;
    const tree = "#texts .expansion-tree";
    expect(await page.$eval(tree, (e) => !e.open && e.querySelector("ul") === null),
           "the tree is not folded");
    await page.click(`${tree} > summary`);
    // A details element tells of its unfolding in a task of its own.
    await page.waitForSelector(`${tree} > ul`, { timeout: 3000 });
    const top = await page.$$eval(`${tree} > ul > li`, (all) =>
      all.map((li) => li.querySelector(".trace-step").textContent));
    expectEqual(top, native.filter((r) => r.depth === 0).map(named), "the body's nodes");
    // The first node with nodes inside, unfolded by its marker.
    const parent = native.findIndex((r, i) => r.depth === 0 && native[i + 1]?.depth === 1);
    const position = native.filter((r, i) => r.depth === 0 && i < parent).length;
    const fold = `${tree} > ul > li:nth-child(${position + 1}) > details`;
    const marker = await page.$eval(`${fold} > summary`, (e) => {
      const box = e.getBoundingClientRect();
      return { x: box.left + 4, y: box.top + box.height / 2 };
    });
    await page.mouse.click(marker.x, marker.y);
    await page.waitForSelector(`${fold} > ul`, { timeout: 3000 });
    const inner = await page.$$eval(`${fold} > ul > li .trace-step`, (all) =>
      all.map((e) => e.textContent));
    const children = [];
    for (let j = parent + 1; j < native.length && native[j].depth > 0; j++) {
      if (native[j].depth === 1) children.push(native[j]);
    }
    expectEqual(inner.slice(0, children.length), children.map(named), "the nodes inside");
    await page.click(`${fold} > ul > li .trace-step`);
    const line = await page.evaluate(() => {
      const { state } = window.tarvPlayground.editors.grammar;
      return state.doc.lineAt(state.selection.main.from).number;
    });
    expectEqual(line, children[0].line, "the line selected by the node");
  });

  await check("the grammar's gutter counts each item's choices as tarv-gen --usage does, dims " +
    "those never chosen, and a click there marks the parts of the texts an item made",
  async () => {
    // The page of the check before: blurb.tpl, seed 7, four texts.
    const count = await page.$eval("#count", (e) => Number(e.value));
    const native = execFileSync(tarvGen, ["--seed=7", `--count=${count}`, "--usage", "--jsonl",
      "blurb.tpl"], { cwd: examplesDir }).toString().trim().split("\n").map((l) => JSON.parse(l));
    const byLine = {};
    for (const u of native) (byLine[u.line] ??= []).push({ token: u.token, item: u.item, count: u.count });
    expectEqual(await page.evaluate(() => window.tarvPlayground.usageByLine()), byLine,
                "the counts by line");
    const traces = execFileSync(tarvGen, ["--seed=7", `--count=${count}`, "--jsonl", "--trace",
      "blurb.tpl"], { cwd: examplesDir }).toString().trim().split("\n").map((l) => JSON.parse(l));
    const never = native.find((u) => u.count === 0);
    const used = native.find((u) => u.count > 1);
    const uses = traces.flatMap((t) => t.trace).filter((r) => r.line === used.line && r.end > r.begin);
    // Each line in view in turn: its gutter count, its dimmed item, and a click on the count.
    const lineInView = (line) => page.evaluate(async (n) => {
      const view = window.tarvPlayground.editors.grammar;
      const pos = view.state.doc.line(n).from;
      view.dispatch({ selection: { anchor: pos }, scrollIntoView: true });
      // The editor scrolls when it next measures: the place is read after that.
      await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
      const block = view.lineBlockAt(pos);
      const gutterBox = view.dom.querySelector(".cm-usage-gutter").getBoundingClientRect();
      return { x: gutterBox.left + gutterBox.width / 2,
               y: view.documentTop + block.top + block.height / 2 };
    }, line);
    if (never) {
      await lineInView(never.line);
      expect(await page.$$eval("#grammar-editor .cm-never-chosen", (all) => all.length) > 0,
             `line ${never.line} has no dimmed item`);
    }
    const point = await lineInView(used.line);
    const shownCount = await page.evaluate(({ x, y }) =>
      document.elementFromPoint(x, y)?.textContent, point);
    expectEqual(shownCount, byLine[used.line].map((u) => u.count).join(" "), "the gutter's count");
    await page.mouse.click(point.x, point.y);
    expectEqual(await page.evaluate(() => CSS.highlights.get("item-uses")?.size ?? 0),
                uses.length, `parts of the texts marked for line ${used.line}`);
  });

  // The goal is a text within 2 s of the grammar being opened; the figure is printed, and
  // only a run past the guard fails, so that a loaded machine does not fail the test. The
  // files come from the file chooser, and as a drop on each editor (a File from a file
  // input of the test's own, in a DataTransfer, as a browser makes for a drop).
  const realDir = mkdtempSync(join(tmpdir(), "tarv-web-real-"));
  execFileSync("python3", [join(root, "bench/make_real_grammar.py"), "--out", realDir, "--name",
    "real"]);
  const openWays = [
    { way: "opened from the file chooser",
      open: async (which, path) => (await page.$(`#open-${which}`)).uploadFile(path) },
    { way: "dropped on its editor", open: async (which, path) => {
      const input = await page.evaluateHandle(() => {
        const chooser = document.createElement("input");
        chooser.type = "file";
        chooser.hidden = true;
        return document.body.appendChild(chooser);
      });
      await input.uploadFile(path);
      await input.evaluate((chooser, editor) => {
        const transfer = new DataTransfer();
        transfer.items.add(chooser.files[0]);
        chooser.remove();
        document.querySelector(`#${editor}-editor .cm-content`).dispatchEvent(
          new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
      }, which);
    } },
  ];
  for (const { way, open } of openWays) {
    await check(`an 8 MB grammar of the kind people write, ${way}, shows its first texts ` +
      "while the page answers keys", async () => {
      const GUARD_MS = 30000;
      // From a small example, so that each way loads the large files anew.
      let before = await rendered(page);
      await page.select("#example", "letter.tpl");
      await nextRender(page, before);
      await setField(page, "#seed", "1");
      before = await rendered(page);
      await open("template", join(realDir, "real.template"));
      await page.waitForFunction((n) => window.tarvPlayground.rendered > n, { timeout: 10000 },
                                 before);
      const opened = Date.now();
      const ready = await rendered(page);
      await open("grammar", join(realDir, "real.grammar"));
      // A key pressed while the engine works reaches the seed box at once.
      await page.click("#seed", { clickCount: 3 });
      const keyStarted = Date.now();
      await page.keyboard.type("5");
      const keyMs = Date.now() - keyStarted;
      // The texts of the seed typed: those of the seed before may come first.
      await page.waitForFunction((n) => window.tarvPlayground.rendered > n &&
        !document.querySelector("#texts").classList.contains("updating") &&
        document.querySelectorAll("#texts pre").length > 0 &&
        !document.querySelector("#texts").classList.contains("stale") &&
        / of seed 5 /.test(document.querySelector("#status").textContent),
      { timeout: GUARD_MS }, ready);
      const ms = Date.now() - opened;
      console.log(`      8 MB grammar ${way}: first texts ${ms} ms after the file was chosen ` +
        `(goal 2000 ms); a key took ${keyMs} ms; ${await status(page)}`);
      expectEqual(await page.$eval("#seed", (e) => e.value), "5", "the seed typed meanwhile");
      const texts = await pane(page);
      expectEqual(texts.length, await page.$eval("#count", (e) => Number(e.value)), "texts shown");
      expectEqual(await pane(page), nativeTextsIn(realDir, "real.template", 5, texts.length)
        .map((b) => Buffer.from(b, "base64").toString("utf8")), "the texts");
      await page.click("#copy-link");
      await page.waitForFunction(() => !document.querySelector("#notice").hidden, { timeout: 5000 });
      const said = await page.$eval("#notice", (e) => e.textContent);
      expect(said.includes("too large for a link"), `notice: ${said}`);
      expectEqual(await page.evaluate(() => location.hash), "", "the address's state");
    });
  }
  rmSync(realDir, { recursive: true });

  // A small pair of our own for the editors' questions: <colour> is used in an item.
  const editorsGrammar = ["<grammar><head><tarv_version>1</tarv_version></head><body>",
    "<tokenlist><item><animal></item><item><colour></item></tokenlist>", "<expansionlist>",
    "<animal><item>cat</item><item><colour> dog</item></animal>",
    "<colour><item>red</item></colour>", "</expansionlist></body></grammar>", ""].join("\n");
  const editorsTemplate = (body) => "<template><head><tarv_version>1</tarv_version>" +
    `<grammar_file>w.grammar</grammar_file></head><body>${body}</body></template>\n`;
  // The editors' questions at each of the page's sizes: at a phone's, the editors stand in
  // one column under the texts. From a small example, whose editors a tap can reach whole.
  const beforeQuestions = await rendered(page);
  await page.select("#example", "letter.tpl");
  await nextRender(page, beforeQuestions);
  for (const [width, height] of SIZES) {
    await check(`at ${width}×${height}, after "<" each editor completes the grammar's token ` +
      "names, as the library offers them", async () => {
      await page.setViewport({ width, height });
      await typeInto(page, "grammar", editorsGrammar);
      await typeInto(page, "template", editorsTemplate("A <animal> and <c"));
      for (const [which, after, expected] of [
        ["template", "and <c", editorsTemplate("A <animal> and <colour>")],
        ["grammar", "<item>cat", editorsGrammar.replace("<item>cat", "<item>cat<colour>")],
      ]) {
        await placeCursor(page, which, after);
        await page.keyboard.type(which === "grammar" ? "<co" : "o");
        const list = await page.waitForSelector(".cm-tooltip-autocomplete li", { timeout: 5000 });
        const labels = await list.evaluate((e) => [...e.parentNode.children].map((li) =>
          li.querySelector(".cm-completionLabel").textContent));
        expectEqual(labels, ["colour"], `${which}: the names offered`);
        // Where the editor placed it, once any scroll has settled: on screen and on top.
        const onTop = await page.evaluate(async () => {
          await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
          const option = document.querySelector(".cm-tooltip-autocomplete li");
          const box = option.getBoundingClientRect();
          const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
          return box.top >= 0 && box.bottom <= innerHeight && option.contains(hit);
        });
        expect(onTop, `${which}: the list offered is off the screen or under another pane`);
        // The list takes no key in its first moments, lest a key meant for the text choose.
        await new Promise((done) => setTimeout(done, 200));
        await page.keyboard.press("Enter");
        const now = await page.evaluate((w) => window.tarvPlayground.editors[w].state.doc.toString(),
                                        which);
        expectEqual(now, expected, `${which} once the name is taken`);
      }
    });

    await check(`at ${width}×${height}, F12 and Ctrl+click go to a token's section, from ` +
      "either editor", async () => {
      await page.setViewport({ width, height });
      await typeInto(page, "grammar", editorsGrammar);
      await typeInto(page, "template", editorsTemplate("A <animal>."));
      await placeCursor(page, "template", "<anim");
      await page.keyboard.press("F12");
      await page.waitForFunction(() => window.tarvPlayground.editors.grammar.hasFocus);
      expectEqual(await selectionIn(page, "grammar"), [4, "<animal>"], "F12 in the template");
      const point = await page.evaluate(async () => {
        const view = window.tarvPlayground.editors.grammar;
        // In one column, at a phone's size, the editor may lie below the screen.
        view.dom.scrollIntoView({ block: "center" });
        await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
        const at = view.state.doc.toString().indexOf("<colour> dog") + 3;
        const box = view.coordsAtPos(at);
        return { x: box.left + 1, y: (box.top + box.bottom) / 2 };
      });
      await page.keyboard.down("Control");
      await page.mouse.click(point.x, point.y);
      await page.keyboard.up("Control");
      await page.waitForFunction(() => {
        const { state } = window.tarvPlayground.editors.grammar;
        return state.doc.lineAt(state.selection.main.from).number === 5;
      }, { timeout: 5000 });
      expectEqual(await selectionIn(page, "grammar"), [5, "<colour>"], "Ctrl+click in the grammar");
    });
  }
  await page.setViewport({ width: 1400, height: 860 });

  await check("a mark's fix from the library mends the file it is offered on", async () => {
    await typeInto(page, "grammar", editorsGrammar);
    await typeInto(page, "template", editorsTemplate("A <animl>."));
    await page.hover("#template-editor .cm-lintRange-error");
    const action = await page.waitForSelector(".cm-tooltip-lint .cm-diagnosticAction",
                                              { timeout: 3000 });
    expectEqual(await action.evaluate((e) => e.textContent), "Write <animal>", "the fix offered");
    const before = await rendered(page);
    await action.click();
    await nextRender(page, before);
    expectEqual(await page.evaluate(() =>
      window.tarvPlayground.editors.template.state.doc.toString()),
    editorsTemplate("A <animal>."), "the mended template");
    expectEqual(await page.evaluate(() => window.tarvPlayground.marks("template")), [],
                "the marks once mended");
  });

  await check("a screenshot of the page; still no console error nor other host", async () => {
    const before = await rendered(page);
    await page.select("#example", "letter.tpl");
    await nextRender(page, before);
    await setField(page, "#seed", "1234567");
    mkdirSync(outDir, { recursive: true });
    await page.screenshot({ path: join(outDir, "playground.png") });
    expect(page.problems.length === 0, `console errors: ${page.problems.join(" | ")}`);
    expectEqual(page.elsewhere, [], "requests to other hosts");
  });
} finally {
  await browser.close();
  server.close();
  rmSync(profile, { recursive: true, force: true });
}

const passed = results.filter(Boolean).length;
console.log(`\nweb: ${passed} passed, ${results.length - passed} failed`);
process.exit(passed === results.length ? 0 : 1);
