// The VS Code extension's code (editors/vscode/extension.js) under node, without VS Code: a
// stand-in for the 'vscode' module gives it the settings, and the real vscode-languageclient
// (installed by run_vscode_client.sh) starts the server the settings name. The server is a
// wrapper around the built zvasm-lsp that notes its start and its exit status. Checks: the
// client starts the server and completes the initialize handshake with it; stopping the
// extension shuts the server down cleanly; with the setting off, or without the library, the
// extension starts nothing.
// Usage: node vscode_client_test.js NODE_MODULES SOURCE_DIR ZVASM_LSP WORK_DIR
'use strict';

const fs = require('fs');
const path = require('path');
const Module = require('module');

const [nodeModules, sourceDir, serverBinary, work] = process.argv.slice(2);
const failures = [];
function check(ok, what) {
  if (!ok) failures.push(what);
}

// A value for every name the library asks of the 'vscode' module: a function that can be
// called or constructed and whose members are such values again. The settings and the few
// plain values the library reads are given as they are.
function standIn(name) {
  const fn = function () {};
  return new Proxy(fn, {
    get(target, prop) {
      if (prop === 'then') return undefined; // no promise
      if (prop === Symbol.iterator) return function* () {};
      if (prop === Symbol.toPrimitive) return () => name;
      if (prop === 'prototype') return target.prototype;
      return standIn(name + '.' + String(prop));
    },
    apply() {
      return standIn(name + '()');
    },
    construct() {
      return standIn('new ' + name);
    },
  });
}

let settings = {};
const log = [];
const vscodeModule = new Proxy(
  {
    version: '1.75.0',
    workspace: new Proxy(
      {
        getConfiguration: () => ({ get: (key, fallback) => (key in settings ? settings[key] : fallback) }),
        textDocuments: [],
        workspaceFolders: undefined,
      },
      { get: (t, p) => (p in t ? t[p] : standIn('workspace.' + String(p))) }
    ),
    window: new Proxy(
      {
        createOutputChannel: (name) => ({
          name,
          append: (t) => log.push(t),
          appendLine: (t) => log.push(t),
          replace: () => {},
          clear: () => {},
          show: () => {},
          hide: () => {},
          dispose: () => {},
        }),
      },
      { get: (t, p) => (p in t ? t[p] : standIn('window.' + String(p))) }
    ),
  },
  { get: (t, p) => (p in t ? t[p] : standIn('vscode.' + String(p))) }
);

// 'vscode' is the stand-in; the client library comes from the installed folder, or is missing.
let libraryInstalled = true;
const resolve = Module._resolveFilename;
Module._resolveFilename = function (request, parent, ...rest) {
  if (request === 'vscode') return 'vscode';
  if (request.startsWith('vscode-languageclient')) {
    if (!libraryInstalled) throw Object.assign(new Error('not installed: ' + request), { code: 'MODULE_NOT_FOUND' });
    return resolve.call(this, path.join(nodeModules, request), parent, ...rest);
  }
  return resolve.call(this, request, parent, ...rest);
};
require.cache.vscode = { id: 'vscode', filename: 'vscode', loaded: true, exports: vscodeModule };

const extensionFile = path.join(sourceDir, 'editors', 'vscode', 'extension.js');
function freshExtension() {
  for (const key of Object.keys(require.cache)) if (!key.startsWith('vscode')) delete require.cache[key];
  return require(extensionFile);
}

// The server as the settings name it: the built zvasm-lsp behind a script that notes its
// start, the messages it is sent and its exit status.
const wrapper = path.join(work, 'zvasm-lsp-wrapper');
const started = path.join(work, 'started');
const input = path.join(work, 'input');
const exited = path.join(work, 'exited');
fs.writeFileSync(
  wrapper,
  "#!/bin/sh\n" +
    `echo "$$" > '${started}'\n` +
    // A list run in the background reads /dev/null unless given the script's input.
    "exec 3<&0\n" +
    `tee '${input}' <&3 | '${serverBinary}' "$@" &\n` +
    `echo "$!" > '${path.join(work, 'server')}'\n` +
    'wait "$!"\n' +
    `echo $? > '${exited}'\n`,
  { mode: 0o755 }
);

function waitFor(file, ms) {
  return new Promise((resolveWait) => {
    const until = Date.now() + ms;
    const poll = () => {
      if (fs.existsSync(file) && fs.readFileSync(file, 'utf8').endsWith('\n')) return resolveWait(true);
      if (Date.now() > until) return resolveWait(false);
      setTimeout(poll, 20);
    };
    poll();
  });
}

function withTimeout(promise, ms, what) {
  return Promise.race([promise, new Promise((_, reject) => setTimeout(() => reject(new Error(what)), ms))]);
}

async function main() {
  const context = { subscriptions: [] };

  // The setting off: nothing starts.
  settings = { 'server.enabled': false, 'server.path': wrapper };
  check(freshExtension().activate(context) === null, 'activate returns null with zvasm.server.enabled off');
  // Without the library: nothing starts either.
  settings = { 'server.path': wrapper };
  libraryInstalled = false;
  check(freshExtension().activate(context) === null, 'activate returns null without vscode-languageclient');
  libraryInstalled = true;
  check(!fs.existsSync(started), 'no server was started before the library was there');

  // The client starts the server the settings name and completes the handshake.
  settings = { 'server.path': wrapper, 'server.mainFile': 'src/boot.mac' };
  const extension = freshExtension();
  const starting = extension.activate(context);
  check(starting && typeof starting.then === 'function', 'activate returns the start of the client');
  try {
    await withTimeout(starting, 20000, 'the client did not start within 20 s');
  } catch (e) {
    failures.push('start: ' + (e && e.message ? e.message : e) + '\nclient log:\n' + log.join('\n'));
  }
  check(fs.existsSync(started), 'the client ran the server the settings name');
  check(context.subscriptions.length === 1, 'activate registers the client for disposal');
  const stopping = extension.deactivate();
  try {
    await withTimeout(Promise.resolve(stopping), 20000, 'the client did not stop within 20 s');
  } catch (e) {
    failures.push('stop: ' + (e && e.message ? e.message : e));
  }
  const ended = await waitFor(exited, 20000);
  check(ended, 'the server ended after the extension stopped');
  if (ended) check(fs.readFileSync(exited, 'utf8').trim() === '0', 'the server ended with status 0 (shutdown, exit)');
  check(extension.deactivate() === undefined, 'a second deactivate has nothing to stop');
  const sent = fs.existsSync(input) ? fs.readFileSync(input, 'utf8') : '';
  for (const part of ['"method":"initialize"', '"mainFile":"src/boot.mac"', '"method":"initialized"',
                      '"method":"shutdown"', '"method":"exit"'])
    check(sent.includes(part), 'the client sent ' + part);
}

main().then(
  () => {
    if (failures.length) {
      console.log('vscode_client_test: ' + failures.length + ' failures:\n' + failures.join('\n'));
      process.exit(1);
    }
    console.log('vscode_client_test: all checks passed');
    process.exit(0);
  },
  (e) => {
    console.log('vscode_client_test: ' + (e && e.stack ? e.stack : e));
    process.exit(1);
  }
);
