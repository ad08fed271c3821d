// SPDX-License-Identifier: MIT
// The package under Node.js: the same calls as in a browser (index.js).
import { api } from "./node-engine.js";

export { TarvError, formatDiagnostic } from "./engine.js";

export const { compile, check, grammarFileName } = api;
