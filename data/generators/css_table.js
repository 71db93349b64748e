// The CSS property table from mdn-data's standard properties.
'use strict';
const path = require('path');
const { topicOf } = require('./html5_set');

const nm = path.resolve(__dirname, '..', 'node_modules');
const properties = require(path.join(nm, 'mdn-data/css/properties.json'));
const syntaxes = require(path.join(nm, 'mdn-data/css/syntaxes.json'));

// Ids the CSS designer relies on.
const FixedPropIds = {
  color: 7, 'background-color': 8, 'line-height': 21, 'border-color': 37, 'border-top-color': 57,
  'border-right-color': 58, 'border-bottom-color': 59, 'border-left-color': 60, 'outline-color': 90,
  'column-rule-color': 117,
};
// Types offered as one entry and expanded on demand: kind of the value editor.
const KindTypes = { color: 1, url: 2, image: 8 };
const UnitTypes = ['length', 'percentage', 'angle', 'time', 'frequency'];
const CategoryOf = [
  [/^CSS Fonts$/, 0], [/^CSS (Color|Backgrounds and Borders)$/, 1],
  [/^CSS (Text|Text Decoration|Writing Modes|Inline|Ruby)$/, 2],
  [/^CSS (Box Model|Box Sizing|Box Alignment|Flexible Box Layout|Grid Layout|Logical Properties and Values|Multi-column Layout)$/, 3],
  [/^CSS (Display|Positioned Layout|Lists and Counters|Containment)$/, 4], [/^CSS Speech$/, 5], [/^CSS Table$/, 6],
  [/^CSS (Generated Content|Animations|Transitions|View Transitions)$/, 8], [/^CSS (Paged Media|Fragmentation)$/, 9],
];

function category(groups, name) {
  if (/^border|^outline|^margin|^padding/.test(name)) return 3;
  for (const g of groups || []) for (const [re, n] of CategoryOf) if (re.test(g)) return n;
  return 7;
}

// The terms of a syntax: keywords, <type> and <'property'> references, without grouping.
function terms(syntax) {
  const out = [];
  const re = /<'([^']+)'>|<([a-z0-9-]+)(?:\(\))?(?:\s*\[[^\]]*\])?>|([a-zA-Z][a-zA-Z0-9-]*)(?!\()/g;
  let m;
  while ((m = re.exec(syntax))) {
    if (m[1]) out.push({ prop: m[1] });
    else if (m[2]) out.push({ type: m[2] });
    else if (m[3]) out.push({ keyword: m[3] });
  }
  return out;
}

function isMulti(syntax) {
  if (/[{#+*]|\|\||&&/.test(syntax)) return true;
  // Juxtaposed terms at the top level.
  let depth = 0, top = '';
  for (const c of syntax) {
    if (c === '[' || c === '(') depth++;
    else if (c === ']' || c === ')') depth--;
    else if (depth === 0) top += c;
  }
  return top.split('|').some((alt) => alt.trim().split(/\s+/).filter(Boolean).length > 1);
}

// The value lines of a syntax: keywords, "<type>" lines, "?clpn" flags first.
function valueLines(syntax, seen = new Set()) {
  const flags = [0, 0, 0, 0, 0];
  const lines = [];
  const add = (l) => { if (!lines.includes(l)) lines.push(l); };
  for (const t of terms(syntax)) {
    if (t.keyword) add(t.keyword);
    else if (t.prop) {
      if (seen.has(t.prop) || !properties[t.prop]) continue;
      seen.add(t.prop);
      const sub = valueLines(properties[t.prop].syntax, seen);
      sub.flags.forEach((f, i) => { flags[i] |= f; });
      sub.lines.forEach(add);
    } else {
      const type = t.type;
      const u = type === 'length-percentage' ? [0, 1] : UnitTypes.indexOf(type) >= 0 ? [UnitTypes.indexOf(type)] : null;
      if (u) u.forEach((i) => { flags[i] = 1; });
      else if (type.endsWith('-percentage') && UnitTypes.includes(type.replace('-percentage', ''))) {
        flags[UnitTypes.indexOf(type.replace('-percentage', ''))] = 1;
        flags[1] = 1;
      } else add(`<${type}>`);
    }
  }
  return { flags, lines };
}

function buildCssTable(helpBase) {
  const names = Object.keys(properties)
    .filter((n) => properties[n].status === 'standard' && !n.startsWith('-') && n !== '--*')
    .sort();
  const records = [];
  const ids = new Map();
  const used = new Set(Object.values(FixedPropIds));
  let next = 1;
  for (const n of names) {
    if (FixedPropIds[n]) ids.set(n, FixedPropIds[n]);
    else {
      while (used.has(next)) next++;
      used.add(next);
      ids.set(n, next++);
    }
  }
  const typesUsed = new Set();
  for (const n of names) {
    const p = properties[n];
    const { flags, lines } = valueLines(p.syntax);
    lines.filter((l) => l.startsWith('<')).forEach((l) => typesUsed.add(l.slice(1, -1)));
    const values = flags.some(Boolean) ? [`?clpn${flags.join('')}`, ...lines] : lines;
    const applies = String(p.appliesto || '');
    records.push({
      Id: ids.get(n), Name: n, Init: Array.isArray(p.initial) ? '' : String(p.initial || ''),
      MultiVal: isMulti(p.syntax), Inherited: !!p.inherited, InLine: /inline/i.test(applies),
      Block: /block/i.test(applies), Replaced: /replaced/i.test(applies), List: /listItem/i.test(applies),
      All: /^allElements/.test(applies), Values: values, Help: topicOf(p.mdn_url, helpBase),
      Child: Array.isArray(p.computed) ? p.computed.filter((c) => ids.has(c)).map((c) => ids.get(c)).join(',') : '',
      Group: category(p.groups, n),
    });
  }
  // Value types: "<name>" records expand in place; "name>" records ("??") are offered as one entry.
  let typeId = 1000;
  const done = new Set();
  const queue = [...typesUsed];
  while (queue.length) {
    const type = queue.shift();
    if (done.has(type)) continue;
    done.add(type);
    if (KindTypes[type]) {
      records.push({ Id: 10000 + KindTypes[type], Name: `${type}>`, Values: '??' });
      continue;
    }
    const s = syntaxes[type];
    if (!s) continue;
    const { flags, lines } = valueLines(s.syntax);
    lines.filter((l) => l.startsWith('<')).forEach((l) => queue.push(l.slice(1, -1)));
    const values = flags.some(Boolean) ? [`?clpn${flags.join('')}`, ...lines] : lines;
    records.push({ Id: typeId++, Name: `<${type}>`, Values: values });
  }
  return records;
}

module.exports = { buildCssTable, FixedPropIds };
