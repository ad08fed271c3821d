// SPDX-License-Identifier: MIT
// The Tarv playground: a template editor, a grammar editor and the texts they give, computed
// by the library (compiled to WebAssembly) in a worker as the user types.
import { EditorState } from "@codemirror/state";
import {
  EditorView, keymap, lineNumbers, highlightSpecialChars, drawSelection, highlightActiveLine,
} from "@codemirror/view";
import { defaultKeymap, history, historyKeymap, indentWithTab } from "@codemirror/commands";
import { syntaxHighlighting } from "@codemirror/language";
import { lintGutter, setDiagnostics, forEachDiagnostic } from "@codemirror/lint";
import examples from "tarv:examples";
import { templateLanguage, grammarLanguage, tarvHighlightStyle } from "./tarv-language.js";
import { diagnosticRange } from "./positions.js";
import { encodeState, decodeState, validState } from "./share.js";
import { EngineClient } from "./engine-client.js";

const DEBOUNCE_MS = 200;
const STORAGE_KEY = "tarv-playground";
const MAX_SEED = 0xffffffff;

const $ = (id) => document.getElementById(id);
const engine = new EngineClient();
const page = { name: "playground.tpl", seed: 0, count: 10, seedValid: true };
// The request whose texts the pane shows, and how many it showed: the download makes them again.
let shown = { request: null, count: 0 };
let latest = 0;
let rendered = 0;
let firstTextMs = null;
let lastAnswer = null;
let debounce = null;

// ---- editors ------------------------------------------------------------------------------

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
        keymap.of([...defaultKeymap, ...historyKeymap, indentWithTab]),
        EditorView.lineWrapping,
        EditorView.updateListener.of((update) => {
          if (update.docChanged) scheduleRun();
        }),
        EditorView.domEventHandlers({
          drop: (event) => takeFiles(event, event.dataTransfer, which),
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
  $("texts").classList.add("stale");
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
  saveState();
  if (!page.seedValid) {
    showTexts([]);
    setStatus(`The seed is a whole number from 0 to ${MAX_SEED}.`, true);
    return;
  }
  const generation = ++latest;
  const request = {
    name: page.name, template: text("template"), grammar: text("grammar"),
    seed: page.seed, first: 0, count: page.count, kept: SHOWN_BYTES,
  };
  const result = await engine.run(request);
  if (result.superseded || generation !== latest) return;
  render(result, request);
}

function render(result, request) {
  rendered++;
  if (result.overrun || result.error) {
    showDiagnostics([]);
    showTexts([]);
    setStatus(result.error ? `The engine failed: ${result.error}.` :
      `Generation ran past its time budget of ${engine.budgetMs / 1000} s and was stopped; ` +
      "the engine has been restarted. A grammar whose tokens keep expanding is the usual cause.",
      true);
    return;
  }
  const { answer } = result;
  lastAnswer = answer;
  showDiagnostics(answer.diagnostics);
  shown = { request, count: answer.texts.length };
  showTexts(answer.texts, request.first, answer.lengths);
  if (result.broken) {
    setStatus(`The engine failed and has been restarted: ${answer.failure.message}`, true);
  } else if (answer.failure && answer.failure.index === null) {
    setStatus(`The files fail: ${answer.failure.message}`, true);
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
  pane.classList.remove("stale");
  pane.replaceChildren(...texts.flatMap((bytes, i) => {
    const head = document.createElement("div");
    head.className = "text-head";
    head.textContent = `Text ${first + i}`;
    const body = document.createElement("pre");
    body.className = bytes.length === 0 ? "text empty" : "text";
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

function showDiagnostics(diagnostics) {
  const lists = { template: [], grammar: [] };
  const items = diagnostics.map((d) => {
    const doc = editors[d.editor].state.doc;
    const { from, to } = diagnosticRange(doc, d);
    const message = `${d.message} [${d.check}]`;
    lists[d.editor].push({ from, to, severity: LINT_SEVERITY[d.severity], message });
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
    localStorage.setItem(STORAGE_KEY, JSON.stringify(state));
  } catch {
    // Private windows may refuse storage; the address still holds the state.
  }
  const ticket = ++saving;
  const fragment = await encodeState(state);
  if (ticket === saving) window.history.replaceState(null, "", `#${fragment}`);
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
  $("download-template").onclick = () =>
    download(baseName(page.name, "playground.tpl"), [text("template")]);
  $("download-grammar").onclick = () =>
    download(baseName(grammarFileName(), "playground.grammar"), [text("grammar")]);
  $("copy-link").onclick = async () => {
    await saveState();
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
