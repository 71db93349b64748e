// The HTML5 tag set ("Htm5"), its React form ("ReactJs") and the "Empty" set.
'use strict';
const path = require('path');

const nm = path.resolve(__dirname, '..', 'node_modules');
const custom = require(path.join(nm, '@vscode/web-custom-data/data/browsers.html-data.json'));
const validate = require(path.join(nm, 'html-validate/dist/cjs/elements')).bundledElements.html5;

// Ids callers rely on, in every HTML set.
const FixedTagIds = {
  a: 1, caption: 16, col: 20, colgroup: 21, dd: 22, dir: 25, dl: 27, dt: 28, img: 47, input: 48, li: 54,
  menu: 57, ol: 62, table: 82, tbody: 83, td: 84, tfoot: 86, th: 87, thead: 88, tr: 90, ul: 93,
};
const CoreGroup = 10000, LangGroup = 10001, EventGroup = 10002;
// Value lists callers rely on.
const ValueIds = { href: 1, src: 53, cssClass: 10, linkTypes: 11, idRefs: 14, idRef: 29, tokens: 54 };

// A text cut to at most Max bytes of UTF-8, at a character boundary; first sentence or line.
function cutText(text, max) {
  if (!text) return '';
  let s = String(text.value != null ? text.value : text).replace(/\[([^\]]*)\]\([^)]*\)/g, '$1');
  s = s.replace(/[`*_]/g, '').split(/\n/)[0].trim();
  const buf = Buffer.from(s, 'utf8');
  if (buf.length <= max) return s;
  let end = max;
  while (end > 0 && (buf[end] & 0xc0) === 0x80) end--;
  return buf.subarray(0, end).toString('utf8');
}

// The topic of a reference page under Base; empty outside it.
function topicOf(url, base) {
  if (!url || !base) return '';
  const u = url.replace(/^https?:\/\/developer\.mozilla\.org\/[a-z]{2}(-[A-Z]{2})?\//, 'https://developer.mozilla.org/');
  return u.startsWith(base) ? u.slice(base.length) : '';
}

const DocTypeTexts = [
  'html',
  'HTML PUBLIC "-//W3C//DTD HTML 4.01//EN" "http://www.w3.org/TR/html4/strict.dtd"',
  'HTML PUBLIC "-//W3C//DTD HTML 4.01 Transitional//EN" "http://www.w3.org/TR/html4/loose.dtd"',
  'HTML PUBLIC "-//W3C//DTD HTML 4.01 Frameset//EN" "http://www.w3.org/TR/html4/frameset.dtd"',
];

// Which value list an attribute takes, by name (and by the data's enumeration).
function valueDirective(name) {
  if (name === 'href') return { id: ValueIds.href, lines: ['?uri', '?#a'] };
  if (['src', 'action', 'cite', 'data', 'poster', 'formaction', 'manifest', 'longdesc', 'background',
    'codebase', 'usemap', 'profile', 'classid', 'archive'].includes(name)) {
    return { id: ValueIds.src, lines: ['?uri'] };
  }
  if (name === 'class') return { id: ValueIds.cssClass, lines: ['?cssc'] };
  if (name === 'rel' || name === 'rev') {
    return { id: ValueIds.linkTypes, lines: ['alternate', 'author', 'bookmark', 'canonical', 'dns-prefetch',
      'external', 'help', 'icon', 'license', 'manifest', 'modulepreload', 'next', 'nofollow', 'noopener',
      'noreferrer', 'pingback', 'preconnect', 'prefetch', 'preload', 'prev', 'search', 'stylesheet', 'tag'] };
  }
  if (['headers', 'aria-labelledby', 'aria-describedby', 'aria-controls', 'aria-owns', 'itemref'].includes(name)) {
    return { id: ValueIds.idRefs, lines: ['?id'] };
  }
  if (['for', 'form', 'list', 'aria-activedescendant', 'contextmenu'].includes(name)) {
    return { id: ValueIds.idRef, lines: ['?id'] };
  }
  if (['sandbox', 'accesskey', 'ping', 'sizes', 'blocking'].includes(name)) return { id: ValueIds.tokens, lines: [] };
  if (name === 'style') return { lines: ['?style'] };
  if (name === 'lang' || name === 'hreflang' || name === 'srclang' || name === 'xml:lang') return { lines: ['?lang'] };
  if (['color', 'bgcolor', 'text', 'link', 'vlink', 'alink', 'bordercolor'].includes(name)) return { lines: ['?col'] };
  if (['width', 'height', 'border', 'cellpadding', 'cellspacing', 'hspace', 'vspace', 'marginwidth',
    'marginheight', 'size', 'frameborder'].includes(name)) {
    return { lines: ['?len'] };
  }
  return null;
}

// Collects the tables of a set while tags and attributes are added.
class SetBuilder {
  constructor() {
    this.tags = [];
    this.params = [];
    this.values = [];
    this.valueByKey = new Map();
    this.nextParamId = 1;
    this.nextValueId = 100;
    this.usedTagIds = new Set(Object.values(FixedTagIds));
    this.nextTagId = 2;
    for (const [key, id] of Object.entries(ValueIds)) this.valueByKey.set(`#${key}`, id);
  }
  tagId(name) {
    const fixed = FixedTagIds[name.toLowerCase()];
    if (fixed) return fixed;
    while (this.usedTagIds.has(this.nextTagId)) this.nextTagId++;
    this.usedTagIds.add(this.nextTagId);
    return this.nextTagId++;
  }
  // The Id of a value list with these lines (made once per distinct list).
  valueList(name, lines, fixedId) {
    const key = fixedId ? `#id${fixedId}` : lines.join('\n');
    if (this.valueByKey.has(key) && !fixedId) return this.valueByKey.get(key);
    const existing = this.values.find((v) => v.Id === fixedId);
    if (existing) return existing.Id;
    const id = fixedId || this.nextValueId++;
    this.values.push({ Id: id, Name: name, Hint: '', HelpFile: '', Values: lines });
    this.valueByKey.set(key, id);
    return id;
  }
  addParam(idTag, name, valueId, required, hint) {
    this.params.push({ IdTag: idTag, Name: name, ValueID: valueId || 0, Required: !!required,
      Hint: cutText(hint, 250).replace(/%/g, '@@'), Group: 0, Id: this.nextParamId++, IsDOM: false });
  }
  attribute(idTag, name, valueSetLines, required, hint) {
    let valueId = 0;
    const d = valueDirective(name.toLowerCase());
    if (d && d.id) valueId = this.valueList(name, d.lines, d.id);
    else if (d) valueId = this.valueList(name, d.lines);
    else if (valueSetLines && valueSetLines.length) valueId = this.valueList(name, valueSetLines);
    this.addParam(idTag, name, valueId, required, hint);
  }
  result() {
    // The fixed lists exist in every set, also when no attribute of this set uses them.
    for (const [key, id] of Object.entries(ValueIds)) {
      if (!this.values.some((v) => v.Id === id)) {
        const d = { href: ['?uri', '?#a'], src: ['?uri'], cssClass: ['?cssc'], linkTypes: [], idRefs: ['?id'],
          idRef: ['?id'], tokens: [] }[key];
        this.values.push({ Id: id, Name: key, Hint: '', HelpFile: '', Values: d });
      }
    }
    this.values.sort((a, b) => a.Id - b.Id);
    return { tags: this.tags, params: this.params, values: this.values };
  }
}

