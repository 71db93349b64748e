// Turns TypeScript declaration files into JavaScript definition files that the code model fills
// like any script (the TypeScript compiler's API reads the declarations):
// - an interface and the variable that declares its constructor become one class: the interface's
//   members as instance members, the constructor type's members as static members;
// - a variable declared with an interface type (directly or through "typeof") becomes an object
//   literal holding that interface's members (with its bases') as its own;
// - other interfaces become classes; functions stay functions; namespaces with values become
//   objects;
// - parameter, result and property types go into doc comments (@param {T} name, @returns {T},
//   @type {T}) in the code model's type names.
// Used as a module (buildDefinitions) and from the command line:
//   node ts_definitions.js outFolder     writes SystemJs.js (from @types/systemjs) and, through
//   dom_definitions.js, EcmaScript.js, DOM.js and HTML.js (from the TypeScript compiler's libs)
'use strict';
const fs = require('fs');
const path = require('path');

const dataFolder = path.resolve(__dirname, '..');
const ts = require(path.join(dataFolder, 'node_modules', 'typescript'));

// ---- reading the declarations ----

function newScope() {
  return { interfaces: new Map(), vars: new Map(), functions: new Map(), aliases: new Map(), namespaces: new Map() };
}

function docOf(node) {
  const parts = [];
  for (const d of node.jsDoc || []) {
    const text = ts.getTextOfJSDocComment(d.comment);
    if (text) parts.push(text.trim());
  }
  return parts.join('\n');
}

function nameText(name) {
  if (!name) return '';
  if (ts.isIdentifier(name) || ts.isPrivateIdentifier(name)) return name.text;
  if (ts.isStringLiteral(name) || ts.isNumericLiteral(name)) return name.text;
  return '';  // computed names ([Symbol.iterator]) have no plain name
}

function addInterface(scope, node, qualifier) {
  const name = node.name.text;
  let rec = scope.interfaces.get(name);
  if (!rec) {
    rec = { name, qualifier, bases: [], members: [], doc: '' };
    scope.interfaces.set(name, rec);
  }
  if (!rec.doc) rec.doc = docOf(node);
  for (const clause of node.heritageClauses || [])
    for (const t of clause.types) {
      const base = entityName(t.expression);
      if (base && !rec.bases.includes(base)) rec.bases.push(base);
    }
  rec.members.push(...node.members);
}

function entityName(expr) {
  if (!expr) return '';
  if (ts.isIdentifier(expr)) return expr.text;
  if (ts.isPropertyAccessExpression(expr)) return expr.name.text;
  if (ts.isQualifiedName(expr)) return expr.right.text;
  return '';
}

function readStatements(scope, statements, qualifier) {
  for (const st of statements) {
    if (ts.isInterfaceDeclaration(st)) addInterface(scope, st, qualifier);
    else if (ts.isTypeAliasDeclaration(st)) scope.aliases.set(st.name.text, st.type);
    else if (ts.isFunctionDeclaration(st) && st.name) {
      const list = scope.functions.get(st.name.text) || [];
      list.push(st);
      scope.functions.set(st.name.text, list);
    } else if (ts.isVariableStatement(st)) {
      for (const d of st.declarationList.declarations)
        if (ts.isIdentifier(d.name) && !scope.vars.has(d.name.text))
          scope.vars.set(d.name.text, { name: d.name.text, type: d.type, doc: docOf(st) });
    } else if (ts.isModuleDeclaration(st) && st.body) {
      const globalBlock = st.name.text === 'global' || (st.flags & ts.NodeFlags.GlobalAugmentation);
      let body = st.body;
      let name = st.name.text;
      while (body && ts.isModuleDeclaration(body)) {  // namespace A.B { }
        name += '.' + body.name.text;
        body = body.body;
      }
      if (!body || !ts.isModuleBlock(body)) continue;
      if (globalBlock || ts.isStringLiteral(st.name)) {
        readStatements(scope, body.statements, qualifier);
        continue;
      }
      // A namespace: its types join the outer scope (by their simple names); its values make an object.
      const inner = newScope();
      readStatements(inner, body.statements, name);
      for (const [k, v] of inner.interfaces) if (!scope.interfaces.has(k)) scope.interfaces.set(k, v);
      for (const [k, v] of inner.aliases) if (!scope.aliases.has(k)) scope.aliases.set(k, v);
      if (inner.vars.size || inner.functions.size) {
        const existing = scope.namespaces.get(name);
        if (existing) {
          for (const [k, v] of inner.vars) if (!existing.vars.has(k)) existing.vars.set(k, v);
          for (const [k, v] of inner.functions) existing.functions.set(k, (existing.functions.get(k) || []).concat(v));
        } else {
          scope.namespaces.set(name, { name, vars: inner.vars, functions: inner.functions, doc: docOf(st) });
        }
      }
    }
  }
}

