'use strict';
// ESLint for the editor, loaded by the Node tool process. ESLINT_MODULE_PATH names the eslint
// package to use. A document governed by an "eslint.config.js", ".mjs" or ".cjs" is linted with
// that flat configuration (ESLint 9 and later, or 8.57 in flat mode); any other with the eslintrc
// files (ESLint 8, or 9 in legacy mode), or with options.configFile, the user's own file, when the
// editor found no project configuration. The answer is the report of the document as indented JSON:
// "errorCount", "warningCount" and the messages, each with "line" and "column" on lines of their own.
const fs = require('fs');
const path = require('path');

const flatNames = ['eslint.config.js', 'eslint.config.mjs', 'eslint.config.cjs'];
const rcNames = ['.eslintrc.js', '.eslintrc.cjs', '.eslintrc.yaml', '.eslintrc.yml', '.eslintrc.json', '.eslintrc'];

function findUp(start, names) {
  let dir = start;
  for (;;) {
    for (const n of names) {
      const f = path.join(dir, n);
      if (fs.existsSync(f)) return f;
    }
    const up = path.dirname(dir);
    if (up === dir) return null;
    dir = up;
  }
}

function loadEslint() {
  const dir = process.env.ESLINT_MODULE_PATH;
  if (!dir) throw new Error('ESLINT_MODULE_PATH is not set');
  return require(dir);
}

async function eslintClass(mod, flat) {
  if (typeof mod.loadESLint === 'function') return mod.loadESLint({ useFlatConfig: flat });
  if (flat && mod.FlatESLint) return mod.FlatESLint;
  return mod.ESLint;
}

module.exports = async function (request) {
  const mod = loadEslint();
  const fileName = String(request.fileName || '');
  const text = typeof request.text === 'string' ? request.text : fs.readFileSync(fileName, 'utf8');
  const options = request.options && typeof request.options === 'object' ? request.options : {};
  const start = path.dirname(fileName);
  const flat = findUp(start, flatNames);
  let eslint;
  if (flat) {
    const ESLint = await eslintClass(mod, true);
    eslint = new ESLint({ cwd: path.dirname(flat) });
  } else {
    const ESLint = await eslintClass(mod, false);
    const rc = findUp(start, rcNames);
    const opts = { cwd: rc ? path.dirname(rc) : start };
    if (typeof options.configFile === 'string' && options.configFile && fs.existsSync(options.configFile)) {
      opts.overrideConfigFile = options.configFile;
      opts.useEslintrc = false;
    }
    eslint = new ESLint(opts);
  }
  const results = await eslint.lintText(text, { filePath: fileName });
  const r = results[0] || { errorCount: 0, warningCount: 0, messages: [] };
  return JSON.stringify({
    filePath: fileName,
    errorCount: r.errorCount,
    warningCount: r.warningCount,
    messages: r.messages.map((m) => ({
      ruleId: m.ruleId || null,
      severity: m.severity,
      message: m.message,
      line: m.line || 1,
      column: m.column || 1,
    })),
  }, null, 2);
};
