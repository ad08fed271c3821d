// SPDX-License-Identifier: MIT
// The Tarv playground: a template editor, a grammar editor and the texts they give, computed
// by the library (compiled to WebAssembly) in a worker as the user types.
import { EditorState, StateEffect, StateField } from "@codemirror/state";
import {
  EditorView, keymap, lineNumbers, highlightSpecialChars, drawSelection, highlightActiveLine,
  gutter, GutterMarker, Decoration, ViewPlugin,
} from "@codemirror/view";
import { defaultKeymap, history, historyKeymap, indentWithTab } from "@codemirror/commands";
import { syntaxHighlighting } from "@codemirror/language";
import { lintGutter, setDiagnostics, forEachDiagnostic } from "@codemirror/lint";
import { search, searchKeymap, highlightSelectionMatches } from "@codemirror/search";
import { autocompletion } from "@codemirror/autocomplete";
import examples from "tarv:examples";
import { templateLanguage, grammarLanguage, tarvHighlightStyle } from "./tarv-language.js";
import { bytePlace, bytePosition, byteRange, diagnosticRange } from "./positions.js";
import { encodeState, decodeState, validState } from "./share.js";
import { EngineClient } from "./engine-client.js";

const DEBOUNCE_MS = 200;
const STORAGE_KEY = "tarv-playground";
const STORAGE_CHARACTERS = 5 * 1024 * 1024;
const MAX_SEED = 0xffffffff;
// Browsers and the programs links pass through cut addresses of much more than this.
const MAX_LINK_BYTES = 64 * 1024;

const $ = (id) => document.getElementById(id);
const engine = new EngineClient();
const page = { name: "playground.tpl", seed: 0, count: 10, seedValid: true };
// The request whose texts the pane shows, and how many it showed: the download makes them again.
let shown = { request: null, count: 0 };
let latest = 0;
let rendered = 0;
let firstTextMs = null;
let lastAnswer = null;
// What the pane's texts came from: per text, its bytes and its trace's records, as
// CWeb_Engine.h gives them ([begin, end, token, item, line, column, depth, named, repeats,
// systematic], and for depth 0 templateLine, templateColumn, templateLength), for the bytes
// the pane shows.
let shownTraces = [];
let debounce = null;

// ---- editors ------------------------------------------------------------------------------

// How often each item of the grammar was chosen in the texts, shown in a gutter of the
// grammar editor (the counts of the items that begin on a line, in their order), with the
// items that the template reaches but no text chose dimmed. An edit clears them until the
// next answer, as they describe the files before it.
// `never` holds, per line, the byte columns of the items there never chosen.
const setUsage = StateEffect.define();
const noUsage = { byLine: new Map(), never: new Map() };
const usageField = StateField.define({
  create: () => noUsage,
  update(value, transaction) {
    for (const effect of transaction.effects) if (effect.is(setUsage)) return effect.value;
    return transaction.docChanged ? noUsage : value;
  },
});

// The never-chosen items are dimmed where the editor shows them, and only there: a large
// grammar has a great many, and marking them all would cost more than the texts.
const neverChosen = Decoration.mark({ class: "cm-never-chosen" });
function neverChosenIn(view) {
  const { never } = view.state.field(usageField);
  if (never.size === 0) return Decoration.none;
  const { doc } = view.state;
  const marks = [];
  for (const { from, to } of view.visibleRanges) {
    for (let n = doc.lineAt(from).number, last = doc.lineAt(to).number; n <= last; n++) {
      for (const column of never.get(n) ?? []) {
        const start = bytePosition(doc, n, column);
        const end = itemEnd(doc, start);
        if (end > start) marks.push(neverChosen.range(start, end));
      }
    }
  }
  return Decoration.set(marks, true);
}
const neverChosenMarks = ViewPlugin.fromClass(class {
  constructor(view) {
    this.decorations = neverChosenIn(view);
  }

  update(update) {
    if (update.docChanged || update.viewportChanged ||
        update.startState.field(usageField) !== update.state.field(usageField)) {
      this.decorations = neverChosenIn(update.view);
    }
  }
}, { decorations: (plugin) => plugin.decorations });

// The token of the template's body that made the part of a text last hovered or clicked,
// marked in the template editor until the next one or an edit.
const setBodyToken = StateEffect.define();
const bodyTokenMark = Decoration.mark({ class: "cm-trace-token" });
const bodyTokenField = StateField.define({
  create: () => Decoration.none,
  update(value, transaction) {
    for (const effect of transaction.effects) if (effect.is(setBodyToken)) return effect.value;
    return transaction.docChanged ? Decoration.none : value;
  },
  provide: (field) => EditorView.decorations.from(field),
});

