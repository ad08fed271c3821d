// SPDX-License-Identifier: MIT
// Small pairs written for the tests, as strings.
export function template(body, grammarFile = "names.grammar") {
  return "<template>\n<head>\n<tarv_version>1</tarv_version>\n" +
    `<grammar_file>${grammarFile}</grammar_file>\n</head>\n<body>${body}</body>\n</template>\n`;
}

// `tokens` maps each token's name to its expansions.
export function grammar(tokens) {
  const names = Object.keys(tokens);
  return "<grammar>\n<head>\n<tarv_version>1</tarv_version>\n</head>\n<body>\n<tokenlist>\n" +
    names.map((name) => `<item><${name}></item>\n`).join("") + "</tokenlist>\n<expansionlist>\n" +
    names.map((name) => `<${name}>\n${tokens[name].map((e) => `<item>${e}</item>\n`).join("")}` +
      `</${name}>\n`).join("") + "</expansionlist>\n</body>\n</grammar>\n";
}

export const NAMES = grammar({ name: ["Ann", "Bob", "Cy"], greeting: ["Hello <name>", "Hi <name>"] });
