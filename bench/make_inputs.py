#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes a benchmark grammar of N tokens and a template for it, in Tarv's formats.

The grammar is a layered document: word tokens with three one-word expansions each, and
above them sentence, paragraph, chapter and book tokens whose expansions use tokens of the
layer below. Every layer is acyclic, so every run ends, and the text grows with the number
of <book> uses in the template. Sections are written top-down (a token is used in an item
before its own section comes), as people write grammars; with --order they stand in list
order (the default, top-down), children first (each token's section after the sections
of the tokens it uses), in reverse list order, or in random order.

  make_inputs.py --tokens 10000 --out DIR --name load10000 --books 0
  make_inputs.py --tokens 10000 --out DIR --name gen --target-bytes 10000000
  make_inputs.py --tokens 10000 --out DIR --name children10000 --order children
  make_inputs.py --tokens 1000 --out DIR --name names --shuffled-body 1000000
  make_inputs.py --tokens 10000 --out DIR --name chain10000 --chain
  make_inputs.py --tokens 20000 --out DIR --name nested20000 --nested-names

With --shuffled-body M the grammar is instead N plain names, each with the one expansion
"x", and the body holds M of them drawn at random: the cost of many short body tokens.
With --chain it is a chain <t0> .. <tN-1>: each token expands to "w " and the next, or to
"v" (the last only to "v"), and the body is <t0>: a use path as deep as the grammar is
long. With --nested-names it is N names <a<1>> .. <a<N>> that are not bracket runs, each
with the one expansion "w", and <start>, expanding to "ok", which the body uses.

