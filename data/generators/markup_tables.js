// Generates the HTML and CSS reference tables from public data into a folder:
//   node markup_tables.js outFolder
// Sets: "Htm5" (HTML5: @vscode/web-custom-data with html-validate's element metadata), "ReactJs"
// (Htm5 in React's attribute spellings: react-html-attributes), "St401", "Tr401", "Fr401",
// "FrHta401" (the W3C HTML 4.01 DTDs of Debian's sgml-data), "Empty"; the CSS property tables
// "pcss1", "pcss2", "pcss21" (mdn-data's standard properties).
'use strict';
const fs = require('fs');
const path = require('path');
const { writeTable, writeTagSet, PropFields } = require('./dbf_writer');
const { buildHtml5Set, buildReactSet, buildEmptySet } = require('./html5_set');
const { buildHtml401Sets } = require('./html401_sets');
const { buildCssTable } = require('./css_table');

const out = process.argv[2];
if (!out) {
  console.error('usage: node markup_tables.js outFolder');
  process.exit(2);
}
const dataFolder = path.resolve(__dirname, '..');
const helpBases = JSON.parse(fs.readFileSync(path.join(dataFolder, 'help_locations.json'), 'utf8'));
fs.mkdirSync(out, { recursive: true });

const html5 = buildHtml5Set(helpBases['htm4.01']);
writeTagSet(out, 'Htm5', html5);
writeTagSet(out, 'ReactJs', buildReactSet(html5));
writeTagSet(out, 'Empty', buildEmptySet());
for (const [suffix, set] of Object.entries(buildHtml401Sets(html5))) writeTagSet(out, suffix, set);
const css = buildCssTable(helpBases['css2.1']);
for (const name of ['pcss1', 'pcss2', 'pcss21']) writeTable(path.join(out, `${name}.dbf`), PropFields, css);