class CountMarker extends GutterMarker {
  constructor(items) {
    super();
    this.items = items;
  }

  eq(other) {
    return JSON.stringify(other.items) === JSON.stringify(this.items);
  }

  toDOM() {
    const marker = document.createElement("span");
    marker.className = this.items.every((u) => u.count === 0) ? "usage never" : "usage";
    marker.textContent = this.items.map((u) => u.count).join(" ");
    marker.title = this.items.map((u) => `${u.token} item ${u.item}: chosen ${u.count} times`)
      .join("\n") + "\nClick to mark the parts of the texts it made.";
    return marker;
  }
}

const usageGutter = gutter({
  class: "cm-usage-gutter",
  lineMarker(view, line) {
    const items = view.state.field(usageField).byLine.get(view.state.doc.lineAt(line.from).number);
    return items ? new CountMarker(items) : null;
  },
  lineMarkerChange: (update) =>
    update.transactions.some((t) => t.docChanged || t.effects.some((e) => e.is(setUsage))),
  domEventHandlers: {
    mousedown(view, line) {
      markUsesOfLine(view.state.doc.lineAt(line.from).number);
      return true;
    },
  },
});

// Lone UTF-16 surrogates have no UTF-8 form: such text would not reach the engine intact.
const LONE_SURROGATE = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/;

function makeEditor(parent, language, which) {
  return new EditorView({
    parent,
    state: EditorState.create({
      extensions: [
        // Only "\n" ends a line, as in the library: a "\r" stays a byte of the file.
        EditorState.lineSeparator.of("\n"),
        lineNumbers(), highlightSpecialChars(), history(), drawSelection(),
        highlightActiveLine(), language, syntaxHighlighting(tarvHighlightStyle), lintGutter(),
        which === "grammar" ? [usageField, usageGutter, neverChosenMarks] : bodyTokenField,
        // Ctrl+F (Cmd+F) opens search and replace above the text, where a phone's keyboard
        // leaves it in sight.
        search({ top: true }), highlightSelectionMatches(),
        // Token names after "<", and F12 or Ctrl+click to a token's section: the library's
        // analysis answers both, in a worker.
        autocompletion({ override: [(context) => completeTokens(which, context)] }),
        keymap.of([
          { key: "F12", run: (view) => goToDefinition(which, view.state.selection.main.head) },
          ...searchKeymap, ...defaultKeymap, ...historyKeymap,
          indentWithTab,
        ]),
        EditorView.lineWrapping,
        EditorView.updateListener.of((update) => {
          if (update.docChanged) scheduleRun();
        }),
        EditorView.domEventHandlers({
          drop: (event) => takeFiles(event, event.dataTransfer, which),
          mousedown: (event, view) => definitionClick(event, view, which),
          paste: (event) => takeFiles(event, event.clipboardData, which) || refuseBadPaste(event),
        }),
      ],
    }),
  });
}

const editors = {
  template: makeEditor($("template-editor"), templateLanguage, "template"),
  grammar: makeEditor($("grammar-editor"), grammarLanguage, "grammar"),
};

// The editors' questions go to an engine of their own, started when first asked, so that
// they neither wait for nor cut short a run of the texts.
let analyst = null;

// CWeb_Analysis.h's answer for editor position `pos`, or null when the engine failed.
async function ask(what, which, pos) {
  analyst ??= new EngineClient();
  const { line, column } = bytePlace(editors[which].state.doc, pos);
  const result = await analyst.run({ ask: what, inGrammar: which === "grammar",
                                     template: text("template"), grammar: text("grammar"),
                                     line, column });
  return result.answer && !result.broken ? result.answer : null;
}

const COMPLETION_TYPES = { token: "variable", keyword: "keyword", tag: "type" };

// The library filters by what is typed, so the editor asks again at each key.
async function completeTokens(which, context) {
  if (!context.matchBefore(/<\/?[^<>\s]*$/)) return null;
  const answer = await ask("complete", which, context.pos);
  if (!answer || answer.items.length === 0 || context.aborted) return null;
  return {
    from: bytePosition(context.state.doc, answer.line, answer.column),
    filter: false,
    options: answer.items.map((item) => ({
      label: item.label, apply: item.insert, detail: item.detail,
      type: COMPLETION_TYPES[item.kind],
    })),
  };
}

// Selects where the token (or alias) at `pos` of editor `which` is defined.
function goToDefinition(which, pos) {
  ask("definition", which, pos).then((answer) => {
    const target = answer?.target;
    if (!target) return;
    const view = editors[target.editor];
    const { doc } = view.state;
    view.dispatch({
      selection: { anchor: bytePosition(doc, target.line, target.column),
                   head: bytePosition(doc, target.endLine, target.endColumn) },
      scrollIntoView: true,
    });
    view.focus();
  });
  return true;
}