const Categories = ['flow', 'phrasing', 'interactive', 'metadata', 'heading', 'sectioning', 'embedded'];

function tagsOfCategory(cat) {
  return Object.keys(validate).filter((n) => !n.startsWith('*') && validate[n][cat] === true);
}

function childInfo(meta) {
  const content = meta.permittedContent;
  const inChild = new Set();
  let inline = false, block = false;
  if (meta.void) return { inChild: [], outChild: [], inline: false, block: false };
  if (!content) {
    inline = true;
    block = !!meta.flow && !meta.phrasing;
  } else {
    for (const entry of content.flat(3)) {
      const e = typeof entry === 'string' ? entry.replace(/[?*]$/, '') : '';
      if (e === '@flow') { inline = true; block = true; } else if (e === '@phrasing') inline = true;
      else if (e.startsWith('@')) {
        const cat = e.slice(1);
        if (Categories.includes(cat)) tagsOfCategory(cat).forEach((t) => inChild.add(t));
        if (cat === 'script') ['script', 'template', 'noscript'].forEach((t) => inChild.add(t));
      } else if (e) inChild.add(e);
    }
  }
  const outChild = new Set();
  for (const d of meta.permittedDescendants || []) {
    const ex = d && d.exclude;
    for (const e of [].concat(ex || [])) {
      if (e.startsWith('@')) tagsOfCategory(e.slice(1)).forEach((t) => outChild.add(t));
      else outChild.add(e);
    }
  }
  return { inChild: [...inChild], outChild: [...outChild], inline, block };
}

