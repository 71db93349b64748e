'use strict';
// js-beautify for the editor, run in the tool process's embedded engine. setOpts takes the text
// of the ".jsbeautifyrc" that governs the file (empty: js-beautify's defaults), setAltOpts the
// editor's own options (indentation, line end, width), which win. qxJSB, qxHtml and qxCss format
// JavaScript, markup and CSS; an empty result is "__empty__".
const beautify = require('js-beautify');

let options = {};
let altOptions = {};

function parse(text) {
  const t = String(text || '').trim();
  return t ? JSON.parse(t) : {};
}

function setOpts(text) {
  options = parse(text);
  return true;
}

function setAltOpts(text) {
  altOptions = parse(text);
  return true;
}

function run(f, text) {
  const result = f(String(text), Object.assign({}, options, altOptions));
  return result === '' ? '__empty__' : result;
}

module.exports = {
  setOpts,
  setAltOpts,
  qxJSB: (text) => run(beautify.js, text),
  qxHtml: (text) => run(beautify.html, text),
  qxCss: (text) => run(beautify.css, text),
};
