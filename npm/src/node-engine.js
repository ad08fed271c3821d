// SPDX-License-Identifier: MIT
// The module under Node.js, loaded once for both entries (tarv and tarv/node): its bytes are
// read from beside this file at import. Node's fetch reads no file: URL, hence this file.
import { readFileSync } from "node:fs";
import { loadEngine } from "./engine.js";

export const { api } = await loadEngine(readFileSync(new URL("./tarv-engine.wasm", import.meta.url)));
