'use strict';
// JSHint over one text for the editor: one line per finding in tidy's message form,
// "line L column C - Warning: reason (code)", so the messages window jumps to it the same way.
const JSHINT = require('jshint/dist/jshint.js').JSHINT;

const defaults = { esversion: 11, browser: true, devel: true, node: true, undef: false, unused: false };

// Keeps only the bodies of a page's script elements, every other character turned into a blank
// (line breaks kept), so findings keep the page's own lines and columns.
function extractScripts(text) {
  const out = text.replace(/[^\r\n]/g, ' ').split('');
  const re = /<script\b([^>]*)>([\s\S]*?)<\/script\s*>/gi;
  let m;
  while ((m = re.exec(text)) !== null) {
    const type = /\btype\s*=\s*["']?([^"'\s>]*)/i.exec(m[1]);
    if (type && !/^(text|application)\/(javascript|ecmascript|x-javascript)$|^module$/i.test(type[1])) continue;
    const start = m.index + m[0].indexOf('>') + 1;
    for (let i = 0; i < m[2].length; i++) out[start + i] = text[start + i];
  }
  return out.join('');
}

module.exports.run = function (text, options) {
  const opts = Object.assign({}, defaults, options || {});
  const extract = opts.extract;
  delete opts.extract;
  JSHINT(extract ? extractScripts(String(text)) : String(text), opts);
  const lines = [];
  for (const e of JSHINT.errors) {
    if (!e) continue;
    const kind = e.code && e.code.charAt(0) === 'E' ? 'Error' : 'Warning';
    lines.push('line ' + e.line + ' column ' + e.character + ' - ' + kind + ': ' + e.reason +
               (e.code ? ' (' + e.code + ')' : ''));
  }
  return lines.join('\n');
};
