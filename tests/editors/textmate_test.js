// The VS Code extension under node: its TextMate grammar run through vscode-textmate and
// vscode-oniguruma (the engine VS Code uses) on the highlight table, and its problem matchers
// on the diagnostic zvasm writes when a run fails.
// Usage: node textmate_test.js NODE_MODULES_DIR SOURCE_DIR ZVASM
'use strict';

const childProcess = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const [modulesDir, sourceDir, zvasm] = process.argv.slice(2);
const vsctm = require(path.join(modulesDir, 'vscode-textmate'));
const oniguruma = require(path.join(modulesDir, 'vscode-oniguruma'));

const extensionDir = path.join(sourceDir, 'editors', 'vscode');
const failures = [];
let checks = 0;

function check(ok, what) {
  checks++;
  if (!ok) failures.push(what);
}

function readJson(file) {
  return JSON.parse(fs.readFileSync(file, 'utf8'));
}

// The grammars as the manifest contributes them, loaded the way VS Code loads them.
async function loadGrammar(manifest) {
  const wasm = fs.readFileSync(path.join(modulesDir, 'vscode-oniguruma', 'release', 'onig.wasm'));
  await oniguruma.loadWASM(wasm.buffer);
  const byScope = {};
  for (const g of manifest.contributes.grammars) byScope[g.scopeName] = path.join(extensionDir, g.path);
  const registry = new vsctm.Registry({
    onigLib: Promise.resolve({
      createOnigScanner: (patterns) => new oniguruma.OnigScanner(patterns),
      createOnigString: (text) => new oniguruma.OnigString(text),
    }),
    loadGrammar: async (scopeName) => {
      const file = byScope[scopeName];
      if (!file) return null;
      return vsctm.parseRawGrammar(fs.readFileSync(file, 'utf8'), file);
    },
  });
  const language = manifest.contributes.languages.find((l) => l.id === 'zvasm');
  const main = manifest.contributes.grammars.find((g) => g.language === 'zvasm');
  check(language && language.extensions.includes('.mac'), 'the manifest gives the zvasm language the extension .mac');
  return registry.loadGrammar(main.scopeName);
}

// Every line of a file with its tokens, the rule stack carried from line to line as in the editor.
function tokenizeFile(grammar, file) {
  const lines = fs.readFileSync(file, 'utf8').split('\n');
  let state = vsctm.INITIAL;
  return lines.map((text) => {
    const result = grammar.tokenizeLine(text, state);
    state = result.ruleStack;
    return { text, tokens: result.tokens };
  });
}

function innermostScopeAt(tokens, column) {
  const token = tokens.find((t) => t.startIndex <= column && column < t.endIndex);
  return token ? token.scopes[token.scopes.length - 1] : '(no token)';
}

function nthIndex(text, part, n) {
  let at = -1;
  for (let i = 0; i < n; i++) {
    at = text.indexOf(part, at + 1);
    if (at < 0) return -1;
  }
  return at;
}

function checkHighlightTable(grammar) {
  const rows = readJson(path.join(sourceDir, 'tests', 'editors', 'highlight_cases.json')).slice(1);
  const files = {};
  for (const [file, holds, text, occurrence, , scope] of rows) {
    files[file] = files[file] || tokenizeFile(grammar, path.join(sourceDir, file));
    const row = `${file}: '${text}' (${occurrence}) in the line holding '${holds}'`;
    const line = files[file].find((l) => l.text.includes(holds));
    const start = line ? nthIndex(line.text, text, occurrence) : -1;
    let problem = start < 0 ? 'not found' : null;
    for (let c = start; !problem && c < start + text.length; c++) {
      const got = innermostScopeAt(line.tokens, c);
      if (got !== scope) problem = `column ${c + 1} has ${got}, expected ${scope}`;
    }
    check(!problem, `${row}: ${problem}`);
  }
}

// What the manifest's problem matchers make of each line of zvasm output: the matcher name and
// the fields it reads, or nothing.
const DIAGNOSTIC_LINES = [
  ['demo.mac:7: error 346: Zu viele Operanden', { matcher: 'zvasm', file: 'demo.mac', line: '7', code: '346', message: 'Zu viele Operanden' }],
  ['src/boot.mac:12: error 90: Byte-Wert zu gross', { matcher: 'zvasm', file: 'src/boot.mac', line: '12', code: '90', message: 'Byte-Wert zu gross' }],
  ["/home/me/prog/deep.mac:40: error 8: Zu viele IF's", { matcher: 'zvasm', file: '/home/me/prog/deep.mac', line: '40', code: '8', message: "Zu viele IF's" }],
  ['demo.com: error 4: COM-Datei konnte nicht geoeffnet werden', { matcher: 'zvasm-file', file: 'demo.com', code: '4', message: 'COM-Datei konnte nicht geoeffnet werden' }],
  ['out/demo.lst: error 3: Listdatei konnte nicht geoeffnet werden', { matcher: 'zvasm-file', file: 'out/demo.lst', code: '3', message: 'Listdatei konnte nicht geoeffnet werden' }],
  ['346 : Zu viele Operanden in Zeile 7', null],
  ['        dc.b 1,,2', null],
  ['', null],
];

