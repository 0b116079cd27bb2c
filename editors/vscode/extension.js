// The zvasm extension's code: starts the language server zvasm-lsp for zvasm sources through
// the vscode-languageclient library, when that library is installed beside this file
// (npm install) and the setting zvasm.server.enabled is not false. Without it the extension
// keeps its highlighting and problem matchers, which need no code.
'use strict';

const vscode = require('vscode');

let client = null;

// The client library, or null when it is not installed.
function loadClientLibrary() {
  try {
    return require('vscode-languageclient/node');
  } catch (e) {
    return null;
  }
}

// The server's command and the client's options from the settings.
function clientSetup(config) {
  const mainFile = config.get('server.mainFile', '');
  return {
    serverOptions: { command: config.get('server.path', '') || 'zvasm-lsp', args: [] },
    clientOptions: {
      documentSelector: [
        { scheme: 'file', language: 'zvasm' },
        { scheme: 'untitled', language: 'zvasm' },
      ],
      initializationOptions: mainFile ? { mainFile } : {},
    },
  };
}

function activate(context) {
  const config = vscode.workspace.getConfiguration('zvasm');
  if (config.get('server.enabled', true) === false) return null;
  const library = loadClientLibrary();
  if (library === null) return null;
  const setup = clientSetup(config);
  client = new library.LanguageClient('zvasm', 'zvasm language server', setup.serverOptions, setup.clientOptions);
  context.subscriptions.push({ dispose: () => client && client.stop() });
  return client.start();
}

function deactivate() {
  if (client === null) return undefined;
  const stopping = client.stop();
  client = null;
  return stopping;
}

module.exports = { activate, deactivate };
