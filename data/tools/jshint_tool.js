'use strict';
// JSHint for the editor, run in the tool process's embedded engine. setOpts takes the text of the
// configuration that governs the file (a ".jshintrc", comments allowed; empty: the editor's
// defaults), setAltOpts nothing JSHint needs. qxJsHint(text, lineOffset) answers one line per
// finding in tidy's message form, "line L column C - Warning: reason (code)", the line moved by
// lineOffset to the document's, so the messages window jumps to it the same way.
const JSHINT = require('jshint/dist/jshint.js').JSHINT;

const defaults = { esversion: 11, browser: true, devel: true, node: true, undef: false, unused: false };
let options = Object.assign({}, defaults);
let globals = {};

// Comments and trailing commas out, strings kept.
function stripComments(text) {
  let out = '';
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (c === '"' || c === "'") {
      let j = i + 1;
      while (j < text.length && text[j] !== c) j += text[j] === '\\' ? 2 : 1;
      out += text.slice(i, j + 1);
      i = j;
    } else if (c === '/' && text[i + 1] === '/') {
      while (i < text.length && text[i] !== '\n') i++;
      out += '\n';
    } else if (c === '/' && text[i + 1] === '*') {
      i += 2;
      while (i < text.length && !(text[i] === '*' && text[i + 1] === '/')) i++;
      i++;
    } else {
      out += c;
    }
  }
  return out.replace(/,(\s*[}\]])/g, '$1');
}

function setOpts(text) {
  const t = String(text || '').trim();
  if (!t) {
    options = Object.assign({}, defaults);
    globals = {};
    return true;
  }
  const parsed = JSON.parse(stripComments(t));
  globals = Object.assign({}, parsed.globals || {});
  delete parsed.globals;
  options = parsed;
  return true;
}

function setAltOpts() {
  return true;
}

function qxJsHint(text, lineOffset) {
  const offset = Number(lineOffset) || 0;
  JSHINT(String(text), Object.assign({}, options), Object.assign({}, globals));
  const lines = [];
  for (const e of JSHINT.errors) {
    if (!e) continue;
    const kind = e.code && e.code.charAt(0) === 'E' ? 'Error' : 'Warning';
    lines.push('line ' + (e.line + offset) + ' column ' + e.character + ' - ' + kind + ': ' + e.reason +
               (e.code ? ' (' + e.code + ')' : ''));
  }
  return lines.join('\n');
}

module.exports = { setOpts, setAltOpts, qxJsHint };
