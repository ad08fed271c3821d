// SPDX-License-Identifier: MIT
// Bytes as JavaScript sees them: texts decoded as tarv-gen decodes them, and the library's
// byte columns as UTF-16 columns.
const decoder = new TextDecoder();
const strictDecoder = new TextDecoder("utf-8", { fatal: true });

// The length of the UTF-8 sequence at `at`, or 0 when no valid one starts there.
function sequenceAt(bytes, at) {
  const lead = bytes[at];
  if (lead < 0x80) return 1;
  let length, low = 0x80, high = 0xbf;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    if (lead === 0xe0) low = 0xa0;
    if (lead === 0xed) high = 0x9f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead === 0xf0) low = 0x90;
    if (lead === 0xf4) high = 0x8f;
  } else {
    return 0;
  }
  if (at + length > bytes.length || bytes[at + 1] < low || bytes[at + 1] > high) return 0;
  for (let i = 2; i < length; ++i) {
    if (bytes[at + i] < 0x80 || bytes[at + i] > 0xbf) return 0;
  }
  return length;
}

// Bytes that are not UTF-8 become U+FFFD, one for each byte, as in tarv-gen's JSON lines.
// TextDecoder gives one U+FFFD for some runs of bad bytes, so a text that is not UTF-8 is
// decoded again byte by byte.
export function decodeText(bytes) {
  try {
    return strictDecoder.decode(bytes);
  } catch {
    return decodeByBytes(bytes);
  }
}

function decodeByBytes(bytes) {
  let out = "";
  let runStart = 0;
  for (let at = 0; at < bytes.length;) {
    const length = sequenceAt(bytes, at);
    if (length > 0) {
      at += length;
      continue;
    }
    out += decoder.decode(bytes.subarray(runStart, at)) + "\uFFFD";
    runStart = ++at;
  }
  return out + decoder.decode(bytes.subarray(runStart));
}

// The library counts columns in bytes; JavaScript counts UTF-16 units. A byte that is not
// UTF-8 counts as one unit, as U+FFFD does in decodeText.
export class LineMap {
  constructor(bytes) {
    this.bytes = bytes;
    this.starts = null;
  }

  lineStart(line) {
    if (!this.starts) {
      this.starts = [0];
      for (let i = this.bytes.indexOf(10); i >= 0; i = this.bytes.indexOf(10, i + 1)) {
        this.starts.push(i + 1);
      }
    }
    return this.starts[Math.min(line, this.starts.length) - 1];
  }

  // The UTF-16 units of the characters that start in the line's first `count` bytes.
  unitsBefore(line, count) {
    const start = this.lineStart(line);
    const end = Math.min(start + count, this.bytes.length);
    let units = 0;
    for (let at = start; at < end;) {
      const length = sequenceAt(this.bytes, at) || 1;
      units += length === 4 ? 2 : 1;
      at += length;
    }
    return units;
  }
}

// For byte offsets into `bytes`, the UTF-16 offsets into decodeText(bytes): a Map from each
// offset to its units. One pass over the text however many offsets there are.
export function unitOffsets(bytes, offsets) {
  const sorted = [...new Set(offsets)].sort((a, b) => a - b);
  const units = new Map();
  let at = 0;
  let count = 0;
  for (const offset of sorted) {
    while (at < offset && at < bytes.length) {
      const length = sequenceAt(bytes, at) || 1;
      count += length === 4 ? 2 : 1;
      at += length;
    }
    units.set(offset, count);
  }
  return units;
}