// ---- types as the code model names them ----

function makeTyper(scope) {
  const seen = new Set();
  function map(t) {
    if (!t) return '';
    switch (t.kind) {
      case ts.SyntaxKind.StringKeyword: return 'String';
      case ts.SyntaxKind.NumberKeyword: case ts.SyntaxKind.BigIntKeyword: return 'Number';
      case ts.SyntaxKind.BooleanKeyword: return 'Boolean';
      case ts.SyntaxKind.ObjectKeyword: return 'Object';
      case ts.SyntaxKind.SymbolKeyword: return 'Symbol';
      case ts.SyntaxKind.ArrayType: case ts.SyntaxKind.TupleType: return 'Array';
      case ts.SyntaxKind.FunctionType: case ts.SyntaxKind.ConstructorType: return 'Function';
      case ts.SyntaxKind.TypeLiteral: case ts.SyntaxKind.MappedType: return 'Object';
      case ts.SyntaxKind.ParenthesizedType: return map(t.type);
      case ts.SyntaxKind.TypeOperator: return map(t.type);
      case ts.SyntaxKind.LiteralType: {
        const l = t.literal;
        if (ts.isStringLiteral(l) || ts.isNoSubstitutionTemplateLiteral(l)) return 'String';
        if (ts.isNumericLiteral(l) || l.kind === ts.SyntaxKind.PrefixUnaryExpression) return 'Number';
        if (l.kind === ts.SyntaxKind.TrueKeyword || l.kind === ts.SyntaxKind.FalseKeyword) return 'Boolean';
        return '';
      }
      case ts.SyntaxKind.TemplateLiteralType: return 'String';
      case ts.SyntaxKind.UnionType: case ts.SyntaxKind.IntersectionType: {
        const parts = [];
        for (const p of t.types) {
          const m = map(p);
          for (const one of m.split('|')) if (one && !parts.includes(one)) parts.push(one);
        }
        return parts.join('|');
      }
      case ts.SyntaxKind.TypeQuery: return entityName(t.exprName);
      case ts.SyntaxKind.TypeReference: {
        const name = entityName(t.typeName);
        if (name === 'Array' || name === 'ReadonlyArray') return 'Array';
        if (name === 'Record' || name === 'Partial' || name === 'Readonly') return 'Object';
        const alias = scope.aliases.get(name);
        if (alias && !seen.has(name)) {
          seen.add(name);
          const m = map(alias);
          seen.delete(name);
          return m;
        }
        return name;
      }
      default: return '';  // any, unknown, void, undefined, null, never, this, conditional types
    }
  }
  return map;
}

// ---- writing ----

const reserved = new Set(('break case catch class const continue debugger default delete do else enum export extends ' +
  'false finally for function if import in instanceof new null return super switch this throw true try typeof var ' +
  'void while with yield let static implements interface package private protected public await arguments eval').split(' '));

function isIdentifierName(name) { return /^[A-Za-z_$][\w$]*$/.test(name); }

