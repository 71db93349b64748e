// The HTML 4.01 tag sets from the W3C DTDs (Debian sgml-data): "St401" strict, "Tr401"
// transitional, "Fr401" frameset and "FrHta401" (HTML applications: the frameset set).
'use strict';
const fs = require('fs');
const path = require('path');
const { SetBuilder, valueDirective, DocTypeTexts, CoreGroup, LangGroup, EventGroup } = require('./html5_set');

const DtdFolder = process.env.ORVIK_HTML401_DTDS || '/usr/share/sgml/html/dtd/4.01';
const PublicFiles = {
  '-//W3C//DTD HTML 4.01//EN': 'strict.dtd',
  '-//W3C//DTD HTML 4.01 Transitional//EN': 'loose.dtd',
  '-//W3C//DTD HTML 4.01 Frameset//EN': 'frameset.dtd',
};

// Reads a DTD: parameter entities (the first definition wins), marked sections, elements and
// attribute lists, with the comments that describe them.
function readDtd(file) {
  const entities = new Map();
  const elements = [];
  const attlists = [];
  const expand = (s, depth = 0) =>
    depth > 20 ? s : s.replace(/%([A-Za-z][A-Za-z0-9.-]*);?/g, (m, n) => (entities.has(n) ? expand(entities.get(n).value, depth + 1) : m));

  function declEnd(text, i) {
    // The ">" that ends a declaration, outside quotes and "--" comments.
    let q = null, comment = false;
    for (; i < text.length; i++) {
      const c = text[i];
      if (q) { if (c === q) q = null; continue; }
      if (text.startsWith('--', i)) { comment = !comment; i++; continue; }
      if (comment) continue;
      if (c === '"' || c === "'") q = c;
      else if (c === '>') return i;
    }
    return text.length;
  }

  function process(text) {
    let i = 0;
    while (i < text.length) {
      const lt = text.indexOf('<!', i);
      const pe = text.slice(i, lt < 0 ? text.length : lt).match(/%([A-Za-z][A-Za-z0-9.-]*);/);
      if (pe) {
        // A parameter entity reference between declarations: an external DTD to read in place.
        const e = entities.get(pe[1]);
        const at = i + pe.index;
        if (e && e.file) process(fs.readFileSync(path.join(DtdFolder, e.file), 'latin1'));
        i = at + pe[0].length;
        continue;
      }
      if (lt < 0) break;
      if (text.startsWith('<!--', lt)) {
        const end = text.indexOf('-->', lt + 4);
        i = end < 0 ? text.length : end + 3;
        continue;
      }
      if (text.startsWith('<![', lt)) {
        const open = text.indexOf('[', lt + 3);
        const keyword = expand(text.slice(lt + 3, open)).trim();
        let depth = 1, j = open + 1;
        while (j < text.length && depth > 0) {
          if (text.startsWith('<![', j)) { depth++; j += 3; } else if (text.startsWith(']]>', j)) { depth--; j += 3; } else j++;
        }
        if (keyword === 'INCLUDE') process(text.slice(open + 1, j - 3));
        i = j;
        continue;
      }
      const end = declEnd(text, lt + 2);
      const decl = text.slice(lt + 2, end);
      i = end + 1;
      const kind = decl.match(/^\s*([A-Z]+)/);
      if (!kind) continue;
      const body = decl.slice(kind[0].length);
      if (kind[1] === 'ENTITY') {
        const m = body.match(/^\s*%\s*([A-Za-z][A-Za-z0-9.-]*)\s+(?:"([^"]*)"|'([^']*)'|PUBLIC\s+"([^"]*)")/);
        if (m && !entities.has(m[1])) {
          entities.set(m[1], m[4] ? { value: '', file: PublicFiles[m[4]] } : { value: m[2] != null ? m[2] : m[3] });
        }
      } else if (kind[1] === 'ELEMENT') {
        elements.push(body);
      } else if (kind[1] === 'ATTLIST') {
        attlists.push(body);
      }
    }
  }
  process(fs.readFileSync(file, 'latin1'));
  return { entities, elements, attlists, expand };
}

const comments = (s) => [...s.matchAll(/--([\s\S]*?)--/g)].map((m) => m[1].trim()).filter(Boolean);
const uncomment = (s) => s.replace(/--[\s\S]*?--/g, ' ');
const namesIn = (s) => (s.match(/[A-Za-z][A-Za-z0-9]*/g) || []).filter((n) => !['CDATA', 'EMPTY', 'PCDATA', 'O'].includes(n));