function definitionClick(event, view, which) {
  if (event.button !== 0 || !(event.ctrlKey || event.metaKey)) return false;
  const pos = view.posAtCoords({ x: event.clientX, y: event.clientY });
  if (pos === null) return false;
  event.preventDefault();
  return goToDefinition(which, pos);
}

function text(which) {
  return editors[which].state.doc.toString();
}

function setText(which, value) {
  const view = editors[which];
  view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: value } });
}

// ---- files --------------------------------------------------------------------------------

function notice(message) {
  const box = $("notice");
  box.textContent = message;
  box.hidden = message === "";
}

// A file becomes the editor's text only when it is UTF-8, byte for byte (a byte order mark
// included), so what the engine reads is what the file holds.
async function readUtf8(file) {
  const bytes = await file.arrayBuffer();
  try {
    return new TextDecoder("utf-8", { fatal: true, ignoreBOM: true }).decode(bytes);
  } catch {
    notice(`${file.name} was not opened: it is not UTF-8 text, and the playground holds UTF-8 ` +
      "only. Convert it first, for example with iconv.");
    return null;
  }
}

async function openFile(which, file) {
  const value = await readUtf8(file);
  if (value === null) return;
  notice("");
  if (which === "template") page.name = file.name;
  setText(which, value);
  $("example").value = "";
  updateNames();
  // A file opened is not typing: nothing more is coming, so its texts need not wait.
  run();
}

function takeFiles(event, transfer, which) {
  if (!transfer || transfer.files.length === 0) return false;
  event.preventDefault();
  openFile(which, transfer.files[0]);
  return true;
}

function refuseBadPaste(event) {
  const pasted = event.clipboardData ? event.clipboardData.getData("text/plain") : "";
  if (!LONE_SURROGATE.test(pasted)) return false;
  event.preventDefault();
  notice("The pasted text was not inserted: it is not valid Unicode, so it has no UTF-8 form.");
  return true;
}

function grammarFileName() {
  const found = /<grammar_file>([\s\S]*?)<\/grammar_file>/.exec(text("template"));
  return found ? found[1] : "";
}

function updateNames() {
  $("template-name").textContent = page.name;
  const name = grammarFileName();
  $("grammar-name").textContent = name === "" ? "" : `(the template's <grammar_file>: ${name})`;
}

function download(name, parts) {
  const link = document.createElement("a");
  link.href = URL.createObjectURL(new Blob(parts, { type: "application/octet-stream" }));
  link.download = name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 1000);
}

function baseName(path, fallback) {
  const name = path.split(/[/\\]/).pop().trim();
  return name === "" ? fallback : name;
}

// ---- running the engine -------------------------------------------------------------------

function scheduleRun() {
  updateNames();
  $("texts").classList.add("updating");
  setStatus("Updating…", false);
  clearTimeout(debounce);
  debounce = setTimeout(run, DEBOUNCE_MS);
}

function setStatus(message, failed) {
  const status = $("status");
  status.textContent = message;
  status.classList.toggle("failed", failed);
}

async function run() {
  clearTimeout(debounce);
  debounce = null;
  if (!page.seedValid) {
    saveState();
    keepStaleTexts("the seed is not a number the page can use");
    setStatus(`The seed is a whole number from 0 to ${MAX_SEED}.`, true);
    return;
  }
  const generation = ++latest;
  const request = {
    name: page.name, template: text("template"), grammar: text("grammar"),
    seed: page.seed, first: 0, count: page.count, kept: SHOWN_BYTES, traces: true,
    usage: $("usage-thousand").checked ? 1000 : page.count,
  };
  const answered = engine.run(request);
  // Saved while the engine works: the state of a large grammar takes a while to save.
  saveState();
  const result = await answered;
  if (result.superseded || generation !== latest) return;
  render(result, request);
}