function comment(indent, doc, tags) {
  const lines = [];
  for (const l of (doc || '').split('\n')) if (l.trim()) lines.push(l.replace(/\*\//g, '* /').trimEnd());
  lines.push(...tags);
  if (!lines.length) return '';
  if (lines.length === 1) return `${indent}/** ${lines[0]} */\n`;
  return `${indent}/**\n${lines.map((l) => `${indent} * ${l}`).join('\n')}\n${indent} */\n`;
}

function paramNames(params) {
  const names = [];
  params.forEach((p, i) => {
    let n = ts.isIdentifier(p.name) ? p.name.text : `arg${i}`;
    if (reserved.has(n) || n === 'this') n = `${n}_`;
    if (p.dotDotDotToken) n = '...' + n;
    names.push(n);
  });
  return names.filter((n) => n !== 'this_');
}

// A generic result the code model cannot name (HTMLElementTagNameMap[K]) takes the result of
// another overload (createElement's HTMLElement).
function signatureTags(typer, sig, overloads = []) {
  const tags = [];
  sig.parameters.forEach((p, i) => {
    if (!ts.isIdentifier(p.name) || p.name.text === 'this') return;
    const t = p.dotDotDotToken ? '' : typer(p.type);
    let n = p.name.text;
    if (reserved.has(n)) n += '_';
    if (t) tags.push(`@param {${t}} ${p.questionToken || p.initializer ? `[${n}]` : n}`);
  });
  let r = typer(sig.type);
  for (const o of overloads) if (!r) r = typer(o.type);
  if (r) tags.push(`@returns {${r}}`);
  return tags;
}

// The signature with the most parameters gives the parameter names; the first one with a doc the text.
function pickSignature(list) {
  let best = list[0];
  for (const s of list) if (s.parameters.length > best.parameters.length) best = s;
  const documented = list.find((s) => docOf(s)) || best;
  return { sig: best, doc: docOf(documented) };
}

class Writer {
  constructor(scope, options) {
    this.scope = scope;
    this.typer = makeTyper(scope);
    this.out = [];
    this.written = new Set();
    this.options = options || {};
  }

  // The members of an interface and its bases (the first declaration of a name wins).
  collectMembers(name, visited = new Set()) {
    const rec = this.scope.interfaces.get(name);
    if (!rec || visited.has(name)) return [];
    visited.add(name);
    const result = [...rec.members];
    for (const b of rec.bases) result.push(...this.collectMembers(b, visited));
    return result;
  }

  // Groups members by name: methods keep their overloads together; call, construct and index
  // signatures and computed names are left out.
  groupMembers(members, skip) {
    const groups = new Map();
    for (const m of members) {
      if (!(ts.isPropertySignature(m) || ts.isMethodSignature(m) || ts.isGetAccessor(m) || ts.isSetAccessor(m))) continue;
      const name = nameText(m.name);
      if (!name || (skip && skip.has(name))) continue;
      const g = groups.get(name);
      if (!g) groups.set(name, [m]);
      else if (g[0].kind === m.kind || ts.isMethodSignature(m) === ts.isMethodSignature(g[0])) g.push(m);
    }
    return groups;
  }

  memberText(indent, name, list, isStatic, form) {
    const first = list[0];
    const key = isIdentifierName(name) ? name : JSON.stringify(name);
    if (ts.isMethodSignature(first) || (ts.isPropertySignature(first) && first.type && ts.isFunctionTypeNode(first.type))) {
      const sigs = list.map((m) => (ts.isMethodSignature(m) ? m : m.type));
      const { sig, doc } = pickSignature(sigs);
      const c = comment(indent, doc || docOf(first), signatureTags(this.typer, sig, sigs));
      const params = paramNames(sig.parameters).join(', ');
      if (form === 'object') return `${c}${indent}${key}: function (${params}) {},\n`;
      return `${c}${indent}${isStatic ? 'static ' : ''}${key}(${params}) {}\n`;
    }
    const getter = list.find((m) => ts.isGetAccessor(m));
    const typeNode = getter ? getter.type : first.type;
    const t = this.typer(typeNode);
    const c = comment(indent, docOf(getter || first), t ? [`@type {${t}}`] : []);
    if (form === 'object') return `${c}${indent}${key}: ${this.initialValue(t)},\n`;
    return `${c}${indent}${isStatic ? 'static ' : ''}${key};\n`;
  }

  // A value that the filler types like the declared type (the doc comment types the rest).
  initialValue(t) {
    if (t === 'String') return '""';
    if (t === 'Number') return '0';
    if (t === 'Boolean') return 'false';
    if (t === 'Array') return '[]';
    return 'null';
  }

  // The interface a variable's declared type stands for, and whether it is a constructor type
  // (it has construct signatures or a "prototype").
  varInterface(v, depth = 0) {
    const t = v.type;
    if (!t || depth > 5) return null;
    if (ts.isTypeReferenceNode(t)) {
      const name = entityName(t.typeName);
      if (this.scope.interfaces.has(name)) return { name };
      const alias = this.scope.aliases.get(name);
      if (alias) return this.varInterface({ type: alias }, depth + 1);
      return null;
    }
    if (ts.isTypeQueryNode(t)) {
      const target = this.scope.vars.get(entityName(t.exprName));
      return target && target !== v ? this.varInterface(target, depth + 1) : null;
    }
    if (ts.isTypeLiteralNode(t)) return { literal: t };
    if (ts.isIntersectionTypeNode(t)) {
      const parts = t.types.map((p) => this.varInterface({ type: p }, depth + 1)).filter((p) => p && p.name);
      return parts.length ? { name: parts[0].name, more: parts.slice(1).map((p) => p.name) } : null;
    }
    return null;
  }

  constructorMembers(info) {
    if (!info) return null;
    const members = info.literal ? [...info.literal.members] : this.collectMembers(info.name);
    const isCtor = members.some((m) => ts.isConstructSignatureDeclaration(m) ||
      (ts.isPropertySignature(m) && nameText(m.name) === 'prototype'));
    return isCtor ? members : null;
  }

  writeClass(name) {
    if (this.written.has(name)) return;
    this.written.add(name);
    const rec = this.scope.interfaces.get(name);
    const ctorVar = this.scope.vars.get(name);
    const ctorMembers = ctorVar ? this.constructorMembers(this.varInterface(ctorVar)) : null;
    let base = '';
    const extraBases = [];
    for (const b of rec ? rec.bases : []) {
      if (this.scope.interfaces.has(b) && !this.objectVars.has(b)) {
        if (!base) base = b;
        else extraBases.push(b);
      }
    }
    const filter = this.options.filter || (() => true);
    if (base && filter('class', base)) this.writeClass(base);
    const indent = '    ';
    let body = '';
    if (ctorMembers) {
      const ctors = ctorMembers.filter((m) => ts.isConstructSignatureDeclaration(m));
      if (ctors.length) {
        const { sig, doc } = pickSignature(ctors);
        const tags = signatureTags(this.typer, sig).filter((tg) => !tg.startsWith('@returns'));
        body += comment(indent, doc, tags) + `${indent}constructor(${paramNames(sig.parameters).join(', ')}) {}\n`;
      }
    }
    // A flattened class declares its bases' members itself.
    const flatten = this.options.flatten && this.options.flatten.has(name);
    if (flatten) {
      extraBases.unshift(...(base ? [base] : []));
      base = '';
    }
    const own = rec ? [...rec.members] : [];
    for (const b of extraBases) own.push(...this.collectMembers(b));
    for (const [n, list] of this.groupMembers(own, new Set(['constructor']))) body += this.memberText(indent, n, list, false, 'class');
    if (ctorMembers)
      for (const [n, list] of this.groupMembers(ctorMembers, new Set(['prototype', 'constructor', 'name', 'length'])))
        body += this.memberText(indent, n, list, true, 'class');
    const doc = (rec && rec.doc) || (ctorVar && ctorVar.doc) || '';
    this.out.push(comment('', doc, []) + `class ${name}${base ? ` extends ${base}` : ''} {\n${body}}\n`);
  }

  writeObjectVar(v, info) {
    const members = info.literal ? [...info.literal.members] : this.collectMembers(info.name);
    for (const more of info.more || []) members.push(...this.collectMembers(more));
    let body = '';
    for (const [n, list] of this.groupMembers(members, new Set(['constructor']))) body += this.memberText('    ', n, list, false, 'object');
    this.out.push(comment('', v.doc, []) + `var ${v.name} = {\n${body}};\n`);
  }

  writeVar(v) {
    const t = this.typer(v.type);
    this.out.push(comment('', v.doc, t ? [`@type {${t}}`] : []) + `var ${v.name};\n`);
  }

  writeFunction(name, list) {
    const { sig, doc } = pickSignature(list);
    this.out.push(comment('', doc, signatureTags(this.typer, sig, list)) + `function ${name}(${paramNames(sig.parameters).join(', ')}) {}\n`);
  }

  writeNamespace(ns) {
    let body = '';
    for (const [n, list] of ns.functions) {
      const { sig, doc } = pickSignature(list);
      body += comment('    ', doc, signatureTags(this.typer, sig, list)) + `    ${isIdentifierName(n) ? n : JSON.stringify(n)}: function (${paramNames(sig.parameters).join(', ')}) {},\n`;
    }
    for (const [n, v] of ns.vars) {
      const t = this.typer(v.type);
      body += comment('    ', v.doc, t ? [`@type {${t}}`] : []) + `    ${n}: ${this.initialValue(t)},\n`;
    }
    this.out.push(comment('', ns.doc, []) + `var ${ns.name} = {\n${body}};\n`);
  }

  write(header) {
    const s = this.scope;
    // Variables that stand for objects (not constructors) take their names from same-named interfaces.
    this.objectVars = new Map();
    const classVars = new Set();
    for (const [name, v] of s.vars) {
      const info = this.varInterface(v);
      if (!info) continue;
      if (this.constructorMembers(info)) {
        if (s.interfaces.has(name) || info.literal || info.name) classVars.add(name);
      } else if (info.name || info.literal) {
        this.objectVars.set(name, info);
      }
    }
    const filter = this.options.filter || (() => true);
    for (const name of s.interfaces.keys()) if (!this.objectVars.has(name) && filter('class', name)) this.writeClass(name);
    for (const name of classVars)
      if (!this.written.has(name) && !this.objectVars.has(name) && filter('class', name)) {
        // A constructor variable without a same-named interface: a class of the constructor type's members.
        s.interfaces.set(name, { name, bases: [], members: [], doc: s.vars.get(name).doc });
        const ctorInfo = this.varInterface(s.vars.get(name));
        const proto = (ctorInfo.literal ? ctorInfo.literal.members : this.collectMembers(ctorInfo.name))
          .find((m) => ts.isPropertySignature(m) && nameText(m.name) === 'prototype');
        const protoName = proto && proto.type && ts.isTypeReferenceNode(proto.type) ? entityName(proto.type.typeName) : '';
        if (protoName && protoName !== name && s.interfaces.has(protoName)) s.interfaces.get(name).bases.push(protoName);
        this.writeClass(name);
      }
    for (const [name, info] of this.objectVars) if (filter('object', name)) this.writeObjectVar(s.vars.get(name), info);
    for (const [name, v] of s.vars)
      if (!this.objectVars.has(name) && !classVars.has(name) && filter('var', name)) this.writeVar(v);
    for (const [name, list] of s.functions) if (filter('function', name)) this.writeFunction(name, list);
    for (const ns of s.namespaces.values()) if (filter('namespace', ns.name)) this.writeNamespace(ns);
    if (this.options.extra) this.options.extra(this);
    return `${header}\n\n${this.out.join('\n')}`;
  }
}

function readDeclarations(files) {
  const scope = newScope();
  for (const file of files) {
    const text = fs.readFileSync(file, 'utf8');
    const source = ts.createSourceFile(file, text, ts.ScriptTarget.Latest, true);
    readStatements(scope, source.statements, '');
  }
  return scope;
}

// Reads the declaration files (or takes a scope read before) and gives the text of the definition file.
function buildDefinitions(files, header, options) {
  const scope = Array.isArray(files) ? readDeclarations(files) : files;
  return new Writer(scope, options).write(header);
}

function packageVersion(folder) {
  return JSON.parse(fs.readFileSync(path.join(folder, 'package.json'), 'utf8')).version;
}

function writeIfChanged(file, text) {
  if (fs.existsSync(file) && fs.readFileSync(file, 'utf8') === text) return;
  fs.writeFileSync(file, text);
}

function writeSystemJs(out) {
  const pkg = path.join(dataFolder, 'node_modules', '@types', 'systemjs');
  const header = `// The SystemJS loader's definitions, generated from @types/systemjs ${packageVersion(pkg)} (MIT)\n` +
    '// by data/generators/ts_definitions.js. Do not edit.';
  writeIfChanged(path.join(out, 'SystemJs.js'), buildDefinitions([path.join(pkg, 'index.d.ts')], header));
}

module.exports = {
  buildDefinitions, readDeclarations, writeIfChanged, packageVersion, dataFolder, ts, comment, pickSignature,
  signatureTags, paramNames, nameText, entityName,
};

if (require.main === module) {
  const out = process.argv[2];
  if (!out) {
    console.error('usage: node ts_definitions.js outFolder');
    process.exit(2);
  }
  fs.mkdirSync(out, { recursive: true });
  writeSystemJs(out);
  require('./dom_definitions').writeDomDefinitions(out);
}