// Whether a content model reaches an entity, looking through the entities it names.
function mentions(dtd, text, target, depth = 0) {
  if (depth > 20) return false;
  for (const m of text.matchAll(/%([A-Za-z][A-Za-z0-9.-]*);/g)) {
    if (m[1] === target) return true;
    const e = dtd.entities.get(m[1]);
    if (e && !['inline', 'block', 'flow'].includes(m[1]) && mentions(dtd, e.value, target, depth + 1)) return true;
  }
  return false;
}

function buildSet(file, html5) {
  const dtd = readDtd(file);
  const b = new SetBuilder();
  const html5Tags = new Map(html5.tags.map((t) => [t.Name.toLowerCase(), t]));
  const inlineNames = new Set(namesIn(dtd.expand('%inline;')).map((n) => n.toLowerCase()));
  const blockNames = new Set(namesIn(dtd.expand('%block;')).map((n) => n.toLowerCase()));
  b.tags.push({ Id: 0, Name: 'EMPTY', Closed: 0, InChild: ['!DOCTYPE', 'html', '!--'], Hint: 'Document' });
  b.tags.push({ Id: 490, Name: '!DOCTYPE', Closed: 0, Hint: 'Document type declaration' });
  b.usedTagIds.add(490);
  b.addParam(490, '?', b.valueList('!DOCTYPE', DocTypeTexts.slice(1)), false, 'Document type');
  b.tags.push({ Id: 491, Name: '!--', Closed: 0, Hint: 'Comment' });
  b.usedTagIds.add(491);

  const tagIds = new Map();
  const flags = new Map();
  const decls = [];
  for (const body of dtd.elements) {
    const hint = comments(body).join(' ');
    const raw = uncomment(body).trim();
    // Names, omission flags, content model.
    const m = raw.match(/^(%[A-Za-z.]+;|\([^)]*\)|[A-Za-z0-9]+)\s+([-O])\s+([-O])\s+([\s\S]*)$/);
    if (!m) continue;
    const names = namesIn(dtd.expand(m[1])).map((n) => n.toLowerCase());
    const model = m[4].trim();
    const empty = /^EMPTY\b/.test(model);
    const excl = (model.match(/-\(([^)]*)\)/) || [])[1] || '';
    const incl = (model.match(/\+\(([^)]*)\)/) || [])[1] || '';
    const main = model.replace(/[-+]\([^)]*\)/g, ' ');
    const inlineChild = mentions(dtd, main, 'inline') || mentions(dtd, main, 'flow');
    const blockChild = mentions(dtd, main, 'block') || mentions(dtd, main, 'flow');
    const explicit = namesIn(dtd.expand(main.replace(/%(inline|block|flow);/g, ' ')));
    for (const name of names) decls.push({ name, hint, empty, inlineChild, blockChild, explicit, incl, excl });
  }
  const sorted = decls.sort((x, y) => x.name.localeCompare(y.name));
  for (const d of sorted) tagIds.set(d.name, b.tagId(d.name));
  for (const d of sorted) {
    const h5 = html5Tags.get(d.name);
    const inChild = [...new Set([...d.explicit, ...namesIn(dtd.expand(d.incl))].map((n) => n.toLowerCase()))];
    const outChild = [...new Set(namesIn(dtd.expand(d.excl)).map((n) => n.toLowerCase()))];
    const rec = {
      Id: tagIds.get(d.name), Name: d.name, CoreParam: false, InterParam: false, CommEvent: false,
      Closed: d.empty ? 0 : 1, Inline: inlineNames.has(d.name), Block: blockNames.has(d.name),
      Hint: d.hint || (h5 ? h5.Hint : ''), HelpFile: h5 ? h5.HelpFile : '', InChild: inChild, OutChild: outChild,
      InlineChild: d.inlineChild, BlockChild: d.blockChild,
    };
    flags.set(d.name, rec);
    b.tags.push(rec);
  }

  // Attribute lists: the shared groups become flags; the rest are the tag's attributes.
  const groupOf = { coreattrs: CoreGroup, i18n: LangGroup, events: EventGroup };
  const groupsDone = new Set();
  for (const body of dtd.attlists) {
    const m = body.match(/^\s*(\([^)]*\)|%[A-Za-z.]+;|[A-Za-z0-9]+)([\s\S]*)$/);
    if (!m) continue;
    const names = namesIn(dtd.expand(m[1])).map((n) => n.toLowerCase());
    for (const tagName of names) {
      const rec = flags.get(tagName);
      if (!rec) continue;
      readAttributes(dtd, m[2], (group) => {
        if (group === 'attrs') { rec.CoreParam = rec.InterParam = rec.CommEvent = true; return true; }
        if (group === 'coreattrs') { rec.CoreParam = true; return true; }
        if (group === 'i18n') { rec.InterParam = true; return true; }
        if (group === 'events') { rec.CommEvent = true; return true; }
        return false;
      }, (a) => addAttribute(b, rec.Id, tagName, a));
    }
  }
  for (const [group, id] of Object.entries(groupOf)) {
    if (groupsDone.has(group) || !dtd.entities.has(group)) continue;
    groupsDone.add(group);
    readAttributes(dtd, dtd.entities.get(group).value, () => false, (a) => addAttribute(b, id, '', a));
  }
  b.tags.push({ Id: 500, Name: '__custom__', CoreParam: true, InterParam: true, CommEvent: true, Closed: 1,
    Inline: true, Hint: 'Custom element', InlineChild: true, BlockChild: true });
  return b.result();
}

