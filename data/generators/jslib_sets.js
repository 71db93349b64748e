// Generates the shared definition sets of the jQuery and Ext JS library models from their typings
// into a folder:
//   node jslib_sets.js outFolder
// "Jq" (JqObj.dbf, JqObjPM.dbf: @types/jquery): the jQuery object as the class "jQuery", the static
// functions of "$" under the special object "@.jQuery", the other types as "jQuery_" + name; member
// types name those as "$_" + name. "ExtJs" (ExtJsObj.dbf, ExtJsObjPM.dbf: @types/extjs, Ext JS 4.2):
// the first object "@.Ext" with the functions and variables of "Ext", then one class per Ext JS class
// named by its dotted name with "_" for ".", with its configs (kind 230), methods, properties and
// statics. "ExtJsXTypes.txt" lists the xtype names (no class: the typings name none). "jQuery.js" and
// "Ext.js" are the definition files whose items come from the sets.
'use strict';
const fs = require('fs');
const path = require('path');
const { writeTable } = require('./dbf_writer');

const out = process.argv[2];
if (!out) {
  console.error('usage: node jslib_sets.js outFolder');
  process.exit(2);
}
const modules = path.resolve(__dirname, '..', 'node_modules');
const ts = require(path.join(modules, 'typescript'));

const ObjectFields = [
  { name: 'Id', type: 'N', width: 9 },
  { name: 'Name', type: 'C', width: 40 },
  { name: 'Parent', type: 'C', width: 40 },
  { name: 'Interface', type: 'C', width: 10 },
  { name: 'Flags', type: 'N', width: 11 },
  { name: 'HelpId', type: 'N', width: 9 },
];
const MemberFields = [
  { name: 'Id', type: 'N', width: 9 },
  { name: 'Name', type: 'C', width: 40 },
  { name: 'Type', type: 'N', width: 4 },
  { name: 'FuncParams', type: 'C', width: 60 },
  { name: 'RetType', type: 'N', width: 4 },
  { name: 'RetObj', type: 'C', width: 40 },
  { name: 'ParamsValue', type: 'C', width: 10 },
  { name: 'RetValues', type: 'C', width: 10 },
  { name: 'Flags', type: 'N', width: 11 },
  { name: 'HelpId', type: 'N', width: 9 },
];
// dBase field names hold 10 characters: "ParamsValues" is stored as "ParamsValu".
MemberFields[6].name = 'ParamsValu';

const ikMethod = 9, ikProperty = 10, ikConfig = 230;
const vtNone = 0, vtNumber = 2, vtBoolean = 3, vtString = 4, vtObject = 5, vtArray = 6;

// One set: objects in order, members per object, a name -> object map so split declarations merge.
class DefinitionSet {
  constructor() {
    this.objects = [{ Id: 1, Name: '', Parent: 'v1', Interface: '', Flags: 0, HelpId: 0 }];
    this.byName = new Map();
    this.members = [];
    this.seen = new Set();
  }
  object(name, parent) {
    let o = this.byName.get(name);
    if (!o) {
      o = { Id: this.objects.length + 3, Name: name, Parent: parent || '', Interface: '', Flags: 0, HelpId: 0 };
      this.objects.push(o);
      this.byName.set(name, o);
    } else if (!o.Parent && parent) {
      o.Parent = parent;
    }
    return o;
  }
  member(object, rec) {
    const key = `${object.Id}\u0000${rec.Name}`;
    if (this.seen.has(key)) return;
    this.seen.add(key);
    this.members.push({ Id: object.Id, ParamsValu: '', RetValues: '', Flags: 0, HelpId: 0, ...rec });
  }
  write(prefix) {
    writeTable(path.join(out, `${prefix}Obj.dbf`), ObjectFields, this.objects);
    writeTable(path.join(out, `${prefix}ObjPM.dbf`), MemberFields, this.members);
  }
}

function sourceOf(file) {
  return ts.createSourceFile(file, fs.readFileSync(file, 'utf8'), ts.ScriptTarget.Latest, true);
}

function nameText(name) {
  if (!name) return '';
  if (ts.isIdentifier(name) || ts.isStringLiteral(name)) return name.text;
  return '';
}

function entityText(e) {
  if (ts.isIdentifier(e)) return e.text;
  if (ts.isQualifiedName(e)) return `${entityText(e.left)}.${e.right.text}`;
  if (ts.isPropertyAccessExpression(e)) return `${entityText(e.expression)}.${e.name.text}`;
  return '';
}