// The problems the manifest's matchers find in some lines: the matcher name and the fields it
// reads for each match.
function problemsIn(matchers, lines) {
  const found = [];
  for (const text of lines) {
    for (const m of matchers) {
      const match = new RegExp(m.pattern.regexp).exec(text);
      if (!match) continue;
      const fields = { matcher: m.name };
      for (const key of ['file', 'line', 'code', 'message']) {
        if (m.pattern[key] !== undefined) fields[key] = match[m.pattern[key]];
      }
      found.push(fields);
    }
  }
  return found;
}

// zvasm -q on a source in a fresh folder: its standard output and standard error, line by line.
function runZvasm(name, source) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zvasm-matcher-'));
  try {
    if (source !== null) fs.writeFileSync(path.join(dir, name + '.mac'), source);
    const run = childProcess.spawnSync(zvasm, ['-q', path.join(dir, name)], { encoding: 'utf8', timeout: 10000 });
    return { dir, lines: (run.stdout + run.stderr).split('\n') };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// [source name, source text (null: no file), the problem expected with the folder for DIR]
const ASSEMBLED = [
  ['bad', ' nop\n dc.b 300\n', { matcher: 'zvasm', file: 'DIR/bad.mac', line: '2', code: '90', message: "Byte-Wert zu gross — value too large for a byte: '300'" }],
  ['deeper', ' if 1\n'.repeat(12), { matcher: 'zvasm', file: 'DIR/deeper.mac', line: '12', code: '8', message: "Zu viele IF's — too many ifs" }],
  ['missing', null, { matcher: 'zvasm-file', file: 'DIR/missing.mac', code: '1', message: 'Quelltextdatei konnte nicht geoeffnet werden — source file could not be opened' }],
  ['good', ' nop\n', null],
];

function checkProblemMatchers(manifest) {
  const matchers = manifest.contributes.problemMatchers;
  for (const [text, expected] of DIAGNOSTIC_LINES) {
    const found = problemsIn(matchers, [text]);
    const want = expected ? [expected] : [];
    check(JSON.stringify(found) === JSON.stringify(want),
          `problem matchers on '${text}': got ${JSON.stringify(found)}, expected ${JSON.stringify(want)}`);
  }
  for (const [name, source, expected] of ASSEMBLED) {
    const run = runZvasm(name, source);
    const found = problemsIn(matchers, run.lines);
    const want = expected ? [{ ...expected, file: expected.file.replace('DIR', run.dir) }] : [];
    check(JSON.stringify(found) === JSON.stringify(want),
          `problem matchers on zvasm -q ${name}: got ${JSON.stringify(found)} from ${JSON.stringify(run.lines)}, ` +
              `expected ${JSON.stringify(want)}`);
  }
  for (const m of matchers) {
    check(m.pattern.kind === (m.pattern.line === undefined ? 'file' : undefined),
          `problem matcher ${m.name}: a pattern without a line must be of kind 'file'`);
  }
  // The tasks example names the contributed matchers.
  const tasks = readJson(path.join(extensionDir, 'tasks.json'));
  const names = matchers.map((m) => '$' + m.name);
  for (const task of tasks.tasks) {
    check(JSON.stringify(task.problemMatcher) === JSON.stringify(names),
          `tasks.json: '${task.label}' uses the problem matchers ${names.join(', ')}`);
  }
  const config = readJson(path.join(extensionDir, manifest.contributes.languages[0].configuration));
  check(config.comments.lineComment === ';', 'language configuration: line comments begin with ;');
}

async function main() {
  const manifest = readJson(path.join(extensionDir, 'package.json'));
  const grammar = await loadGrammar(manifest);
  check(grammar !== null, 'the grammar loads');
  if (grammar) checkHighlightTable(grammar);
  checkProblemMatchers(manifest);
  for (const f of failures) console.log('FAIL ' + f);
  console.log(`${checks - failures.length} passed, ${failures.length} failed`);
  process.exitCode = failures.length === 0 && checks > 0 ? 0 : 1;
}

main().catch((e) => {
  console.log('FAIL ' + (e.stack || e));
  process.exitCode = 1;
});
