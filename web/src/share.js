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

// The length of base64url, unpadded, for `size` bytes.
function base64UrlLength(size) {
  return Math.floor(size / 3) * 4 + (size % 3 === 0 ? 0 : size % 3 + 1);
}

// The state as a fragment (without its "#"), and its length; a fragment longer than
// `maxLength` is not written out (null), as no address could hold it.
export async function encodeState(state, maxLength = Infinity) {
  const json = new TextEncoder().encode(JSON.stringify(state));
  const deflated = await pipeThrough(json, new CompressionStream("deflate-raw"));
  const length = 2 + base64UrlLength(deflated.length);
  return { fragment: length > maxLength ? null : "s=" + toBase64Url(deflated), length };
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
