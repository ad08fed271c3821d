// Runs the engine (tarv-engine.js and .wasm, the library compiled with emscripten) off the
// page's thread, so that a slow grammar never blocks the editors. One request at a time:
//   in:  {id, name, template, grammar, seed, first, count}
//   out: {id, answer: {grammarName, diagnostics, texts: [Uint8Array], failure}}
/* global importScripts, TarvEngine */
importScripts("tarv-engine.js");

const engine = TarvEngine({ locateFile: (file) => file });
const encoder = new TextEncoder();

function copyIn(module, bytes) {
  const pointer = module._tarv_web_alloc(bytes.length);
  module.HEAPU8.set(bytes, pointer);
  return pointer;
}

function run(module, request) {
  const inputs = [request.name, request.template, request.grammar].map((s) => encoder.encode(s));
  const pointers = inputs.map((bytes) => copyIn(module, bytes));
  try {
    const size = module._tarv_web_run(
      pointers[0], inputs[0].length, pointers[1], inputs[1].length, pointers[2],
      inputs[2].length, request.seed, request.first, request.count);
    const bytes = module.HEAPU8.slice(module._tarv_web_answer(), module._tarv_web_answer() + size);
    const headerEnd = bytes.indexOf(10);
    const answer = JSON.parse(new TextDecoder().decode(bytes.subarray(0, headerEnd)));
    let at = headerEnd + 1;
    answer.texts = answer.texts.map((length) => bytes.slice(at, (at += length)));
    return answer;
  } finally {
    pointers.forEach((pointer) => module._tarv_web_free(pointer));
  }
}

self.onmessage = async ({ data: request }) => {
  const module = await engine;
  let answer;
  try {
    answer = run(module, request);
  } catch (error) {
    answer = { grammarName: "", diagnostics: [], texts: [],
               failure: { index: null, message: `the engine stopped: ${error}` } };
  }
  self.postMessage({ id: request.id, answer }, answer.texts.map((t) => t.buffer));
};