function render(result, request) {
  rendered++;
  // An edit made while the engine worked is still to come.
  $("texts").classList.toggle("updating", debounce !== null);
  if (result.overrun || result.error) {
    showDiagnostics([]);
    keepStaleTexts(result.error ? "the engine failed" : "the page's time budget ran out");
    setStatus(result.error ? `The engine failed: ${result.error}.` :
      `The page's time budget of ${engine.budgetMs / 1000} s ran out before the engine had ` +
      "checked the files and made the texts, so it was stopped and restarted. The checks and " +
      "the generation limits did not stop it in time: a very large grammar, or texts of many " +
      "megabytes, take longer than the page waits.", true);
    return;
  }
  const { answer } = result;
  lastAnswer = answer;
  showDiagnostics(answer.diagnostics, request);
  if (answer.texts.length === 0 && answer.failure) {
    keepStaleTexts(answer.failure.index === null ? "the files fail" : "the text failed");
  } else {
    shown = { request, count: answer.texts.length };
    showTexts(answer.texts, request.first, answer.lengths);
    shownTraces = answer.texts.map((bytes, i) => ({ bytes, records: answer.traces?.[i] ?? [] }));
    showUsage(answer.usage ?? [], request.usage);
  }
  if (result.broken) {
    setStatus(`The engine failed and has been restarted: ${answer.failure.message}`, true);
  } else if (answer.failure && answer.failure.index === null) {
    setStatus(`The files fail: ${answer.failure.message}`, true);
  } else if (answer.failure?.ranOut === "limits") {
    // The library's first words name the text again; what follows them says why.
    const { index, message } = answer.failure;
    const why = message.replace(/^text \d+ of seed \d+ \(clock seed \d+\) failed to generate(; )?/, "");
    setStatus(`Text ${index} of seed ${request.seed} ran past the generation limits ` +
      "(50,000,000 token expansions, 128 MiB of text, 4 Mi waiting segments) and was " +
      `stopped, although the files pass every check.${why ? ` ${why}` : ""}`, true);
  } else if (answer.failure) {
    // The library's message may already say which text failed.
    const { index, message } = answer.failure;
    setStatus(message.startsWith(`text ${index} `)
      ? message[0].toUpperCase() + message.slice(1)
      : `Text ${index} of seed ${request.seed} failed to generate: ${message}`, true);
  } else {
    const last = request.first + answer.texts.length - 1;
    setStatus(`${answer.texts.length === 1 ? "Text" : "Texts"} ${request.first}` +
      `${last > request.first ? `–${last}` : ""} of seed ${request.seed}` +
      ` (${Math.round(result.ms)} ms)`, false);
    if (firstTextMs === null) firstTextMs = performance.now();
  }
}

// A text past this many bytes is shown cut short: laying out megabytes would hold up the
// page far longer than the engine took. The engine keeps no more of each; the download
// makes the texts again, whole.
const SHOWN_BYTES = 100_000;
// One whole text of the download may take far longer than the page's runs are allowed.
const DOWNLOAD_BUDGET_MS = 60_000;

// `lengths`: each text's whole length, of which `texts` holds the first SHOWN_BYTES bytes.
function showTexts(texts, first = 0, lengths = texts.map((t) => t.length)) {
  const pane = $("texts");
  pane.classList.remove("updating", "stale");
  $("stale-note").hidden = true;
  showChain([]);
  pane.replaceChildren(...texts.flatMap((bytes, i) => {
    const head = document.createElement("div");
    head.className = "text-head";
    head.textContent = `Text ${first + i}`;
    const tree = document.createElement("details");
    tree.className = "expansion-tree";
    tree.dataset.index = String(i);
    const title = document.createElement("summary");
    title.textContent = "Expansion tree";
    tree.append(title);
    tree.addEventListener("toggle", () => tree.open && growTree(tree, i, -1), { once: true });
    head.append(" ", tree);
    const body = document.createElement("pre");
    body.className = bytes.length === 0 ? "text empty" : "text";
    body.dataset.index = String(i);
    // stream: a character cut at the end is left out rather than shown as U+FFFD.
    body.textContent = bytes.length === 0 ? "(an empty text)"
      : new TextDecoder().decode(bytes.subarray(0, SHOWN_BYTES), { stream: true });
    if (lengths[i] <= SHOWN_BYTES) return [head, body];
    const cut = document.createElement("div");
    cut.className = "text-cut";
    cut.textContent = `… the first ${SHOWN_BYTES.toLocaleString("en")} of ` +
      `${lengths[i].toLocaleString("en")} bytes; "Download text" has them all.`;
    return [head, body, cut];
  }));
  if (texts.length === 0) shown = { request: null, count: 0 };
  $("download-text").disabled = shown.count === 0;
}

// While the files fail, the last good texts stay in the pane, dimmed under a note that says
// they are stale, so that a slip of the keyboard does not blank what the user was reading.
function keepStaleTexts(why) {
  if (shown.count === 0) {
    showTexts([]);
    return;
  }
  $("texts").classList.toggle("updating", debounce !== null);
  $("texts").classList.add("stale");
  const note = $("stale-note");
  note.textContent = `Stale: ${why}, so these are the last texts the files gave ` +
    `(seed ${shown.request.seed}).`;
  note.hidden = false;
}

// ---- where a text came from ----------------------------------------------------------------

