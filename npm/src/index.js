// SPDX-License-Identifier: MIT
// The package for browsers and Web Workers (through a bundler): the module's bytes are
// fetched from beside this file, once, at import.
import { loadEngine } from "./engine.js";

export { TarvError, formatDiagnostic } from "./engine.js";

async function fetchModule() {
  const url = new URL("./tarv-engine.wasm", import.meta.url);
  const response = await fetch(url);
  if (!response.ok) throw new Error(`tarv: cannot fetch ${url}: HTTP ${response.status}`);
  return response.arrayBuffer();
}

const { api } = await loadEngine(await fetchModule());

export const { compile, check, grammarFileName } = api;
