'use strict';
// CSSLint for the editor, loaded by the Node tool process. CSSLINT_MODULE_PATH names the csslint
// package. The rules are those of the ".csslintrc" that governs the document, or of
// options.configFile (the user's own file) when the editor found none, else CSSLint's defaults.
// The answer is an array of messages as indented JSON, each with "line" and "col" on lines of
// their own; "[]" when clean.
const fs = require('fs');
const path = require('path');

function findUp(start, name) {
  let dir = start;
  for (;;) {
    const f = path.join(dir, name);
    if (fs.existsSync(f)) return f;
    const up = path.dirname(dir);
    if (up === dir) return null;
    dir = up;
  }
}

function ruleset(CSSLint, file) {
  if (!file) return CSSLint.getRuleset();
  const rules = {};
  const json = JSON.parse(fs.readFileSync(file, 'utf8') || '{}');
  for (const id of Object.keys(json)) {
    const v = json[id];
    rules[id] = v === true ? 1 : v === false ? 0 : Number(v) || 0;
  }
  return rules;
}

module.exports = function (request) {
  const dir = process.env.CSSLINT_MODULE_PATH;
  if (!dir) throw new Error('CSSLINT_MODULE_PATH is not set');
  const CSSLint = require(dir).CSSLint;
  const fileName = String(request.fileName || '');
  const text = typeof request.text === 'string' ? request.text : fs.readFileSync(fileName, 'utf8');
  const options = request.options && typeof request.options === 'object' ? request.options : {};
  let config = findUp(path.dirname(fileName), '.csslintrc');
  if (!config && typeof options.configFile === 'string' && fs.existsSync(options.configFile)) config = options.configFile;
  const result = CSSLint.verify(text, ruleset(CSSLint, config));
  return JSON.stringify(result.messages.map((m) => ({
    type: m.type,
    message: m.message,
    rule: m.rule ? m.rule.id : '',
    line: m.line,
    col: m.col,
  })), null, 2);
};
