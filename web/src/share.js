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

// The state is deflated in a worker of its own, made from this source: a CompressionStream
// holds the thread it runs on for the whole of a large state (0.4 s for 8 MB), and on the
// page's thread that would hold up the keys typed meanwhile.
const DEFLATER = `onmessage = async ({ data: { id, state } }) => {
  const json = new TextEncoder().encode(JSON.stringify(state));
  const stream = new Blob([json]).stream().pipeThrough(new CompressionStream("deflate-raw"));
  const deflated = new Uint8Array(await new Response(stream).arrayBuffer());
  postMessage({ id, deflated }, [deflated.buffer]);
};`;
let deflater = null;
const deflating = new Map();  // id -> {resolve, state}
let lastDeflate = 0;

function deflateHere(state) {
  const json = new TextEncoder().encode(JSON.stringify(state));
  return pipeThrough(json, new CompressionStream("deflate-raw"));
}

function startDeflater() {
  const worker = new Worker(URL.createObjectURL(new Blob([DEFLATER], { type: "text/javascript" })));
  const settle = (id, deflated) => {
    deflating.get(id).resolve(deflated);
    deflating.delete(id);
  };
  worker.onmessage = ({ data: { id, deflated } }) => settle(id, deflated);
  // A page whose policy refuses such a worker deflates on its own thread from then on.
  worker.onerror = (event) => {
    event.preventDefault();
    deflater = { postMessage: ({ id, state }) => settle(id, deflateHere(state)) };
    for (const [id, { state }] of deflating) deflater.postMessage({ id, state });
  };
  return worker;
}

function deflate(state) {
  deflater ??= startDeflater();
  const id = ++lastDeflate;
  return new Promise((resolve) => {
    deflating.set(id, { resolve, state });
    deflater.postMessage({ id, state });
  });
}

// The state as a fragment (without its "#"), and its length; a fragment longer than
// `maxLength` is not written out (null), as no address could hold it.
export async function encodeState(state, maxLength = Infinity) {
  const deflated = await deflate(state);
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