const encoder = new TextEncoder();

// The records whose range holds byte `at` of a text, outermost first: the chain of tokens
// and items that made it. Records come depth first, so each holds the ones after it that
// lie inside it.
function chainAt(records, at) {
  return records.filter(([begin, end]) => begin <= at && at < end);
}

// The byte of text `index` under the point (x, y), or null.
function byteAtPoint(pre, x, y) {
  const caret = document.caretRangeFromPoint?.(x, y);
  if (!caret || !pre.contains(caret.startContainer)) return null;
  return encoder.encode(pre.textContent.slice(0, caret.startOffset)).length;
}

function describe(record, records) {
  const [, , token, item, line, , depth, named, repeats, systematic] = record;
  if (repeats !== null) return `${token}: the text of ${records[repeats][2]} again`;
  return `${"  ".repeat(depth)}${token} item ${item}, line ${line}` +
    (named !== null ? `, named ${named}` : "") +
    (systematic !== null ? `, systematic ${systematic}` : "");
}

function showChain(chain, records = []) {
  const box = $("trace-chain");
  box.hidden = chain.length === 0;
  CSS.highlights?.delete("trace");
  editors.template.dispatch({ effects: setBodyToken.of(Decoration.none) });
  box.replaceChildren(...chain.map((record) => {
    const link = document.createElement("button");
    link.type = "button";
    link.className = "trace-step";
    link.textContent = describe(record, records);
    link.onclick = () => showItem(record);
    return link;
  }));
}

// Where the item whose "<item>" begins at `from` ends, past its "</item>": looked for a
// stretch at a time, as most items end on their own line and a grammar has a great many.
function itemEnd(doc, from) {
  const close = "</item>";
  for (let size = 256; size <= 1 << 20; size *= 8) {
    const found = doc.sliceString(from, Math.min(doc.length, from + size)).indexOf(close);
    if (found >= 0) return from + found + close.length;
    if (from + size >= doc.length) break;
  }
  return Math.min(from + "<item>".length, doc.length);
}

// Brings editor position `from` into `view` by moving only the editor's own scroller.
function scrollWithin(view, from) {
  const top = view.lineBlockAt(from).top;
  const scroller = view.scrollDOM;
  if (top < scroller.scrollTop || top > scroller.scrollTop + scroller.clientHeight - 20) {
    scroller.scrollTop = top - scroller.clientHeight / 3;
  }
}

// Selects the item that made `record` in the grammar editor, from "<item>" to "</item>",
// and for a record of depth 0 marks its token in the template editor. With `withinEditor`,
// for the pointer resting on a text, only the editors' own scrollers move: the page must
// not move under the pointer.
function showItem(record, withinEditor = false) {
  showBodyToken(record, withinEditor);
  const [, , , item, line, column] = record;
  if (item === null) return;
  const view = editors.grammar;
  const { doc } = view.state;
  const from = bytePosition(doc, line, column);
  const to = itemEnd(doc, from);
  view.dispatch({ selection: { anchor: from, head: to }, scrollIntoView: !withinEditor });
  if (withinEditor) scrollWithin(view, from);
}

// Marks the token of the template's body that a record of depth 0 expands or repeats.
function showBodyToken(record, withinEditor) {
  if (record[6] !== 0 || record.length < 13) return;
  const [line, column, length] = record.slice(10);
  const view = editors.template;
  const { from, to } = byteRange(view.state.doc, line, column, length);
  if (to <= from) return;
  view.dispatch({
    effects: [
      setBodyToken.of(Decoration.set([bodyTokenMark.range(from, to)])),
      ...(withinEditor ? [] : [EditorView.scrollIntoView(from, { y: "nearest" })]),
    ],
  });
  if (withinEditor) scrollWithin(view, from);
}

// For each byte offset of a text's shown bytes, the UTF-16 offset of its character in the
// pane: made once per text, when first asked.
function unitsOf(traced) {
  if (!traced.units) {
    const units = new Uint32Array(traced.bytes.length + 1);
    let unit = 0;
    for (let at = 0; at < traced.bytes.length;) {
      const lead = traced.bytes[at];
      const size = lead < 0x80 ? 1 : lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 1;
      for (let k = 0; k < size && at + k <= traced.bytes.length; k++) units[at + k] = unit;
      unit += size === 4 ? 2 : 1;
      at += size;
    }
    units[traced.bytes.length] = unit;
    traced.units = units;
  }
  return traced.units;
}

function rangeOf(pre, traced, begin, end) {
  const text = pre.firstChild;
  const units = unitsOf(traced);
  const range = new Range();
  range.setStart(text, Math.min(units[Math.min(begin, units.length - 1)], text.length));
  range.setEnd(text, Math.min(units[Math.min(end, units.length - 1)], text.length));
  return range;
}

