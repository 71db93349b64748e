'use strict';
// JSHint over one text for the editor: one line per finding in tidy's message form,
// "line L column C - Warning: reason (code)", so the messages window jumps to it the same way.
const JSHINT = require('jshint/dist/jshint.js').JSHINT;

const defaults = { esversion: 11, browser: true, devel: true, node: true, undef: false, unused: false };

module.exports.run = function (text, options) {
  const opts = Object.assign({}, defaults, options || {});
  JSHINT(String(text), opts);
  const lines = [];
  for (const e of JSHINT.errors) {
    if (!e) continue;
    const kind = e.code && e.code.charAt(0) === 'E' ? 'Error' : 'Warning';
    lines.push('line ' + e.line + ' column ' + e.character + ' - ' + kind + ': ' + e.reason +
               (e.code ? ' (' + e.code + ')' : ''));
  }
  return lines.join('\n');
};
