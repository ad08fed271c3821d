// SPDX-License-Identifier: MIT
// Highlighting for Tarv's two file kinds. Outline tags (<template>, <item>, a grammar's
// section tags) are tags; inside a template's body and a grammar's items, a bracket run is a
// token: a simple token <noun>, or a compound token <named<hero><noun>> whose keyword, alias
// and target are told apart. A run that is neither is marked invalid. Text that Tarv ignores
// (outside every element it reads) is shown as a comment.
import { StreamLanguage, HighlightStyle } from "@codemirror/language";
import { tags } from "@lezer/highlight";

const KEYWORDS = new Set(["named", "systematic"]);

// The balanced bracket run starting at text[0] === "<", or null when it does not close on
// this line.
function bracketRun(text) {
  let depth = 0;
  for (let i = 0; i < text.length; i++) {
    if (text[i] === "<") depth++;
    else if (text[i] === ">" && --depth === 0) return text.slice(0, i + 1);
  }
  return null;
}

// [length, style] pieces of one token, compound tokens taken apart recursively.
export function tokenPieces(run) {
  const n = run.length;
  const lt = run.indexOf("<", 1);
  const gt = run.indexOf(">", 1);
  const compound =
    n > 0 && run[0] === "<" && run[n - 1] === ">" && lt > 0 && gt > 0 && lt < gt &&
    run[gt + 1] === "<";
  if (compound) {
    const keyword = run.slice(1, lt);
    return [
      [lt, KEYWORDS.has(keyword) ? "keyword" : "invalid"],
      [gt - lt + 1, "labelName"],
      ...tokenPieces(run.slice(gt + 1, n - 1)),
      [1, KEYWORDS.has(keyword) ? "keyword" : "invalid"],
    ];
  }
  const simple = n > 1 && run[0] === "<" && lt < 0 && gt === n - 1;
  return [[n, simple ? "variableName" : "invalid"]];
}

function tarvLanguage(kind) {
  // Where tokens stand: a template's body, a grammar's items.
  const tokenOpen = kind === "template" ? "<body>" : "<item>";
  const tokenClose = kind === "template" ? "</body>" : "</item>";
  function token(stream, state) {
      if (state.pieces.length > 0) {
        const [length, style] = state.pieces.shift();
        for (let i = 0; i < length && !stream.eol(); i++) stream.next();
        return style;
      }
      const rest = stream.string.slice(stream.pos);
      if (rest.startsWith(tokenClose)) {
        stream.pos += tokenClose.length;
        state.inTokens = false;
        return "tagName";
      }
      if (state.inTokens) {
        if (stream.peek() === "<") {
          const run = bracketRun(rest);
          if (run === null) {
            stream.skipToEnd();
            return "invalid";
          }
          state.pieces = tokenPieces(run);
          return token(stream, state);
        }
        stream.next();
        while (!stream.eol() && stream.peek() !== "<") stream.next();
        return null;
      }
      const tag = /^<\/?[^<>\s]*>/.exec(rest);
      if (tag) {
        stream.pos += tag[0].length;
        if (tag[0] === tokenOpen) state.inTokens = true;
        if (tag[0] === "<tarv_version>" || tag[0] === "<grammar_file>") state.inValue = true;
        if (tag[0] === "</tarv_version>" || tag[0] === "</grammar_file>") state.inValue = false;
        return "tagName";
      }
      stream.next();
      while (!stream.eol() && stream.peek() !== "<") stream.next();
      return state.inValue ? "string" : "comment";
  }
  return StreamLanguage.define({
    name: `tarv-${kind}`,
    startState: () => ({ inTokens: false, inValue: false, pieces: [] }),
    copyState: (s) => ({ inTokens: s.inTokens, inValue: s.inValue, pieces: s.pieces.slice() }),
    token,
  });
}

export const templateLanguage = tarvLanguage("template");
export const grammarLanguage = tarvLanguage("grammar");

export const tarvHighlightStyle = HighlightStyle.define([
  { tag: tags.tagName, color: "#6b4fa3" },
  { tag: tags.variableName, color: "#0b6e4f", fontWeight: "600" },
  { tag: tags.labelName, color: "#b35c00", fontWeight: "600" },
  { tag: tags.keyword, color: "#1d4ed8", fontWeight: "600" },
  { tag: tags.string, color: "#7a3e00" },
  { tag: tags.comment, color: "#7c7c7c", fontStyle: "italic" },
  { tag: tags.invalid, color: "#c00", textDecoration: "underline wavy" },
]);