function showUsage(usage, texts) {
  const byLine = new Map();
  const never = new Map();
  for (const [token, item, line, column, count] of usage) {
    if (!byLine.has(line)) byLine.set(line, []);
    byLine.get(line).push({ token, item, count });
    if (count > 0) continue;
    if (!never.has(line)) never.set(line, []);
    never.get(line).push(column);
  }
  editors.grammar.dispatch({ effects: setUsage.of({ byLine, never }) });
  $("usage-note").textContent = usage.length === 0 ? "" :
    `The grammar's gutter counts each item's choices in ${texts === 1 ? "this text" :
      `${texts.toLocaleString("en")} texts`}; dimmed items were never chosen.`;
}

// Marks every part of the texts shown that an item beginning on grammar line `line` made.
function markUsesOfLine(line) {
  const ranges = [];
  document.querySelectorAll("#texts pre.text").forEach((pre) => {
    const traced = shownTraces[Number(pre.dataset.index)];
    if (!traced || !pre.firstChild || $("texts").classList.contains("stale")) return;
    for (const [begin, end, , item, itemLine] of traced.records) {
      if (item !== null && itemLine === line && end > begin) ranges.push(rangeOf(pre, traced, begin, end));
    }
  });
  if (!window.Highlight) return;
  CSS.highlights.set("item-uses", new Highlight(...ranges));
  ranges[0]?.startContainer.parentElement.scrollIntoView({ block: "nearest" });
}

// The records right inside record `parent` of `records` (-1: the body), by index.
function childrenOf(records, parent) {
  const depth = parent < 0 ? 0 : records[parent][6] + 1;
  const children = [];
  for (let j = parent + 1; j < records.length && records[j][6] >= depth; j++) {
    if (records[j][6] === depth) children.push(j);
  }
  return children;
}

// Adds to `node` one folded node per record inside record `parent` of text `index`; each
// grows its own children when first unfolded, so a tree of many records costs only what is
// opened. A node's name selects its item in the grammar.
function growTree(node, index, parent) {
  const { records } = shownTraces[index] ?? { records: [] };
  const list = document.createElement("ul");
  for (const child of childrenOf(records, parent)) {
    const item = document.createElement("li");
    const link = document.createElement("button");
    link.type = "button";
    link.className = "trace-step";
    link.textContent = describe(records[child], records).trimStart();
    link.onclick = (event) => {
      event.preventDefault();
      showItem(records[child]);
    };
    if (childrenOf(records, child).length === 0) {
      item.append(link);
    } else {
      const fold = document.createElement("details");
      const summary = document.createElement("summary");
      summary.append(link);
      fold.append(summary);
      fold.addEventListener("toggle", () => fold.open && growTree(fold, index, child), { once: true });
      item.append(fold);
    }
    list.append(item);
  }
  node.append(list);
}

// A click on a text, or the pointer resting on it, shows the chain that made the part under
// it, marks that part and selects the innermost item in the grammar editor.
let hovered = null;

function traceClick(event) {
  const pre = event.target.closest?.("pre.text");
  if (!pre || $("texts").classList.contains("stale")) return;
  const traced = shownTraces[Number(pre.dataset.index)];
  const at = traced && byteAtPoint(pre, event.clientX, event.clientY);
  if (at === null || at === undefined) return;
  const chain = chainAt(traced.records, at);
  // The pointer moving within one part changes nothing.
  const innermostRecord = chain[chain.length - 1] ?? null;
  if (event.type === "mousemove" && innermostRecord === hovered) return;
  hovered = innermostRecord;
  showChain(chain, traced.records);
  if (chain.length === 0) return;
  const innermost = chain[chain.length - 1];
  if (pre.firstChild && window.Highlight) {
    CSS.highlights.set("trace", new Highlight(rangeOf(pre, traced, innermost[0], innermost[1])));
  }
  const withinEditor = event.type === "mousemove";
  showItem(chain.filter((record) => record[3] !== null).pop() ?? innermost, withinEditor);
  showBodyToken(chain[0], withinEditor);
}

// At most one look-up per frame while the pointer moves.
let hoverFrame = null;
function traceHover(event) {
  if (hoverFrame !== null) cancelAnimationFrame(hoverFrame);
  hoverFrame = requestAnimationFrame(() => {
    hoverFrame = null;
    traceClick(event);
  });
}