function addAttribute(b, idTag, tagName, a) {
  const type = a.typeEntity;
  let lines = a.enumeration;
  const d = valueDirective(a.name);
  if (!d) {
    if (type === 'URI') lines = ['?uri'];
    else if (type === 'Color') lines = ['?col'];
    else if (['Length', 'Pixels', 'MultiLength'].includes(type)) lines = ['?len'];
    else if (type === 'LanguageCode') lines = ['?lang'];
    else if (type === 'StyleSheet') lines = ['?style'];
    else if (a.type === 'IDREF' || a.type === 'IDREFS') lines = ['?id'];
    if (tagName === 'img' && a.name === 'src') lines = ['?img', '?uri'];
  }
  b.attribute(idTag, a.name, lines, a.required, a.hint);
}

// Walks the attribute definitions of a list: name, type, default, with "--" comments as hints.
// Group(name) may consume a parameter entity in a name position.
function readAttributes(dtd, text, group, add) {
  const tokens = [];
  const tokenize = (s, depth) => {
    const re = /--([\s\S]*?)--|%([A-Za-z][A-Za-z0-9.-]*);?|"([^"]*)"|'([^']*)'|\(([^)]*)\)|([^\s"'()%]+)/g;
    let m;
    while ((m = re.exec(s))) {
      if (m[1] != null) tokens.push({ comment: m[1].trim() });
      else if (m[2] != null) tokens.push({ entity: m[2], depth });
      else if (m[5] != null) tokens.push({ group: m[5] });
      else tokens.push({ word: m[3] != null ? m[3] : m[4] != null ? m[4] : m[6] });
    }
  };
  tokenize(text, 0);
  let state = 'name', current = null;
  for (let i = 0; i < tokens.length; i++) {
    const t = tokens[i];
    if (t.comment != null) {
      if (current && !current.hint) current.hint = t.comment;
      continue;
    }
    if (state === 'name') {
      if (t.entity) {
        if (!group(t.entity)) {
          const e = dtd.entities.get(t.entity);
          if (e && t.depth < 10) {
            const rest = tokens.splice(i + 1);
            tokenize(e.value, t.depth + 1);
            tokens.push(...rest);
          }
        }
        continue;
      }
      if (!t.word) continue;
      if (current) add(current);
      current = { name: t.word.toLowerCase(), hint: '', required: false };
      state = 'type';
    } else if (state === 'type') {
      if (t.entity) {
        current.typeEntity = t.entity;
        const v = dtd.expand(`%${t.entity};`).trim();
        const g = v.match(/^\(([^)]*)\)$/);
        if (g) current.enumeration = g[1].split('|').map((x) => x.trim()).filter(Boolean);
        else current.type = v;
      } else if (t.group != null) {
        current.enumeration = dtd.expand(t.group).split('|').map((x) => x.trim()).filter(Boolean);
      } else {
        current.type = t.word;
      }
      state = 'default';
    } else if (state === 'default') {
      if (t.word === '#REQUIRED') current.required = true;
      if (t.word === '#FIXED') { state = 'fixed'; continue; }
      state = 'name';
    } else if (state === 'fixed') {
      state = 'name';
    }
  }
  if (current) add(current);
}

function buildHtml401Sets(html5) {
  const files = { St401: 'strict.dtd', Tr401: 'loose.dtd', Fr401: 'frameset.dtd', FrHta401: 'frameset.dtd' };
  const sets = {};
  for (const [suffix, file] of Object.entries(files)) {
    const full = path.join(DtdFolder, file);
    if (!fs.existsSync(full)) throw new Error(`missing ${full} (Debian package sgml-data)`);
    sets[suffix] = buildSet(full, html5);
  }
  return sets;
}

module.exports = { buildHtml401Sets };
