'use strict';
// TSLint for the editor, loaded by the Node tool process. TSLINT_MODULE_PATH names the tslint
// package. The configuration is the "tslint.json" that governs the document, or options.configFile
// (the user's own file) when the editor found none. The answer is an array of failures as indented
// JSON, each with "line" and "column" (1-based) on lines of their own; "[]" when clean.
const fs = require('fs');

module.exports = function (request) {
  const dir = process.env.TSLINT_MODULE_PATH;
  if (!dir) throw new Error('TSLINT_MODULE_PATH is not set');
  const tslint = require(dir);
  const fileName = String(request.fileName || '');
  const text = typeof request.text === 'string' ? request.text : fs.readFileSync(fileName, 'utf8');
  const options = request.options && typeof request.options === 'object' ? request.options : {};
  const user = typeof options.configFile === 'string' && fs.existsSync(options.configFile) ? options.configFile : null;
  const config = tslint.Configuration.findConfiguration(user, fileName).results;
  const linter = new tslint.Linter({ fix: false });
  linter.lint(fileName, text, config);
  const failures = linter.getResult().failures.map((f) => {
    const pos = f.getStartPosition().getLineAndCharacter();
    return {
      ruleName: f.getRuleName(),
      severity: f.getRuleSeverity(),
      failure: f.getFailure(),
      line: pos.line + 1,
      column: pos.character + 1,
    };
  });
  return JSON.stringify(failures, null, 2);
};
