'use strict';
// Runs the design views' bridge script in node, with just enough of a page around it that needs no
// engine: its calls, its answers to a failing engine and its web channel notices. Also fails on a
// catch block that neither does something nor says why it is empty.
// Usage: node design_bridge_node.js <bridge script> <acorn module folder>
const fs = require('fs');
const vm = require('vm');
const assert = require('assert');

const [scriptFile, acornDir] = process.argv.slice(2);
const source = fs.readFileSync(scriptFile, 'utf8');
const acorn = require(acornDir);

// Catch blocks with no statement and no comment inside.
function emptyCatches(text) {
  const comments = [];
  const tree = acorn.parse(text, { ecmaVersion: 2022, locations: true, onComment: comments });
  const found = [];
  (function walk(node) {
    if (!node || typeof node.type !== 'string') return;
    if (node.type === 'CatchClause' && node.body.body.length === 0 &&
        !comments.some(c => c.start >= node.body.start && c.end <= node.body.end))
      found.push(node.loc.start.line);
    for (const key of Object.keys(node)) {
      const v = node[key];
      if (Array.isArray(v)) v.forEach(walk);
      else if (v && typeof v.type === 'string') walk(v);
    }
  })(tree);
  return found;
}

function page(extra) {
  const listeners = [];
  const document = Object.assign({
    readyState: 'complete',
    body: null,
    designMode: 'off',
    addEventListener: (type) => listeners.push(type),
    removeEventListener: () => {},
    getElementsByTagName: () => [],
    getSelection: () => null,
    queryCommandSupported: () => true,
    queryCommandEnabled: () => true,
    queryCommandState: () => false,
    queryCommandValue: () => 'p',
  }, extra.document || {});
  class MutationObserver {
    observe() {}
    disconnect() {}
    takeRecords() { return []; }
  }
  const context = Object.assign({ document, MutationObserver, setTimeout, clearTimeout, Map, Set, JSON, Error,
                                  Element: class {}, Range: class {} }, extra.globals || {});
  context.window = context;
  vm.createContext(context);
  return { context, listeners, run: () => vm.runInContext(source, context, { filename: scriptFile }) };
}

const call = (B, op, args) => JSON.parse(B.call(op, args));

const checks = {
  'no catch block is empty without a word': () => {
    assert.deepStrictEqual(emptyCatches(source), []);
    // The check itself sees one.
    assert.deepStrictEqual(emptyCatches('try { f(); }\ncatch (e) {}'), [2]);
    assert.deepStrictEqual(emptyCatches('try { f(); } catch (e) { /* why */ }'), []);
  },
  'calls answer values and errors as JSON': () => {
    const p = page({});
    p.run();
    const B = p.context.window.__orvik;
    assert.deepStrictEqual(call(B, 'ping'), { ok: true });
    assert.deepStrictEqual(call(B, 'bodyIndex'), { ok: -1 });
    assert.deepStrictEqual(call(B, 'elementCount'), { ok: 0 });
    assert.deepStrictEqual(call(B, 'nosuch'), { err: 'Unknown operation nosuch' });
    assert.deepStrictEqual(call(B, 'el', { id: 7, m: 'tagName' }), { err: 'The handle is not known in this page' });
    assert.deepStrictEqual(call(B, 'history'), { ok: { canUndo: false, canRedo: false, changes: 0 } });
    assert.deepStrictEqual(call(B, 'queryCommand', { name: 'bold' }),
                           { ok: { supported: true, enabled: true, state: false } });
    assert.deepStrictEqual(call(B, 'blockFormat'), { ok: 'p' });
    // Listeners are on the document once per load.
    assert.deepStrictEqual(p.listeners.sort(), ['beforeinput', 'input', 'selectionchange']);
  },
  'an engine that throws gives the plain answers': () => {
    const boom = () => { throw new Error('not here'); };
    const p = page({ document: { queryCommandSupported: boom, queryCommandEnabled: boom, queryCommandState: boom,
                                 queryCommandValue: boom } });
    p.run();
    const B = p.context.window.__orvik;
    assert.deepStrictEqual(call(B, 'queryCommand', { name: 'bold' }),
                           { ok: { supported: false, enabled: false, state: false } });
    assert.deepStrictEqual(call(B, 'queryCommands', { names: ['bold', 'italic'] }), { ok: [false, false] });
    assert.deepStrictEqual(call(B, 'blockFormat'), { ok: '' });
    // Undo and redo are the bridge's own and never ask the engine.
    assert.deepStrictEqual(call(B, 'queryCommand', { name: 'Undo' }),
                           { ok: { supported: true, enabled: false, state: false } });
  },
  'the web channel hears ready once per load, and a second run is a reload': () => {
    const notices = [];
    const globals = {
      qt: { webChannelTransport: {} },
      QWebChannel: function (transport, ready) { ready({ objects: { orvikHost: { notify: k => notices.push(k) } } }); },
    };
    const p = page({ globals });
    p.run();
    assert.deepStrictEqual(notices, ['ready']);
    p.run();
    assert.deepStrictEqual(notices, ['ready', 'ready']);
  },
  'without a web channel the calls still work': () => {
    const p = page({ globals: { QWebChannel: function () { throw new Error('no transport'); } } });
    p.run();
    assert.deepStrictEqual(call(p.context.window.__orvik, 'ping'), { ok: true });
  },
};

let failed = 0;
for (const [name, check] of Object.entries(checks)) {
  try {
    check();
    console.log('ok: ' + name);
  } catch (e) {
    failed++;
    console.log('FAILED: ' + name + '\n' + (e && e.stack || e));
  }
}
process.exit(failed ? 1 : 0);