// The texts shown, made again whole one at a time by an engine of the download's own, so
// that neither the page nor an engine holds them all and the page's own runs go on. Each
// text goes into a Blob at once, which the browser may keep out of the page's memory.
async function downloadTexts() {
  const { request, count } = shown;
  const stem = baseName(page.name, "playground.tpl").replace(/\.tpl$/, "");
  const parts = [];
  const downloader = count > 0 ? new EngineClient() : null;
  try {
    if (downloader) downloader.budgetMs = DOWNLOAD_BUDGET_MS;
    for (let i = 0; i < count; i++) {
      const index = request.first + i;
      const result = await downloader.run({ ...request, first: index, count: 1, kept: undefined });
      const failure = result.overrun ? "it ran past its time budget"
        : result.error || result.answer.failure?.message;
      if (failure) {
        setStatus(`The download stopped at text ${index}: ${failure}`, true);
        return;
      }
      // One text per line, as tarv-gen writes them: a line end after a text without one.
      const text = result.answer.texts[0];  // bytes
      const endsLine = text.length > 0 && text[text.length - 1] === 0x0a;
      parts.push(new Blob(endsLine ? [text] : [text, "\n"]));
    }
  } finally {
    downloader?.close();
  }
  download(`${stem}-seed-${request ? request.seed : page.seed}.txt`, parts);
}

const LINT_SEVERITY = { error: "error", warning: "warning", note: "info" };

// Makes a fix's edits (byte places, ends exclusive) in their editors, if the files are still
// those the fix was found in.
function applyFix(fix, files) {
  if (files && (text("template") !== files.template || text("grammar") !== files.grammar)) {
    notice("The files changed since this fix was found: try again once the marks are updated.");
    return;
  }
  for (const which of ["template", "grammar"]) {
    const { doc } = editors[which].state;
    const changes = fix.edits.filter((e) => e.editor === which && e.line > 0).map((e) => ({
      from: bytePosition(doc, e.line, e.column),
      to: bytePosition(doc, e.endLine, e.endColumn),
      insert: e.text,
    })).sort((a, b) => a.from - b.from);
    if (changes.length > 0) editors[which].dispatch({ changes, scrollIntoView: true });
  }
}

// `files`: the template and grammar the findings are about.
function showDiagnostics(diagnostics, files = null) {
  const lists = { template: [], grammar: [] };
  const items = diagnostics.map((d) => {
    const doc = editors[d.editor].state.doc;
    const { from, to } = diagnosticRange(doc, d);
    const message = `${d.message} [${d.check}]`;
    const actions = (d.fixes ?? []).map((fix) => ({
      name: fix.title, apply: () => applyFix(fix, files),
    }));
    lists[d.editor].push({ from, to, severity: LINT_SEVERITY[d.severity], message, actions });
    const item = document.createElement("li");
    item.className = d.severity;
    const file = d.editor === "template" ? page.name : grammarFileName() || "grammar";
    const place = d.line > 0 ? `${file}:${d.line}:${d.column}` : file;
    item.textContent = `${place}: ${d.severity}: ${message}`;
    item.onclick = () => {
      editors[d.editor].dispatch({ selection: { anchor: from, head: to }, scrollIntoView: true });
      editors[d.editor].focus();
    };
    return item;
  });
  for (const which of ["template", "grammar"]) {
    editors[which].dispatch(setDiagnostics(editors[which].state, lists[which]));
  }
  if (items.length === 0) {
    const none = document.createElement("li");
    none.className = "none";
    none.textContent = "No problems found.";
    items.push(none);
  }
  $("problems").replaceChildren(...items);
}

// ---- state: fields, address, local storage ------------------------------------------------

function currentState() {
  return { template: text("template"), grammar: text("grammar"), name: page.name,
           seed: page.seed, count: page.count };
}

let saving = 0;
async function saveState() {
  const state = currentState();
  try {
    // Browsers keep about 5 M characters a site; a larger state is refused, and is not
    // worth writing out to find that.
    if (state.template.length + state.grammar.length < STORAGE_CHARACTERS) {
      localStorage.setItem(STORAGE_KEY, JSON.stringify(state));
    }
  } catch {
    // Private windows may refuse storage; the address still holds the state.
  }
  const ticket = ++saving;
  const { fragment, length } = await encodeState(state, MAX_LINK_BYTES);
  if (ticket !== saving) return;
  // A state too large for an address gets none, rather than one that would be cut short.
  page.linkBytes = length;
  window.history.replaceState(null, "", fragment === null ? location.pathname : `#${fragment}`);
}

function storedState() {
  try {
    return validState(JSON.parse(localStorage.getItem(STORAGE_KEY)));
  } catch {
    return null;
  }
}

