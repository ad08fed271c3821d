// SPDX-License-Identifier: MIT
// Tokenizes the example pairs (and a few small fixtures) with the TextMate engine VS Code
// uses, and checks that tags, tokens, compound tokens, section headings, items, prose and
// ignored text each get their scope.
import { readFileSync, readdirSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import oniguruma from 'vscode-oniguruma';
import textmate from 'vscode-textmate';

const here = dirname(fileURLToPath(import.meta.url));
const examples = join(here, '..', '..', 'examples');
const require = createRequire(import.meta.url);
// The grammars as the editor extension's manifest declares them, so the test covers the
// files and scope names that VS Code loads.
const manifest = JSON.parse(readFileSync(join(here, 'package.json'), 'utf8'));
const grammarFiles = Object.fromEntries(
  manifest.contributes.grammars.map((g) => [g.scopeName, g.path]),
);
const languageScopes = Object.fromEntries(
  manifest.contributes.grammars.map((g) => [g.language, g.scopeName]),
);

async function loadRegistry() {
  const wasm = readFileSync(require.resolve('vscode-oniguruma/release/onig.wasm'));
  await oniguruma.loadWASM(wasm.buffer.slice(wasm.byteOffset, wasm.byteOffset + wasm.byteLength));
  return new textmate.Registry({
    onigLib: Promise.resolve({
      createOnigScanner: (patterns) => new oniguruma.OnigScanner(patterns),
      createOnigString: (text) => new oniguruma.OnigString(text),
    }),
    loadGrammar: async (scopeName) => {
      const file = grammarFiles[scopeName];
      if (!file) return null;
      return textmate.parseRawGrammar(readFileSync(join(here, file), 'utf8'), join(here, file));
    },
  });
}

// The scopes of every character of the text, one list per character (line ends get none).
function scopesOf(grammar, text) {
  const perChar = [];
  let state = textmate.INITIAL;
  for (const line of text.split('\n')) {
    const result = grammar.tokenizeLine(line, state);
    for (const token of result.tokens) {
      // The engine's last token may run one past the line, over the line end it adds.
      const end = Math.min(token.endIndex, line.length);
      for (let i = token.startIndex; i < end; i++) perChar.push(token.scopes);
    }
    perChar.push([]);
    state = result.ruleStack;
  }
  return perChar;
}

const failures = [];
function fail(what) {
  failures.push(what);
}

// Each case: the file, the text before the probe, the probe (whose first character is
// checked) and a scope that character must carry.
const cases = [
  ['story.tpl', '', 'A short fable', 'comment.block.ignored.tarv'],
  ['story.tpl', '<', 'template>', 'entity.name.tag.tarv'],
  ['story.tpl', '<tarv_version>', '1<', 'constant.numeric.version.tarv'],
  ['story.tpl', '<grammar_file>', 'story.grammar', 'string.unquoted.file-name.tarv'],
  ['story.tpl', '<body>', 'Once upon', 'meta.prose.tarv'],
  ['story.tpl', 'there lived a <', 'named<hero>', 'keyword.control.compound.tarv'],
  ['story.tpl', '<named', '<hero>', 'variable.parameter.alias.tarv'],
  ['story.tpl', '<named<hero>', '<creature>', 'variable.other.token.tarv'],
  ['story.tpl', '<named<hero><creature', '>>', 'meta.compound-token.tarv'],
  ['story.tpl', '<name> was ', '<trait>', 'variable.other.token.tarv'],
  ['story.tpl', '<trait>', ', and everyone', 'meta.prose.tarv'],
  ['story.tpl', '<systematic<task>', '<trial>', 'variable.other.token.tarv'],
  ['letter.tpl', '', 'A letter home', 'comment.block.ignored.tarv'],
  ['letter.tpl', '<systematic', '<more_news>', 'variable.parameter.alias.tarv'],
  ['letter.tpl', 'Write soon, ', '<friend>', 'variable.other.token.tarv'],
  ['blurb.tpl', '<', 'named<product>', 'keyword.control.compound.tarv'],
  ['blurb.tpl', 'Only $', '<price>', 'variable.other.token.tarv'],
  ['story.grammar', '', 'The grammar of', 'comment.block.ignored.tarv'],
  ['story.grammar', '<', 'tokenlist>', 'entity.name.tag.tarv'],
  ['story.grammar', '<tokenlist>\n<item>', '<village>', 'variable.other.token.tarv'],
  ['story.grammar', '<tokenlist>\n<item>', '<village>', 'meta.token-list.tarv'],
  ['story.grammar', '', 'The hero and its home', 'comment.block.ignored.tarv'],
  ['story.grammar', 'all story long.\n', '<village>', 'entity.name.section.tarv'],
  ['story.grammar', '<village>\n<item>', 'Hollowmere', 'string.unquoted.item.tarv'],
  ['story.grammar', '<village>\n<item>', 'Hollowmere', 'meta.section.tarv'],
  ['story.grammar', '', '</village>', 'entity.name.section.tarv'],
  ['story.grammar', '</village>\n', '<creature>', 'entity.name.section.tarv'],
  ['story.grammar', '<creature>\n<item>', '<coat>', 'variable.other.token.tarv'],
  ['story.grammar', '<creature>\n<item><coat>', ' <animal>', 'string.unquoted.item.tarv'],
  ['letter.grammar', '<', 'expansionlist>', 'entity.name.tag.tarv'],
  ['blurb.grammar', '<', 'item>', 'entity.name.tag.tarv'],
  ['fixture.tpl', '<', 'other<x><y>>', 'invalid.illegal.keyword.tarv'],
  ['fixture.tpl', '<named<h><named', '<x>', 'variable.parameter.alias.tarv'],
  ['fixture.tpl', '<named<h><named<x>', '<y>', 'variable.other.token.tarv'],
  ['fixture.tpl', '<y>>>', ' and <h>', 'meta.prose.tarv'],
  ['fixture.grammar', '<item>', '<named<x><y>>', 'invalid.illegal.compound-token.tarv'],
  ['fixture.grammar', '</x>\n', 'words', 'comment.block.ignored.tarv'],
];

const fixtures = {
  'fixture.tpl': '<template>\n<head>\n<tarv_version>1</tarv_version>\n' +
    '<grammar_file>fixture.grammar</grammar_file>\n</head>\n' +
    '<body><other<x><y>> <named<h><named<x><y>>> and <h>\n</body>\n</template>\n',
  'fixture.grammar': '<grammar>\n<head>\n<tarv_version>1</tarv_version>\n</head>\n<body>\n' +
    '<tokenlist>\n<item><x></item>\n</tokenlist>\n<expansionlist>\n' +
    '<x>\n<item><named<x><y>></item>\n</x>\nwords\n</expansionlist>\n</body>\n</grammar>\n',
};

function readInput(name) {
  return fixtures[name] ?? readFileSync(join(examples, name), 'utf8');
}

function scopeNameFor(name) {
  const extension = name.slice(name.lastIndexOf('.'));
  const language = manifest.contributes.languages.find((l) => l.extensions.includes(extension));
  return languageScopes[language.id];
}

function checkCase(scopes, text, [name, before, probe, wanted]) {
  const at = text.indexOf(before + probe);
  if (at < 0) return fail(`${name}: "${before + probe}" is not in the file`);
  const got = scopes[at + before.length];
  if (!got.includes(wanted)) {
    fail(`${name}: "${probe}" after "${before}" has ${got.join(' ')}, not ${wanted}`);
  }
}

// Nothing is left with the root scope alone: every byte is a tag, a token, text or ignored.
function checkEverythingScoped(scopes, text, name) {
  for (let i = 0; i < text.length; i++) {
    if (text[i] !== '\n' && scopes[i].length < 2) {
      const line = text.slice(0, i).split('\n').length;
      return fail(`${name}:${line}: "${text[i]}" has no scope beyond the root`);
    }
  }
}

const registry = await loadRegistry();
const names = [...readdirSync(examples).filter((n) => /\.(tpl|grammar)$/.test(n)), ...Object.keys(fixtures)];
for (const name of names) {
  const text = readInput(name);
  const scopes = scopesOf(await registry.loadGrammar(scopeNameFor(name)), text);
  checkEverythingScoped(scopes, text, name);
  for (const c of cases.filter(([file]) => file === name)) checkCase(scopes, text, c);
}
for (const name of new Set(cases.map(([file]) => file))) {
  if (!names.includes(name)) fail(`${name}: no such example`);
}
if (failures.length) {
  console.error(failures.join('\n'));
  process.exit(1);
}
console.log('textmate: every example and fixture gets the scopes it should');