function paramsText(params) {
  const names = [];
  for (const p of params || []) {
    let n = ts.isIdentifier(p.name) ? p.name.text : 'args';
    if (n === 'this') continue;
    if (p.dotDotDotToken) n = `...${n}`;
    names.push(n);
  }
  return `(${names.join(', ')})`;
}

// The leading doc comment text of a node (without its markers).
function docText(node) {
  const text = node.getSourceFile().getFullText();
  const ranges = ts.getLeadingCommentRanges(text, node.getFullStart()) || [];
  return ranges.map((r) => text.slice(r.pos, r.end)).join('\n');
}

// ---- Jq ----

// The value types both sets read the same way; null for the others.
function keywordType(type) {
  switch (type.kind) {
    case ts.SyntaxKind.StringKeyword: return [vtString, 'String'];
    case ts.SyntaxKind.NumberKeyword: return [vtNumber, 'Number'];
    case ts.SyntaxKind.BooleanKeyword: return [vtBoolean, 'Boolean'];
    case ts.SyntaxKind.ArrayType: return [vtArray, 'Array'];
    default: return null;
  }
}

function jqType(type) {
  if (!type) return [vtNone, ''];
  const keyword = keywordType(type);
  if (keyword) return keyword;
  if (type.kind === ts.SyntaxKind.ThisType) return [vtObject, 'jQuery'];
  if (type.kind === ts.SyntaxKind.TypePredicate) return [vtBoolean, 'Boolean'];
  if (ts.isTypeReferenceNode(type)) {
    const name = entityText(type.typeName);
    if (name === 'JQuery' || name === 'this') return [vtObject, 'jQuery'];
    if (name.startsWith('JQuery.')) return [vtObject, `$_${name.slice(7).replace(/\./g, '_')}`];
    if (name === 'Array' || name === 'ArrayLike') return [vtArray, 'Array'];
    if (/^[A-Z]\w*$/.test(name) && name.length > 1) return [vtObject, name];
  }
  if (ts.isUnionTypeNode(type)) {
    for (const t of type.types) {
      const r = jqType(t);
      if (r[1]) return r;
    }
  }
  return [vtNone, ''];
}

function addJqMembers(set, object, members) {
  for (const m of members) {
    const name = nameText(m.name);
    if (!name || name.startsWith('_')) continue;
    if (ts.isMethodSignature(m)) {
      const [vt, tn] = jqType(m.type);
      set.member(object, { Name: name, Type: ikMethod, FuncParams: paramsText(m.parameters), RetType: vt, RetObj: tn });
    } else if (ts.isPropertySignature(m)) {
      const [vt, tn] = jqType(m.type);
      set.member(object, { Name: name, Type: ikProperty, FuncParams: '', RetType: vt, RetObj: tn });
    }
  }
}

function buildJq() {
  const set = new DefinitionSet();
  const dir = path.join(modules, '@types', 'jquery');
  const statics = set.object('@.jQuery', '');
  const object = set.object('jQuery', '');
  const others = [];
  for (const file of ['JQueryStatic.d.ts', 'JQuery.d.ts', 'misc.d.ts']) {
    const sf = sourceOf(path.join(dir, file));
    for (const st of sf.statements) {
      if (ts.isInterfaceDeclaration(st) && st.name.text === 'JQueryStatic') addJqMembers(set, statics, st.members);
      else if (ts.isInterfaceDeclaration(st) && st.name.text === 'JQuery') addJqMembers(set, object, st.members);
      else if (ts.isModuleDeclaration(st) && nameText(st.name) === 'JQuery' && st.body && ts.isModuleBlock(st.body))
        for (const d of st.body.statements) if (ts.isInterfaceDeclaration(d)) others.push(d);
    }
  }
  for (const d of others) {
    const base = d.heritageClauses && d.heritageClauses[0] && d.heritageClauses[0].types[0];
    let parent = '';
    if (base) {
      const b = entityText(base.expression);
      if (/^\w+$/.test(b) && others.some((o) => o.name.text === b)) parent = `jQuery_${b}`;
    }
    addJqMembers(set, set.object(`jQuery_${d.name.text}`, parent), d.members);
  }
  set.write('Jq');
}

// ---- ExtJs ----

// "Ext.button.IButton" -> "Ext_button_Button"; "Ext.IBase" -> "Ext_Base".
function extClassName(dotted) {
  const parts = dotted.split('.');
  const last = parts[parts.length - 1];
  if (/^I[A-Z]/.test(last)) parts[parts.length - 1] = last.slice(1);
  return parts.join('_');
}

