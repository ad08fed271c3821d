// SPDX-License-Identifier: MIT
// A small page bundled with esbuild: text 3 of seed 1234567 from the page itself, and text 4
// from a Web Worker, each written into the page.
import { compile } from "tarv";
import { NAMES, template } from "../pairs.mjs";

const program = compile(template("<greeting>, <greeting>!"), NAMES);
document.getElementById("page").textContent = program.generator(1234567).textAt(3);

const worker = new Worker(new URL("./worker.js", import.meta.url), { type: "module" });
worker.onmessage = ({ data }) => { document.getElementById("worker").textContent = data; };
worker.onerror = (event) => { document.getElementById("worker").textContent = `error: ${event.message}`; };