function applyState(state) {
  page.name = state.name;
  page.seed = state.seed;
  page.seedValid = true;
  page.count = state.count;
  $("seed").value = String(state.seed);
  $("seed").classList.remove("bad");
  $("count").value = String(state.count);
  setText("template", state.template);
  setText("grammar", state.grammar);
  const example = examples.find((e) => e.template === state.template &&
                                       e.grammar === state.grammar);
  $("example").value = example ? example.name : "";
  updateNames();
}

function exampleState(example) {
  return { template: example.template, grammar: example.grammar, name: example.name,
           seed: page.seed, count: page.count };
}

function setUpControls() {
  const picker = $("example");
  picker.replaceChildren(new Option("Your files", ""),
                         ...examples.map((e) => new Option(e.name, e.name)));
  picker.onchange = () => {
    const example = examples.find((e) => e.name === picker.value);
    if (example) {
      notice("");
      applyState(exampleState(example));
      run();
    }
  };
  $("seed").oninput = () => {
    const value = $("seed").value.trim();
    page.seedValid = /^\d{1,10}$/.test(value) && Number(value) <= MAX_SEED;
    if (page.seedValid) page.seed = Number(value);
    $("seed").classList.toggle("bad", !page.seedValid);
    scheduleRun();
  };
  $("new-seed").onclick = () => {
    page.seed = crypto.getRandomValues(new Uint32Array(1))[0];
    page.seedValid = true;
    $("seed").value = String(page.seed);
    $("seed").classList.remove("bad");
    run();
  };
  $("count").oninput = () => {
    const count = Number($("count").value);
    const valid = Number.isInteger(count) && count >= 1 && count <= 100;
    $("count").classList.toggle("bad", !valid);
    if (!valid) return;
    page.count = count;
    scheduleRun();
  };
  $("open-template").onchange = (e) => e.target.files[0] && openFile("template", e.target.files[0]);
  $("open-grammar").onchange = (e) => e.target.files[0] && openFile("grammar", e.target.files[0]);
  $("download-text").onclick = downloadTexts;
  $("texts").addEventListener("click", traceClick);
  $("texts").addEventListener("mousemove", traceHover);
  $("usage-thousand").onchange = () => run();
  $("download-template").onclick = () =>
    download(baseName(page.name, "playground.tpl"), [text("template")]);
  $("download-grammar").onclick = () =>
    download(baseName(grammarFileName(), "playground.grammar"), [text("grammar")]);
  $("copy-link").onclick = async () => {
    await saveState();
    if (page.linkBytes > MAX_LINK_BYTES) {
      notice(`These files are too large for a link: ${Math.ceil(page.linkBytes / 1024)} KB ` +
        `compressed, and addresses past ${MAX_LINK_BYTES / 1024} KB are cut short. Share the ` +
        "two files instead (Download template, Download grammar).");
      return;
    }
    try {
      await navigator.clipboard.writeText(location.href);
      notice("The link to this page, with both files and the seed, is on the clipboard.");
    } catch {
      notice(`The link to this page: ${location.href}`);
    }
  };
  window.addEventListener("hashchange", async () => {
    const state = await decodeState(location.hash.slice(1));
    if (state) {
      applyState(state);
      run();
    }
  });
}

// ---- start --------------------------------------------------------------------------------

async function start() {
  setUpControls();
  const state = (await decodeState(location.hash.slice(1))) || storedState() ||
    exampleState(examples.find((e) => e.name === "letter.tpl") || examples[0]);
  applyState(state);
  await run();
}

// For the browser test: the engine as the page runs it, and what the editors show.
window.tarvPlayground = {
  editors,
  get rendered() { return rendered; },
  get firstTextMs() { return firstTextMs; },
  get lastAnswer() { return lastAnswer; },
  chainAt,
  usageByLine: () => Object.fromEntries(editors.grammar.state.field(usageField).byLine),
  showDiagnostics,
  get budgetMs() { return engine.budgetMs; },
  get abandoned() { return engine.abandoned; },
  set abandonAfterMs(ms) { engine.abandonAfterMs = ms; },
  set budgetMs(ms) { engine.budgetMs = ms; },
  async generate(request) {
    const result = await engine.run({ name: "playground.tpl", first: 0, count: 1, ...request });
    if (!result.answer) return result;
    const toBase64 = (bytes) => btoa(Array.from(bytes, (b) => String.fromCharCode(b)).join(""));
    return { ...result.answer, texts: result.answer.texts.map(toBase64) };
  },
  marks(which) {
    const marks = [];
    const { doc } = editors[which].state;
    forEachDiagnostic(editors[which].state, (d, from, to) => marks.push({
      line: doc.lineAt(from).number, text: doc.sliceString(from, to), severity: d.severity,
      message: d.message,
    }));
    return marks;
  },
};

start();