function extType(type) {
  if (!type) return [vtNone, ''];
  const keyword = keywordType(type);
  if (keyword) return keyword;
  if (ts.isTypeReferenceNode(type)) {
    const name = entityText(type.typeName);
    if (name.startsWith('Ext.') && !name.startsWith('Ext.enums.')) return [vtObject, extClassName(name)];
    if (/^[A-Z]\w+$/.test(name)) return [vtObject, name];
  }
  if (ts.isUnionTypeNode(type)) {
    for (const t of type.types) {
      const r = extType(t);
      if (r[1]) return r;
    }
  }
  return [vtNone, ''];
}

function addExtMembers(set, object, members, statics) {
  for (const m of members) {
    const name = nameText(m.name);
    if (!name) continue;
    if (statics && !(ts.getCombinedModifierFlags(m) & ts.ModifierFlags.Static)) continue;
    if (ts.isMethodSignature(m) || ts.isMethodDeclaration(m)) {
      const [vt, tn] = extType(m.type);
      set.member(object, { Name: name, Type: ikMethod, FuncParams: paramsText(m.parameters), RetType: vt, RetObj: tn });
    } else if (ts.isPropertySignature(m) || ts.isPropertyDeclaration(m)) {
      const [vt, tn] = extType(m.type);
      const kind = docText(m).includes('[Config Option]') ? ikConfig : ikProperty;
      set.member(object, { Name: name, Type: kind, FuncParams: '', RetType: vt, RetObj: tn });
    }
  }
}

function buildExtJs() {
  const set = new DefinitionSet();
  const ext = set.object('@.Ext', '');
  const sf = sourceOf(path.join(modules, '@types', 'extjs', 'index.d.ts'));
  const xtypes = [];
  const classes = [];
  for (const st of sf.statements) {
    if (!ts.isModuleDeclaration(st)) continue;
    // "declare namespace Ext.button" nests one declaration per part.
    let ns = [];
    let decl = st;
    while (decl && ts.isModuleDeclaration(decl)) {
      ns.push(nameText(decl.name));
      decl = decl.body;
    }
    if (ns[0] !== 'Ext' || !decl || !ts.isModuleBlock(decl)) continue;
    const nsText = ns.join('.');
    for (const d of decl.statements) {
      if (nsText === 'Ext.enums') {
        if (ts.isInterfaceDeclaration(d) && d.name.text === 'IWidget')
          for (const m of d.members) if (nameText(m.name)) xtypes.push(nameText(m.name));
        continue;
      }
      if (ts.isInterfaceDeclaration(d) && /^I[A-Z]/.test(d.name.text)) classes.push({ ns: nsText, d, statics: false });
      else if (ts.isClassDeclaration(d) && d.name) classes.push({ ns: nsText, d, statics: true });
      else if (nsText === 'Ext' && ts.isFunctionDeclaration(d) && d.name) {
        const [vt, tn] = extType(d.type);
        set.member(ext, { Name: d.name.text, Type: ikMethod, FuncParams: paramsText(d.parameters), RetType: vt, RetObj: tn });
      } else if (nsText === 'Ext' && ts.isVariableStatement(d)) {
        for (const v of d.declarationList.declarations) {
          const [vt, tn] = extType(v.type);
          set.member(ext, { Name: nameText(v.name), Type: ikProperty, FuncParams: '', RetType: vt, RetObj: tn });
        }
      }
    }
  }
  for (const c of classes) {
    const name = extClassName(`${c.ns}.${c.statics ? `I${c.d.name.text}` : c.d.name.text}`);
    let parent = '';
    const base = !c.statics && c.d.heritageClauses && c.d.heritageClauses[0] && c.d.heritageClauses[0].types[0];
    if (base) {
      const b = entityText(base.expression);
      if (b.startsWith('Ext.')) parent = extClassName(b);
    }
    addExtMembers(set, set.object(name, parent), c.d.members, c.statics);
  }
  set.write('ExtJs');
  fs.writeFileSync(path.join(out, 'ExtJsXTypes.txt'), [...new Set(xtypes)].sort().map((x) => `${x}=\n`).join(''));
}

fs.mkdirSync(out, { recursive: true });
buildJq();
buildExtJs();
fs.writeFileSync(path.join(out, 'jQuery.js'), '// jQuery: its items come from the shared definition set "Jq".\n');
fs.writeFileSync(path.join(out, 'Ext.js'), '// Ext JS 4: its items come from the shared definition set "ExtJs".\n');
