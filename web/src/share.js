// SPDX-License-Identifier: MIT
// The page's state in its address: JSON, deflated with the browser's CompressionStream,
// written as base64url after "#s=". A link reproduces the files, the name, seed and count.

async function pipeThrough(bytes, transform) {
  const stream = new Blob([bytes]).stream().pipeThrough(transform);
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

function toBase64Url(bytes) {
  let binary = "";
  for (let i = 0; i < bytes.length; i += 0x8000) {
    binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  }
  return btoa(binary).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

function fromBase64Url(text) {
  const binary = atob(text.replace(/-/g, "+").replace(/_/g, "/"));
  return Uint8Array.from(binary, (c) => c.charCodeAt(0));
}

export async function encodeState(state) {
  const json = new TextEncoder().encode(JSON.stringify(state));
  return "s=" + toBase64Url(await pipeThrough(json, new CompressionStream("deflate-raw")));
}

// The state in a fragment (without its "#"), or null when it holds none or cannot be read.
export async function decodeState(fragment) {
  if (!fragment.startsWith("s=")) return null;
  try {
    const json = await pipeThrough(fromBase64Url(fragment.slice(2)),
                                   new DecompressionStream("deflate-raw"));
    return validState(JSON.parse(new TextDecoder("utf-8", { fatal: true }).decode(json)));
  } catch {
    return null;
  }
}

export function validState(state) {
  if (state === null || typeof state !== "object") return null;
  const { template, grammar, name, seed, count } = state;
  if (typeof template !== "string" || typeof grammar !== "string") return null;
  return {
    template,
    grammar,
    name: typeof name === "string" && name !== "" ? name : "playground.tpl",
    seed: Number.isInteger(seed) && seed >= 0 && seed <= 0xffffffff ? seed : 0,
    count: Number.isInteger(count) && count >= 1 && count <= 100 ? count : 10,
  };
}
