#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes a grammar shaped like a large one written by people, and a template for it.

About 8 MB: 25,000 tokens in 166 groups (a topic each: its names, its phrases, its
lines), about 160,000 items of 3 to 60 bytes of words, each using 0 to 4 tokens of its own
group. The tokens of a group form layers without a cycle: the lowest are word tokens whose
items are plain words, and a token uses only tokens of lower layers of its group, each
token below the top used by at least one item, so that nothing is left unreached. The
sections come in random order, as a grammar edited for years ends up; the template's
body uses each group's top token once, with a line of prose before it.

  make_real_grammar.py --out DIR --name real

Writes DIR/NAME.grammar and DIR/NAME.template (CRLF line ends), the same bytes for the same
--seed. Prints the grammar's size in bytes.
"""

import argparse
import random
from pathlib import Path

SYLLABLES = ["ka", "lo", "mi", "ne", "ru", "sa", "ti", "vo", "an", "el", "or", "us",
             "bre", "dra", "fen", "gol", "hin", "jor", "kel", "mar", "nor", "pel",
             "qua", "ris", "sto", "tun", "wel", "yar", "zim", "ph", "th", "ck"]

# Layers of a group from the bottom: word tokens, then phrases and lines built on them,
# and one top token per group. Shares of the tokens that are not the top one.
LAYERS = ["w", "p", "l", "top"]
SHARES = [0.58, 0.27, 0.15]
# Uses of lower tokens in an item above the words, drawn from this list; the top token's
# items use 2 to 4 each, enough to reach every token of the layer below.
USES_PER_ITEM = [0, 1, 1, 2, 2, 3, 4]


def make_word(rng):
    return "".join(rng.choice(SYLLABLES) for _ in range(rng.randint(1, 3)))


def words(rng, vocabulary, low, high):
    """Words joined by spaces, low to high bytes long."""
    target = rng.randint(low, high)
    text = rng.choice(vocabulary)
    while len(text) < target:
        word = rng.choice(vocabulary)
        if len(text) + 1 + len(word) > high:
            break
        text += " " + word
    return text if len(text) >= low else text + "s" * (low - len(text))


def group_sizes(groups, tokens):
    base, extra = divmod(tokens, groups)
    return [base + (1 if g < extra else 0) for g in range(groups)]


def layer_sizes(size):
    below_top = size - 1
    counts = [max(1, round(below_top * share)) for share in SHARES]
    counts[0] += below_top - sum(counts)
    return counts + [1]


def item_count(rng):
    return rng.randint(1, 6) + rng.randint(0, 6)


class Group:
    """One topic: names[layer] is a list of token names; items[name] its expansions."""

    def __init__(self, rng, vocabulary, topic, size):
        counts = layer_sizes(size)
        self.names = [[f"<{topic}_{LAYERS[layer]}{i}>" for i in range(count)]
                      for layer, count in enumerate(counts)]
        self.items = {}
        for name in self.names[0]:
            self.items[name] = [words(rng, vocabulary, 3, 16) for _ in range(item_count(rng))]
        for layer in range(1, len(LAYERS)):
            self._fill_layer(rng, vocabulary, layer)

    def _fill_layer(self, rng, vocabulary, layer):
        """Items of one layer: every token of the layer below is used at least once, the
        other uses are drawn from all lower layers, mostly the one just below."""
        below = self.names[layer - 1]
        lower = [name for names in self.names[:layer] for name in names]
        top = layer == len(LAYERS) - 1
        shapes = []
        for name in self.names[layer]:
            count = item_count(rng)
            if top:
                count = max(count, -(-len(below) // 2))
            for _ in range(count):
                shapes.append((name, rng.randint(2, 4) if top else rng.choice(USES_PER_ITEM)))
        slots = sum(uses for _, uses in shapes)
        if slots < len(below):
            raise SystemExit("make_real_grammar.py: too few uses for the layer below")
        uses = rng.sample(below, len(below))
        while len(uses) < slots:
            uses.append(rng.choice(below) if rng.random() < 0.8 else rng.choice(lower))
        rng.shuffle(uses)
        for name, count in shapes:
            pieces = [words(rng, vocabulary, 3, rng.randint(3, 60))]
            for _ in range(count):
                pieces.insert(rng.randint(0, len(pieces)), uses.pop())
            self.items.setdefault(name, []).append(" ".join(pieces))

    def top(self):
        return self.names[-1][0]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--out", type=Path, required=True)
    parser.add_argument("--name", required=True)
    parser.add_argument("--seed", type=int, default=20240817)
    parser.add_argument("--groups", type=int, default=166)
    parser.add_argument("--tokens", type=int, default=25000)
    args = parser.parse_args()

    rng = random.Random(args.seed)
    vocabulary = sorted({make_word(rng) for _ in range(4000)})
    topics = []
    while len(topics) < args.groups:
        topic = "".join(rng.choice(SYLLABLES) for _ in range(3))
        if topic not in topics:
            topics.append(topic)
    groups = [Group(rng, vocabulary, topic, size)
              for topic, size in zip(topics, group_sizes(args.groups, args.tokens))]

    listed = [name for group in groups for names in group.names for name in names]
    sections = [(name, items) for group in groups for name, items in group.items.items()]
    rng.shuffle(sections)
    lines = ["<grammar>", "<head>", "<tarv_version>1</tarv_version>", "</head>", "<body>",
             "<tokenlist>"]
    lines += [f"<item>{name}</item>" for name in listed]
    lines += ["</tokenlist>", "<expansionlist>"]
    for name, items in sections:
        lines.append(name)
        lines += [f"<item>{item}</item>" for item in items]
        lines.append(name.replace("<", "</", 1))
    lines += ["</expansionlist>", "</body>", "</grammar>", ""]
    grammar = "\r\n".join(lines).encode()
    args.out.mkdir(parents=True, exist_ok=True)
    (args.out / f"{args.name}.grammar").write_bytes(grammar)

    body = "".join(f"{words(rng, vocabulary, 20, 80).capitalize()}: {group.top()}\r\n"
                   for group in groups)
    template = ["<template>", "<head>", "<tarv_version>1</tarv_version>",
                f"<grammar_file>{args.name}.grammar</grammar_file>", "</head>",
                f"<body>{body}</body>", "</template>", ""]
    (args.out / f"{args.name}.template").write_bytes("\r\n".join(template).encode())
    print(len(grammar))


if __name__ == "__main__":
    main()
