'use strict';
// js-beautify for the editor: mode 0 JavaScript, 1 markup, 2 CSS; the options are js-beautify's
// (it turns the escaped line break of "eol" into the real one). An empty result is "__empty__".
const beautify = require('js-beautify');

module.exports.run = function (text, options, mode) {
  const f = mode === 1 ? beautify.html : mode === 2 ? beautify.css : beautify.js;
  const result = f(String(text), options || {});
  return result === '' ? '__empty__' : result;
};