function buildHtml5Set(helpBase) {
  const b = new SetBuilder();
  const valueSets = new Map(custom.valueSets.map((v) => [v.name, v.values.map((x) => x.name)]));
  // What may stand at a document's top.
  b.tags.push({ Id: 0, Name: 'EMPTY', Closed: 0, InChild: ['!DOCTYPE', 'html', '!--'], Hint: 'Document' });
  const doctype = { Id: 490, Name: '!DOCTYPE', Closed: 0, Hint: 'Document type declaration' };
  b.tags.push(doctype);
  b.usedTagIds.add(490);
  b.addParam(490, '?', b.valueList('!DOCTYPE', DocTypeTexts), false, 'Document type');
  b.tags.push({ Id: 491, Name: '!--', Closed: 0, Hint: 'Comment' });
  b.usedTagIds.add(491);

  const names = new Set(custom.tags.map((t) => t.name));
  for (const n of Object.keys(validate)) if (!n.includes('*') && /^[a-z][a-z0-9]*$/.test(n)) names.add(n);
  const sorted = [...names].sort((x, y) => (FixedTagIds[x] ? 0 : 1) - (FixedTagIds[y] ? 0 : 1) || x.localeCompare(y));
  for (const name of sorted) {
    const tag = custom.tags.find((t) => t.name === name);
    const meta = validate[name] || {};
    if (!tag && meta.deprecated && !FixedTagIds[name]) continue;
    const id = b.tagId(name);
    const info = childInfo(meta);
    const url = tag && tag.references && tag.references[0] ? tag.references[0].url : '';
    b.tags.push({
      Id: id, Name: name, CoreParam: true, InterParam: true, CommEvent: true, Closed: meta.void ? 0 : 1,
      Inline: !!meta.phrasing, Block: !!meta.flow && !meta.phrasing, Hint: cutText(tag && tag.description, 250),
      HelpFile: topicOf(url, helpBase), InChild: info.inChild, OutChild: info.outChild,
      InlineChild: info.inline, BlockChild: info.block,
    });
    const seen = new Set();
    const required = new Set(meta.requiredAttributes || []);
    for (const [an, vm] of Object.entries(meta.attributes || {})) if (vm && vm.required === true) required.add(an);
    for (const a of (tag && tag.attributes) || []) {
      seen.add(a.name);
      const vm = meta.attributes && meta.attributes[a.name];
      const lines = a.valueSet && a.valueSet !== 'v' ? valueSets.get(a.valueSet) : enumLines(vm);
      b.attribute(id, a.name, lines, required.has(a.name), a.description);
    }
    for (const [an, vm] of Object.entries(meta.attributes || {})) {
      if (seen.has(an) || vm.deprecated || an.includes('*')) continue;
      seen.add(an);
      b.attribute(id, an, enumLines(vm), required.has(an), '');
    }
    for (const r of required) if (!seen.has(r)) b.attribute(id, r, null, true, '');
  }
  // The global attribute groups.
  for (const g of custom.globalAttributes) {
    const group = g.name === 'lang' || g.name === 'dir' ? LangGroup : g.name.startsWith('on') ? EventGroup : CoreGroup;
    const lines = g.valueSet && g.valueSet !== 'v' ? valueSets.get(g.valueSet) : null;
    b.attribute(group, g.name, lines, false, g.description);
  }
  // Custom elements have only the groups.
  b.tags.push({ Id: 500, Name: '__custom__', CoreParam: true, InterParam: true, CommEvent: true, Closed: 1,
    Inline: true, Hint: 'Custom element', InlineChild: true, BlockChild: true });
  return b.result();
}

function enumLines(meta) {
  if (!meta || !Array.isArray(meta.enum)) return null;
  const lines = meta.enum.filter((e) => typeof e === 'string' && !e.startsWith('/') && e !== '');
  return lines.length ? lines : null;
}

// Htm5 with the attribute names React uses.
function buildReactSet(html5) {
  const nm2 = path.resolve(__dirname, '..', 'node_modules');
  const react = require(path.join(nm2, 'react-html-attributes/dist/react-html-attributes.json'));
  const spelling = new Map();
  for (const list of Object.values(react).filter(Array.isArray)) {
    for (const n of list) spelling.set(n.toLowerCase(), n);
  }
  spelling.set('class', 'className');
  spelling.set('for', 'htmlFor');
  const rename = (name) => {
    if (name.startsWith('aria-') || name.startsWith('data-') || name === '?') return name;
    if (name.startsWith('on') && name.length > 2) return spelling.get(name) || `on${name[2].toUpperCase()}${name.slice(3)}`;
    return spelling.get(name.toLowerCase()) || name;
  };
  return {
    tags: html5.tags,
    params: html5.params.map((p) => ({ ...p, Name: rename(p.Name) })),
    values: html5.values,
  };
}

function buildEmptySet() {
  return { tags: [{ Id: 0, Name: 'EMPTY', Closed: 0 }], params: [], values: [] };
}

module.exports = { buildHtml5Set, buildReactSet, buildEmptySet, SetBuilder, FixedTagIds, cutText, topicOf,
  valueDirective, DocTypeTexts, CoreGroup, LangGroup, EventGroup };
