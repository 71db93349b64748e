// Writes dBase IV tables (".dbf") with their memo files (".dbt", 512-byte blocks).
// Field: {name, type: 'N' | 'C' | 'L' | 'M', width}. A text longer than its field widens the field.
'use strict';
const fs = require('fs');

const BLOCK = 512;

function writeTable(fileName, fields, records) {
  const hasMemo = fields.some((f) => f.type === 'M');
  const cols = fields.map((f) => {
    let width = f.width || (f.type === 'N' ? 11 : f.type === 'L' ? 1 : f.type === 'M' ? 10 : 20);
    if (f.type === 'C') {
      for (const r of records) {
        const v = r[f.name];
        if (v != null) width = Math.max(width, Buffer.byteLength(String(v), 'utf8'));
      }
    }
    return { ...f, width };
  });
  const recordLength = 1 + cols.reduce((n, f) => n + f.width, 0);
  const headerLength = 32 + 32 * cols.length + 1;
  const header = Buffer.alloc(headerLength);
  header[0] = hasMemo ? 0x8b : 0x03;
  const now = new Date(2000, 0, 1);
  header[1] = now.getFullYear() - 1900;
  header[2] = now.getMonth() + 1;
  header[3] = now.getDate();
  header.writeUInt32LE(records.length, 4);
  header.writeUInt16LE(headerLength, 8);
  header.writeUInt16LE(recordLength, 10);
  cols.forEach((f, i) => {
    const d = 32 + 32 * i;
    header.write(f.name.slice(0, 10), d, 'latin1');
    header[d + 11] = f.type.charCodeAt(0);
    if (f.type === 'C') {
      header[d + 16] = f.width & 0xff;
      header[d + 17] = (f.width >> 8) & 0xff;
    } else {
      header[d + 16] = f.width;
    }
  });
  header[headerLength - 1] = 0x0d;

  const memoBlocks = [];
  let nextBlock = 1;
  const body = Buffer.alloc(records.length * recordLength, 0x20);
  records.forEach((r, ri) => {
    let off = ri * recordLength + 1;
    for (const f of cols) {
      let v = r[f.name];
      let text = '';
      if (f.type === 'L') text = v ? 'T' : 'F';
      else if (f.type === 'N') text = v == null || v === '' ? '' : String(Math.trunc(Number(v))).padStart(f.width);
      else if (f.type === 'C') text = v == null ? '' : String(v);
      else if (f.type === 'M') {
        const s = v == null ? '' : Array.isArray(v) ? v.join('\r\n') : String(v);
        if (s !== '') {
          const data = Buffer.from(s, 'utf8');
          const size = 8 + data.length;
          const blocks = Math.ceil(size / BLOCK);
          const buf = Buffer.alloc(blocks * BLOCK);
          buf[0] = 0xff;
          buf[1] = 0xff;
          buf[2] = 0x08;
          buf[3] = 0x00;
          buf.writeUInt32LE(size, 4);
          data.copy(buf, 8);
          memoBlocks.push(buf);
          text = String(nextBlock).padStart(f.width);
          nextBlock += blocks;
        }
      }
      const bytes = Buffer.from(text, f.type === 'C' ? 'utf8' : 'latin1');
      bytes.copy(body, off, 0, Math.min(bytes.length, f.width));
      off += f.width;
    }
  });
  fs.writeFileSync(fileName, Buffer.concat([header, body, Buffer.from([0x1a])]));
  const memoName = fileName.replace(/\.dbf$/i, '.dbt');
  if (hasMemo) {
    const head = Buffer.alloc(BLOCK);
    head.writeUInt32LE(nextBlock, 0);
    head.writeUInt16LE(BLOCK, 20);
    fs.writeFileSync(memoName, Buffer.concat([head, ...memoBlocks]));
  } else if (fs.existsSync(memoName)) {
    fs.unlinkSync(memoName);
  }
}

// The field layouts of the reference tables.
const TagFields = [
  { name: 'Id', type: 'N' }, { name: 'Name', type: 'C', width: 20 }, { name: 'CoreParam', type: 'L' },
  { name: 'InterParam', type: 'L' }, { name: 'CommEvent', type: 'L' }, { name: 'Closed', type: 'N' },
  { name: 'Inline', type: 'L' }, { name: 'Block', type: 'L' }, { name: 'Hint', type: 'C', width: 250 },
  { name: 'HelpFile', type: 'C', width: 30 }, { name: 'InChild', type: 'M' }, { name: 'OutChild', type: 'M' },
  { name: 'InlineChild', type: 'L' }, { name: 'BlockChild', type: 'L' },
];
const ParamFields = [
  { name: 'IdTag', type: 'N' }, { name: 'Name', type: 'C', width: 20 }, { name: 'ValueID', type: 'N' },
  { name: 'Required', type: 'L' }, { name: 'Hint', type: 'C', width: 250 }, { name: 'Group', type: 'N' },
  { name: 'Id', type: 'N' }, { name: 'IsDOM', type: 'L' },
];
const ValueFields = [
  { name: 'Id', type: 'N' }, { name: 'Name', type: 'C', width: 20 }, { name: 'Hint', type: 'C', width: 255 },
  { name: 'HelpFile', type: 'C', width: 30 }, { name: 'Values', type: 'M' },
];
const PropFields = [
  { name: 'Id', type: 'N' }, { name: 'Name', type: 'C', width: 30 }, { name: 'Init', type: 'C', width: 10 },
  { name: 'MultiVal', type: 'L' }, { name: 'Inherited', type: 'L' }, { name: 'InLine', type: 'L' },
  { name: 'Block', type: 'L' }, { name: 'Replaced', type: 'L' }, { name: 'List', type: 'L' },
  { name: 'All', type: 'L' }, { name: 'Values', type: 'M' }, { name: 'Help', type: 'C', width: 30 },
  { name: 'Child', type: 'M' }, { name: 'Group', type: 'N' },
];

// Writes the tag, attribute and value tables of one set: Tags<suffix>.dbf and so on.
function writeTagSet(folder, suffix, set) {
  writeTable(`${folder}/Tags${suffix}.dbf`, TagFields, set.tags || []);
  writeTable(`${folder}/Params${suffix}.dbf`, ParamFields, set.params || []);
  writeTable(`${folder}/Values${suffix}.dbf`, ValueFields, set.values || []);
}

module.exports = { writeTable, writeTagSet, TagFields, ParamFields, ValueFields, PropFields };
