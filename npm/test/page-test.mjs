// SPDX-License-Identifier: MIT
// The package in a browser: page/ bundled with esbuild (ES modules, as the README shows),
// served over http and loaded in Debian's headless chromium, driven by puppeteer-core. The
// page and its worker must write the texts that Node.js gives for the same seed and index.
import { execFileSync } from "node:child_process";
import { copyFileSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { extname, join } from "node:path";
import { build } from "esbuild";
import puppeteer from "puppeteer-core";
import { compile } from "tarv";
import { NAMES, template } from "./pairs.mjs";

const here = new URL(".", import.meta.url).pathname;
const out = mkdtempSync(join(tmpdir(), "tarv-page-"));
await build({ entryPoints: [join(here, "page/main.js"), join(here, "page/worker.js")],
              bundle: true, format: "esm", platform: "browser", outdir: out, logLevel: "warning" });
copyFileSync(join(here, "page/index.html"), join(out, "index.html"));
// esbuild leaves the module's file to the page: it is served beside the bundle.
copyFileSync(join(here, "node_modules/tarv/tarv-engine.wasm"), join(out, "tarv-engine.wasm"));

const types = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm" };
const server = createServer((request, response) => {
  try {
    const body = readFileSync(join(out, new URL(request.url, "http://x").pathname));
    response.writeHead(200, { "content-type": types[extname(request.url)] ?? "text/plain" });
    response.end(body);
  } catch {
    response.writeHead(404).end();
  }
});
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));

const chromium = process.env.TARV_CHROMIUM ||
  execFileSync("sh", ["-c", "command -v chromium-headless-shell || command -v chromium"])
    .toString().trim();
const browser = await puppeteer.launch({ executablePath: chromium, headless: true,
  args: ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking"] });
let failed = false;
try {
  const page = await browser.newPage();
  const errors = [];
  page.on("console", (message) => message.type() === "error" && errors.push(message.text()));
  page.on("pageerror", (error) => errors.push(String(error)));
  await page.goto(`http://127.0.0.1:${server.address().port}/index.html`);
  await page.waitForFunction(() => document.getElementById("page").textContent &&
    document.getElementById("worker").textContent, { timeout: 30000 });
  const shown = await page.evaluate(() => ["page", "worker"].map(
    (id) => document.getElementById(id).textContent));
  const generator = compile(template("<greeting>, <greeting>!"), NAMES).generator(1234567);
  const expected = [generator.textAt(3), generator.textAt(4)];
  for (const [i, where] of ["the page", "its worker"].entries()) {
    const ok = shown[i] === expected[i];
    failed ||= !ok;
    console.log(`${ok ? "ok  " : "FAIL"}  ${where} wrote ${JSON.stringify(shown[i])}` +
      (ok ? "" : `, expected ${JSON.stringify(expected[i])}`));
  }
  if (errors.length > 0) {
    failed = true;
    console.log(`FAIL  console errors: ${errors.join("; ")}`);
  }
} finally {
  await browser.close();
  server.close();
  rmSync(out, { recursive: true });
}
process.exit(failed ? 1 : 0);
