// Writes the tables a JSON description holds, for tests:
//   node write_fixture_tables.js description.json outFolder
// {"sets": {"Suffix": {"tags": [...], "params": [...], "values": [...]}}, "css": {"pcss21": [...]}}
// Memo values are strings with "\n" between lines.
'use strict';
const fs = require('fs');
const path = require('path');
const { writeTable, TagFields, ParamFields, ValueFields, PropFields } = require('./dbf_writer');

const [, , description, out] = process.argv;
if (!description || !out) {
  console.error('usage: node write_fixture_tables.js description.json outFolder');
  process.exit(2);
}
const desc = JSON.parse(fs.readFileSync(description, 'utf8'));
fs.mkdirSync(out, { recursive: true });
// A set writes only the tables it describes, so a test can leave one out.
for (const [suffix, set] of Object.entries(desc.sets || {})) {
  if (set.tags) writeTable(path.join(out, `Tags${suffix}.dbf`), TagFields, set.tags);
  if (set.params) writeTable(path.join(out, `Params${suffix}.dbf`), ParamFields, set.params);
  if (set.values) writeTable(path.join(out, `Values${suffix}.dbf`), ValueFields, set.values);
}
for (const [name, records] of Object.entries(desc.css || {})) writeTable(path.join(out, `${name}.dbf`), PropFields, records);
