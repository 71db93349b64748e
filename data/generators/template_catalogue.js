// Generates the catalogue of the shipped file templates into a template folder:
//   node template_catalogue.js templateFolder
// "Temp.ct" holds one 976-byte record per template (length-prefixed UTF-8 strings: title 128,
// description 255, file name 255, image file 255, author 50 bytes at most; the page number as a
// 32-bit little-endian integer at offset 960), "TempPages.d" one page name per line.
'use strict';
const fs = require('fs');
const path = require('path');

const out = process.argv[2];
if (!out) {
  console.error('usage: node template_catalogue.js templateFolder');
  process.exit(2);
}

const pages = ['General'];
const templates = [
  { title: 'HTML5 Page', description: 'An empty HTML5 page', file: 'HTML5 Page.html', page: 0 },
  { title: 'JavaScript', description: 'An empty JavaScript file', file: 'JavaScript.js', page: 0 },
  { title: 'Python Script', description: 'A Python script with a main function', file: 'Python Script.py', page: 0 },
  { title: 'Style Sheet', description: 'An empty style sheet', file: 'Style Sheet.css', page: 0 },
];

const RecordSize = 976;
function putString(buf, offset, text, max) {
  let bytes = Buffer.from(text, 'utf8');
  if (bytes.length > max) throw new Error(`"${text}" is longer than ${max} bytes`);
  buf[offset] = bytes.length;
  bytes.copy(buf, offset + 1);
}

const records = templates.map((t) => {
  if (!fs.existsSync(path.join(out, t.file))) throw new Error(`no template file "${t.file}" in ${out}`);
  const buf = Buffer.alloc(RecordSize);
  putString(buf, 0, t.title, 128);
  putString(buf, 129, t.description, 255);
  putString(buf, 385, t.file, 255);
  putString(buf, 641, '', 255);
  putString(buf, 897, '', 50);
  buf.writeInt32LE(t.page, 960);
  return buf;
});

fs.writeFileSync(path.join(out, 'Temp.ct'), Buffer.concat(records));
fs.writeFileSync(path.join(out, 'TempPages.d'), pages.map((p) => p + '\n').join(''));