Writes DIR/NAME.grammar and DIR/NAME.template (CRLF line ends). Prints the expected size of
the text in bytes.
"""

import argparse
import random
import sys
from pathlib import Path

SYLLABLES = ["ka", "lo", "mi", "ne", "ru", "sa", "ti", "vo", "an", "el", "or", "us",
             "bre", "dra", "fen", "gol", "hin", "jor", "kel", "mar", "nor", "pel"]

# Uses of the layer below in one expansion, from sentences upwards.
FAN_OUT = {"s": 10, "p": 10, "c": 10, "b": 10}
EXPANSIONS = {"w": 3, "s": 3, "p": 2, "c": 2, "b": 2}


def layer_sizes(tokens):
    """Token counts per layer: one book, and about 90 % words."""
    books = 1
    chapters = max(1, tokens // 1000)
    paragraphs = max(1, tokens // 100)
    sentences = max(1, tokens // 10)
    words = tokens - books - chapters - paragraphs - sentences
    if words < 1:
        sys.exit("make_inputs.py: at least 5 tokens are needed")
    return {"w": words, "s": sentences, "p": paragraphs, "c": chapters, "b": books}


def word(rng):
    return "".join(rng.choice(SYLLABLES) for _ in range(rng.randint(2, 3)))


class Grammar:
    """Tokens by layer, each a list of expansions; an expansion is a list of pieces, each
    ("lit", text) or ("tok", layer, index)."""

    def __init__(self, tokens, seed):
        rng = random.Random(seed)
        self.sizes = layer_sizes(tokens)
        self.layers = {"w": [[[("lit", word(rng))] for _ in range(EXPANSIONS["w"])]
                             for _ in range(self.sizes["w"])]}
        below = {"s": "w", "p": "s", "c": "p", "b": "c"}
        ends = {"s": ". ", "p": "\r\n", "c": "\r\n", "b": "\r\n"}
        for layer in ("s", "p", "c", "b"):
            self.layers[layer] = [
                [self._expansion(rng, below[layer], ends[layer]) for _ in range(EXPANSIONS[layer])]
                for _ in range(self.sizes[layer])]

    def _expansion(self, rng, below, end):
        pieces = []
        for k in range(FAN_OUT_OF[below]):
            if k and below == "w":
                pieces.append(("lit", " "))
            pieces.append(("tok", below, rng.randrange(self.sizes[below])))
        pieces.append(("lit", end))
        return pieces

    def expected_bytes(self):
        """Expected length of one expansion of each token, with uniform choices."""
        expected = {}
        for layer in ("w", "s", "p", "c", "b"):
            expected[layer] = [
                sum(self._piece_bytes(piece, expected) for e in token for piece in e) / len(token)
                for token in self.layers[layer]]
        return expected

    @staticmethod
    def _piece_bytes(piece, expected):
        return len(piece[1]) if piece[0] == "lit" else expected[piece[1]][piece[2]]

    def tokens(self):
        """(layer, index) from the top layer down: the order of the token list."""
        for layer in ("b", "c", "p", "s", "w"):
            for index in range(self.sizes[layer]):
                yield layer, index

    def sections(self, order, seed):
        """(layer, index) in the order the sections are written."""
        listed = list(self.tokens())
        if order == "children":
            return [(layer, index) for layer in ("w", "s", "p", "c", "b")
                    for index in range(self.sizes[layer])]
        if order == "reverse":
            return listed[::-1]
        if order == "random":
            random.Random(seed + 1).shuffle(listed)
        return listed


FAN_OUT_OF = {"w": FAN_OUT["s"], "s": FAN_OUT["p"], "p": FAN_OUT["c"], "c": FAN_OUT["b"]}


def tarv_name(layer, index):
    return f"<{layer}{index}>"


def write_tarv(grammar, out, name, body_tokens, grammar_file, order="list", seed=0):
    lines = ["<grammar>", "<head>", "<tarv_version>1</tarv_version>", "</head>", "<body>",
             "<tokenlist>"]
    lines += [f"<item>{tarv_name(*t)}</item>" for t in grammar.tokens()]
    lines += ["</tokenlist>", "<expansionlist>"]
    for layer, index in grammar.sections(order, seed):
        lines.append(tarv_name(layer, index))
        for expansion in grammar.layers[layer][index]:
            text = "".join(p[1] if p[0] == "lit" else tarv_name(p[1], p[2]) for p in expansion)
            lines.append(f"<item>{text}</item>")
        lines.append(tarv_name(layer, index).replace("<", "</", 1))
    lines += ["</expansionlist>", "</body>", "</grammar>", ""]
    (out / f"{name}.grammar").write_bytes("\r\n".join(lines).encode())
    body = "".join(tarv_name(*t) for t in body_tokens)
    template = ["<template>", "<head>", "<tarv_version>1</tarv_version>",
                f"<grammar_file>{grammar_file}</grammar_file>", "</head>",
                f"<body>{body}</body>", "</template>", ""]
    (out / f"{name}.template").write_bytes("\r\n".join(template).encode())


def write_shuffled(out, name, names, body_tokens, seed):
    rng = random.Random(seed)
    tokens = [f"<n{i}>" for i in range(names)]
    lines = ["<grammar>", "<head>", "<tarv_version>1</tarv_version>", "</head>", "<body>",
             "<tokenlist>"]
    lines += [f"<item>{token}</item>" for token in tokens]
    lines += ["</tokenlist>", "<expansionlist>"]
    for token in tokens:
        lines += [token, "<item>x</item>", token.replace("<", "</", 1)]
    lines += ["</expansionlist>", "</body>", "</grammar>", ""]
    (out / f"{name}.grammar").write_bytes("\r\n".join(lines).encode())
    body = "".join(rng.choice(tokens) for _ in range(body_tokens))
    template = ["<template>", "<head>", "<tarv_version>1</tarv_version>",
                f"<grammar_file>{name}.grammar</grammar_file>", "</head>",
                f"<body>{body}</body>", "</template>", ""]
    (out / f"{name}.template").write_bytes("\r\n".join(template).encode())


def write_lines(path, lines):
    path.write_bytes("\r\n".join(lines + [""]).encode())


def write_template(out, name, body):
    write_lines(out / f"{name}.template",
                ["<template>", "<head>", "<tarv_version>1</tarv_version>",
                 f"<grammar_file>{name}.grammar</grammar_file>", "</head>",
                 f"<body>{body}</body>", "</template>"])


def write_sections(out, name, sections):
    """sections: (token, [expansion text]) in the order written; all are listed."""
    lines = ["<grammar>", "<head>", "<tarv_version>1</tarv_version>", "</head>", "<body>",
             "<tokenlist>"]
    lines += [f"<item>{token}</item>" for token, _ in sections]
    lines += ["</tokenlist>", "<expansionlist>"]
    for token, expansions in sections:
        lines.append(token)
        lines += [f"<item>{text}</item>" for text in expansions]
        lines.append(token.replace("<", "</", 1))
    lines += ["</expansionlist>", "</body>", "</grammar>"]
    write_lines(out / f"{name}.grammar", lines)


def write_chain(out, name, tokens):
    sections = [(f"<t{i}>", [f"w <t{i + 1}>", "v"]) for i in range(tokens - 1)]
    sections.append((f"<t{tokens - 1}>", ["v"]))
    write_sections(out, name, sections)
    write_template(out, name, "<t0>")


def write_nested_names(out, name, names):
    sections = [("<start>", ["ok"])] + [(f"<a<{i}>>", ["w"]) for i in range(1, names + 1)]
    write_sections(out, name, sections)
    write_template(out, name, "<start>")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--tokens", type=int, required=True)
    parser.add_argument("--out", type=Path, required=True)
    parser.add_argument("--name", required=True)
    parser.add_argument("--seed", type=int, default=20240601)
    parser.add_argument("--target-bytes", type=int, default=0,
                        help="template body: as many <b0> as give about this much text; "
                             "without it, one <s0> (about a hundred bytes)")
    parser.add_argument("--shuffled-body", type=int, default=0, metavar="M",
                        help="N names each expanding to x, and a body of M of them at random")
    parser.add_argument("--order", choices=["list", "children", "reverse", "random"],
                        default="list", help="the order in which the sections stand")
    parser.add_argument("--chain", action="store_true",
                        help="a chain of N tokens, each using the next, and a body of <t0>")
    parser.add_argument("--nested-names", action="store_true",
                        help="N names <a<i>> that are not bracket runs, and <start>")
    args = parser.parse_args()

    if args.chain or args.nested_names:
        args.out.mkdir(parents=True, exist_ok=True)
        if args.chain:
            write_chain(args.out, args.name, args.tokens)
            expected = 1.0
            for _ in range(args.tokens - 1):
                expected = (len("w ") + expected + len("v")) / 2
            print(round(expected))
        else:
            write_nested_names(args.out, args.name, args.tokens)
            print(2)
        return
    if args.shuffled_body:
        args.out.mkdir(parents=True, exist_ok=True)
        write_shuffled(args.out, args.name, args.tokens, args.shuffled_body, args.seed)
        print(args.shuffled_body)
        return

    grammar = Grammar(args.tokens, args.seed)
    expected = grammar.expected_bytes()
    if args.target_bytes:
        books = max(1, round(args.target_bytes / expected["b"][0]))
        body_tokens = [("b", 0)] * books
    else:
        body_tokens = [("s", 0)]
    args.out.mkdir(parents=True, exist_ok=True)
    write_tarv(grammar, args.out, args.name, body_tokens, f"{args.name}.grammar", args.order,
               args.seed)
    print(round(sum(expected[layer][index] for layer, index in body_tokens)))


if __name__ == "__main__":
    main()
