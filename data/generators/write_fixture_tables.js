// Writes the tables a JSON description holds, for tests:
//   node write_fixture_tables.js description.json outFolder
// {"sets": {"Suffix": {"tags": [...], "params": [...], "values": [...]}}, "css": {"pcss21": [...]}}
'use strict';
const fs = require('fs');
const path = require('path');
const { writeTable, writeTagSet, PropFields } = require('./dbf_writer');

const [, , description, out] = process.argv;
if (!description || !out) {
  console.error('usage: node write_fixture_tables.js description.json outFolder');
  process.exit(2);
}
const desc = JSON.parse(fs.readFileSync(description, 'utf8'));
fs.mkdirSync(out, { recursive: true });
for (const [suffix, set] of Object.entries(desc.sets || {})) writeTagSet(out, suffix, set);
for (const [name, records] of Object.entries(desc.css || {})) writeTable(path.join(out, `${name}.dbf`), PropFields, records);
