// SPDX-License-Identifier: MIT
// Runs the engine (the npm package's module: the library compiled with emscripten) off the
// page's thread, so that a slow grammar never blocks the editors. One request at a time:
//   in:  {id, name, template, grammar, seed, first, count, kept, traces, usage}
//   out: {id, bytes, broken}: the answer as CWeb_Engine.h writes it, which EngineClient
//        reads into {grammarName, diagnostics, texts: [Uint8Array], lengths, failure}
// "texts" holds the first `kept` bytes of each text (every byte when `kept` is left out),
// "lengths" each text's whole length; with `traces`, "traces" and "tracesComplete", and with
// `usage` (a count of texts), "usage", as CWeb_Engine.h gives them. "broken" says the module itself failed (out of
// memory, say) and must not be used again.
// Once the files are read, before the texts are made, it posts {id, read: true}.
// An editor's question instead: {id, ask: "complete" or "definition", inGrammar, template,
// grammar, line, column} answers {id, answer, broken} with CWeb_Analysis.h's answer.
// A module worker; it answers every message, so nothing here waits at the top level.
import { loadEngine } from "tarv-package/engine.js";

async function loadModule() {
  const response = await fetch("tarv-engine.wasm");
  if (!response.ok) throw new Error(`tarv-engine.wasm: HTTP ${response.status}`);
  return (await loadEngine(await response.arrayBuffer())).module;
}

const engine = loadModule();
const encoder = new TextEncoder();
const WHOLE_TEXT = 0xffffffff;

function copyIn(module, bytes) {
  const pointer = module._tarv_web_alloc(bytes.length);
  module.HEAPU8.set(bytes, pointer);
  return pointer;
}

function run(module, request) {
  const inputs = [request.name, request.template, request.grammar].map((s) => encoder.encode(s));
  const pointers = inputs.map((bytes) => copyIn(module, bytes));
  try {
    // The files are read first, and the page told: what is left is generation.
    module._tarv_web_read(pointers[0], inputs[0].length, pointers[1], inputs[1].length,
                          pointers[2], inputs[2].length);
    self.postMessage({ id: request.id, read: true });
    const size = module._tarv_web_run(
      pointers[0], inputs[0].length, pointers[1], inputs[1].length, pointers[2],
      inputs[2].length, request.seed, request.first, request.count, request.kept ?? WHOLE_TEXT,
      request.traces ? 1 : 0, request.usage ?? 0);
    // The answer's bytes go to the page as they are, moved rather than copied: the page reads
    // them, which costs less than reading them here and copying what was read.
    return module.HEAPU8.slice(module._tarv_web_answer(), module._tarv_web_answer() + size);
  } finally {
    pointers.forEach((pointer) => module._tarv_web_free(pointer));
  }
}

function ask(module, request) {
  const inputs = [request.template, request.grammar].map((s) => encoder.encode(s));
  const pointers = inputs.map((bytes) => copyIn(module, bytes));
  try {
    const call = request.ask === "complete" ? module._tarv_web_complete : module._tarv_web_definition;
    const size = call(request.inGrammar ? 1 : 0, pointers[0], inputs[0].length, pointers[1],
                      inputs[1].length, request.line, request.column);
    const bytes = module.HEAPU8.subarray(module._tarv_web_answer(), module._tarv_web_answer() + size);
    return JSON.parse(new TextDecoder().decode(bytes));
  } finally {
    pointers.forEach((pointer) => module._tarv_web_free(pointer));
  }
}

function failed(request, message) {
  const answer = { grammarName: "", diagnostics: [], texts: [], lengths: [],
                   failure: { index: null, message } };
  self.postMessage({ id: request.id, answer, broken: true });
}

self.onmessage = async ({ data: request }) => {
  let module;
  try {
    module = await engine;
  } catch (error) {
    failed(request, `the engine could not load: ${error}`);
    return;
  }
  try {
    if (request.ask) {
      self.postMessage({ id: request.id, answer: ask(module, request), broken: false });
    } else {
      const bytes = run(module, request);
      self.postMessage({ id: request.id, bytes, broken: false }, [bytes.buffer]);
    }
  } catch (error) {
    failed(request, `the engine stopped: ${error}`);
  }
};
