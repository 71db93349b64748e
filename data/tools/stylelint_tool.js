'use strict';
// stylelint for the editor, loaded by the Node tool process. STYLELINT_MODULE_PATH names the
// stylelint package. stylelint finds the configuration that governs the document itself; when the
// editor found none it passes options.configFile, the user's own file. The answer is an array of
// warnings as indented JSON, each with "line" and "column" on lines of their own; "[]" when clean.
const fs = require('fs');

module.exports = async function (request) {
  const dir = process.env.STYLELINT_MODULE_PATH;
  if (!dir) throw new Error('STYLELINT_MODULE_PATH is not set');
  let stylelint = require(dir);
  if (stylelint && typeof stylelint.lint !== 'function' && stylelint.default) stylelint = stylelint.default;
  const fileName = String(request.fileName || '');
  const text = typeof request.text === 'string' ? request.text : fs.readFileSync(fileName, 'utf8');
  const options = request.options && typeof request.options === 'object' ? request.options : {};
  const opts = { code: text, codeFilename: fileName };
  if (typeof options.configFile === 'string' && fs.existsSync(options.configFile)) opts.configFile = options.configFile;
  const data = await stylelint.lint(opts);
  const r = data.results[0] || { warnings: [] };
  return JSON.stringify(r.warnings.map((w) => ({
    rule: w.rule,
    severity: w.severity,
    text: w.text,
    line: w.line,
    column: w.column,
  })), null, 2);
};
