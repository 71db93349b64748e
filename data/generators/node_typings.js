// Writes the Node.js core-module declarations that the Node.js models read, from @types/node:
//   node node_typings.js outFolder     writes outFolder/d.ts/node/
// - one file per core module ("fs.d.ts", "fs/promises.d.ts"): the body of its `declare module "fs"`
//   at top level, so that the module's exports are the file's. Declarations that the ambient module
//   exported without saying so get `export`; a module that exports one object typed by its own
//   interface (path) exports that interface's members. The "node:" aliases of modules that also
//   have a bare name are left out (a bare declaration that only hands on its "node:" twin takes the
//   twin's body); modules that only exist with the prefix ("node:test") keep it in their file name.
//   Imports of "node:x" inside the bodies name "x", so they reach the sibling files;
// - "nodejs_host.d.ts": what each CommonJS module gets from its wrapper: `require` (a function
//   whose members, `resolve` first, are a namespace of the same name), `module`, `exports`,
//   `__filename` and `__dirname`;
// - "nodejs_globals.d.ts": every other global (the global files and the `global {}` blocks of the
//   modules), the namespace NodeJS among them.
'use strict';
const fs = require('fs');
const path = require('path');
const { ts, writeIfChanged, packageVersion, dataFolder } = require('./ts_definitions');

const HostVars = ['require', 'module', 'exports', '__filename', '__dirname'];
const pkg = path.join(dataFolder, 'node_modules', '@types', 'node');
// The modules declared under their bare names ("fs"; "node:test" has none).
const bareModules = new Set();

// ---- texts of declarations ----

// The text of Node (with its leading comments) with Edits ({pos, end, text}) applied, re-indented
// to column 0.
function textOf(node, edits) {
  const sf = node.getSourceFile();
  const start = node.getFullStart();
  let text = '';
  let at = start;
  for (const e of (edits || []).sort((a, b) => a.pos - b.pos)) {
    text += sf.text.slice(at, e.pos) + e.text;
    at = e.end;
  }
  text += sf.text.slice(at, node.end);
  const indent = sf.text.slice(sf.text.lastIndexOf('\n', node.getStart() - 1) + 1, node.getStart());
  const lines = text.replace(/^\s*\n/, '').split('\n');
  return lines.map((l) => (/^\s*$/.test(indent) && l.startsWith(indent) ? l.slice(indent.length) : l)).join('\n');
}

// Edits that turn "node:x" module specifiers of imports, exports and import types into "x".
function nodePrefixEdits(node) {
  const edits = [];
  const visit = (n) => {
    let moduleName = null;
    if ((ts.isImportDeclaration(n) || ts.isExportDeclaration(n)) && n.moduleSpecifier) moduleName = n.moduleSpecifier;
    else if (ts.isExternalModuleReference(n)) moduleName = n.expression;
    else if (ts.isImportTypeNode(n) && ts.isLiteralTypeNode(n.argument)) moduleName = n.argument.literal;
    if (moduleName && ts.isStringLiteral(moduleName) && moduleName.text.startsWith('node:') && bareModules.has(moduleName.text.slice(5))) {
      const q = moduleName.getText()[0];
      edits.push({ pos: moduleName.getStart(), end: moduleName.end, text: q + moduleName.text.slice(5) + q });
    }
    ts.forEachChild(n, visit);
  };
  visit(node);
  return edits;
}

const hasModifier = (node, kind) => (node.modifiers || []).some((m) => m.kind === kind);

// A statement of a `global {}` block or of a file's top level as a top-level statement of a script:
// values and namespaces need `declare` there.
function globalText(node) {
  const edits = nodePrefixEdits(node);
  const needsDeclare = ts.isVariableStatement(node) || ts.isFunctionDeclaration(node) || ts.isModuleDeclaration(node) ||
    ts.isClassDeclaration(node) || ts.isEnumDeclaration(node);
  if (needsDeclare && !hasModifier(node, ts.SyntaxKind.DeclareKeyword))
    edits.push({ pos: node.getStart(), end: node.getStart(), text: 'declare ' });
  return textOf(node, edits);
}

// The statements of a module's body as a file of its own. Inside `declare module` every
// declaration is exported unless the body assigns its export (`export =`); at a file's top level
// only those marked are, so the others get the mark.
function moduleText(statements) {
  statements = spreadExportedObject(statements);
  const assigns = statements.some((st) => ts.isExportAssignment(st) && st.isExportEquals);
  return statements.map((st) => {
    if (st.text !== undefined && !st.kind) return st.text;
    const edits = nodePrefixEdits(st);
    const declaration = ts.isFunctionDeclaration(st) || ts.isClassDeclaration(st) || ts.isInterfaceDeclaration(st) ||
      ts.isTypeAliasDeclaration(st) || ts.isEnumDeclaration(st) || ts.isVariableStatement(st) ||
      (ts.isModuleDeclaration(st) && !isGlobalBlock(st));
    if (!assigns && declaration && !hasModifier(st, ts.SyntaxKind.ExportKeyword))
      edits.push({ pos: st.getStart(), end: st.getStart(), text: 'export ' });
    return textOf(st, edits);
  }).join('\n');
}

// `const path: path.PlatformPath; export = path;` (a module that exports one object typed by an
// interface of its own, beside a namespace of the same name) becomes the interface's members as
// the file's exports, so that they are what require gives.
function spreadExportedObject(statements) {
  const assign = statements.find((st) => ts.isExportAssignment(st) && st.isExportEquals);
  if (!assign || !ts.isIdentifier(assign.expression)) return statements;
  const name = assign.expression.text;
  const holder = statements.find((st) => ts.isVariableStatement(st) &&
    st.declarationList.declarations.some((d) => d.name.getText() === name && d.type && ts.isTypeReferenceNode(d.type)));
  if (!holder) return statements;
  const decl = holder.declarationList.declarations.find((d) => d.name.getText() === name);
  const typeName = decl.type.typeName;
  const ifaceName = ts.isQualifiedName(typeName) ? typeName.right.text : typeName.text;
  // The interfaces of the body and of its namespace of that name.
  const scopes = [statements];
  let prefix = '';
  for (const st of statements)
    if (ts.isModuleDeclaration(st) && st.name.getText() === name && st.body && ts.isModuleBlock(st.body)) {
      scopes.push(st.body.statements);
      prefix = name + '.';
    }
  const ifaces = new Map();
  for (const list of scopes)
    for (const st of list)
      if (ts.isInterfaceDeclaration(st)) {
        if (!ifaces.has(st.name.text)) ifaces.set(st.name.text, []);
        ifaces.get(st.name.text).push(st);
      }
  if (!ifaces.has(ifaceName)) return statements;
  const inNamespace = new Map([...ifaces].filter(([, decls]) => decls.some((d) => d.parent !== holder.parent)));
  const members = [];
  for (const iface of ifaces.get(ifaceName))
    for (const m of iface.members) {
      const memberName = m.name ? m.name.getText() : '';
      if (!memberName) continue;
      const doc = docText(m);
      let text;
      if (ts.isMethodSignature(m)) text = `export function ${memberName}${signatureText(m, inNamespace, prefix)};`;
      else if (ts.isPropertySignature(m)) text = `export const ${memberName}: ${qualifiedType(m.type, inNamespace, prefix)};`;
      else continue;
      members.push((doc ? doc + '\n' : '') + text);
    }
  const out = [];
  for (const st of statements) {
    if (st === assign) continue;
    if (st === holder) out.push({ text: members.join('\n') });
    else out.push(st);
  }
  return out;
}

// ---- reading @types/node ----

// The declaration files in the order index.d.ts references them (nested indexes followed).
function referencedFiles(file, seen) {
  if (seen.has(file)) return [];
  seen.add(file);
  const sf = ts.createSourceFile(file, fs.readFileSync(file, 'utf8'), ts.ScriptTarget.Latest, true);
  const out = [];
  for (const ref of sf.referencedFiles) {
    const target = path.resolve(path.dirname(file), ref.fileName);
    if (path.basename(target) === 'index.d.ts') out.push(...referencedFiles(target, seen));
    else if (!seen.has(target)) {
      seen.add(target);
      out.push(target);
    }
  }
  return out;
}

function isGlobalBlock(node) {
  return ts.isModuleDeclaration(node) && (node.flags & ts.NodeFlags.GlobalAugmentation) !== 0;
}
function isAmbientModule(node) {
  return ts.isModuleDeclaration(node) && ts.isStringLiteral(node.name);
}

function readTypings() {
  const files = referencedFiles(path.join(pkg, 'index.d.ts'), new Set());
  const sources = files.map((f) => ts.createSourceFile(f, fs.readFileSync(f, 'utf8'), ts.ScriptTarget.Latest, true));
  for (const sf of sources)
    for (const st of sf.statements)
      if (isAmbientModule(st) && !st.name.text.startsWith('node:')) bareModules.add(st.name.text);
  const bodies = new Map();  // module name -> statements
  const globals = [];
  const addGlobals = (statements) => {
    for (const st of statements) {
      if (ts.isImportDeclaration(st) || ts.isImportEqualsDeclaration(st) || ts.isExportDeclaration(st) ||
          ts.isExportAssignment(st)) continue;
      if (isGlobalBlock(st)) addGlobals(st.body.statements);
      else globals.push(st);
    }
  };
  for (const sf of sources)
    for (const st of sf.statements) {
      if (isAmbientModule(st)) {
        const name = st.name.text;
        if (!bodies.has(name)) bodies.set(name, []);
        for (const inner of st.body ? st.body.statements : [])
          if (isGlobalBlock(inner)) addGlobals(inner.body.statements);
          else bodies.get(name).push(inner);
      } else if (isGlobalBlock(st)) addGlobals(st.body.statements);
      else addGlobals([st]);
    }
  // One file per module under its bare name; where the bare declaration only hands on its "node:"
  // twin (console), the twin's body is the module's.
  const modules = new Map();
  for (const [name, statements] of bodies) {
    if (name.startsWith('node:') && bareModules.has(name.slice(5))) continue;
    const twin = bodies.get('node:' + name);
    modules.set(name, twin && twin.length && isAliasOf(statements, 'node:' + name) ? twin : statements);
  }
  return { modules, globals };
}

// Whether Statements only re-export the module Target (`import x = require(T); export = x;` or
// `export * from T`).
function isAliasOf(statements, target) {
  const requires = (st) => ts.isImportEqualsDeclaration(st) && ts.isExternalModuleReference(st.moduleReference) &&
    ts.isStringLiteral(st.moduleReference.expression) && st.moduleReference.expression.text === target;
  const names = new Set(statements.filter(requires).map((st) => st.name.text));
  return statements.length > 0 && statements.every((st) => requires(st) ||
    (ts.isExportAssignment(st) && ts.isIdentifier(st.expression) && names.has(st.expression.text)) ||
    (ts.isExportDeclaration(st) && st.moduleSpecifier && ts.isStringLiteral(st.moduleSpecifier) &&
     st.moduleSpecifier.text === target));
}

// ---- the host declarations ----

function declaredName(st) {
  if (ts.isVariableStatement(st)) return st.declarationList.declarations.map((d) => d.name.getText()).join(',');
  return st.name ? st.name.getText() : '';
}

// The interfaces of the NodeJS namespace, by name.
function nodeJsInterfaces(globals) {
  const map = new Map();
  for (const st of globals)
    if (ts.isModuleDeclaration(st) && st.name.getText() === 'NodeJS' && st.body && ts.isModuleBlock(st.body))
      for (const inner of st.body.statements)
        if (ts.isInterfaceDeclaration(inner)) {
          if (!map.has(inner.name.text)) map.set(inner.name.text, []);
          map.get(inner.name.text).push(inner);
        }
  return map;
}

function docText(node) {
  const sf = node.getSourceFile();
  const ranges = ts.getLeadingCommentRanges(sf.text, node.getFullStart()) || [];
  const docs = ranges.filter((r) => sf.text.startsWith('/**', r.pos));
  if (!docs.length) return '';
  const last = docs[docs.length - 1];
  return sf.text.slice(last.pos, last.end).split('\n').map((l) => l.trim()).map((l, i) => (i ? ' ' + l : l)).join('\n');
}

// Type text with the names of NodeJS's interfaces qualified (they are read outside the namespace).
function qualifiedType(typeNode, ifaces, prefix = 'NodeJS.') {
  if (!typeNode) return 'any';
  const edits = [];
  const visit = (n) => {
    if (ts.isTypeReferenceNode(n) && ts.isIdentifier(n.typeName) && ifaces.has(n.typeName.text))
      edits.push({ pos: n.typeName.getStart(), end: n.typeName.end, text: prefix + n.typeName.text });
    ts.forEachChild(n, visit);
  };
  visit(typeNode);
  const sf = typeNode.getSourceFile();
  let text = '';
  let at = typeNode.getStart();
  for (const e of edits.sort((a, b) => a.pos - b.pos)) {
    text += sf.text.slice(at, e.pos) + e.text;
    at = e.end;
  }
  return (text + sf.text.slice(at, typeNode.end)).replace(/\s*\n\s*/g, ' ');
}

function signatureText(sig, ifaces, prefix) {
  const params = sig.parameters.map((p) => {
    const type = p.type ? ': ' + qualifiedType(p.type, ifaces, prefix) : '';
    return (p.dotDotDotToken ? '...' : '') + p.name.getText() + (p.questionToken ? '?' : '') + type;
  });
  const types = sig.typeParameters ? '<' + sig.typeParameters.map((t) => t.getText()).join(', ') + '>' : '';
  return `${types}(${params.join(', ')}): ${qualifiedType(sig.type, ifaces, prefix)}`;
}

function indentLines(text, indent) {
  return text.split('\n').map((l) => (l ? indent + l : l)).join('\n');
}

// A callable interface as a function of that name with its other members in a namespace of the
// same name (how a script declares a function with members).
function callableAsFunction(name, decls, ifaces, indent, prefix, outerDoc) {
  const lines = [];
  const members = [];
  for (const decl of decls)
    for (const m of decl.members) {
      if (ts.isCallSignatureDeclaration(m)) {
        const doc = docText(m) || outerDoc;
        if (doc) lines.push(indentLines(doc, indent));
        lines.push(`${indent}${prefix}function ${name}${signatureText(m, ifaces)};`);
      } else members.push(m);
    }
  if (!members.length) return lines.join('\n');
  // resolve first: the host model knows require's resolve as its first member of that name.
  const inner = [];
  for (const m of members) {
    const doc = docText(m);
    const memberName = m.name ? m.name.getText() : '';
    if (!memberName) continue;
    const innerIndent = indent + '    ';
    const ref = m.type && ts.isTypeReferenceNode(m.type) && ts.isIdentifier(m.type.typeName) ? m.type.typeName.text : '';
    const callable = ref && ifaces.has(ref) && ifaces.get(ref).some((d) => d.members.some(ts.isCallSignatureDeclaration));
    let text;
    if (ts.isPropertySignature(m) && callable) {
      inner.push({ name: memberName, text: callableAsFunction(memberName, ifaces.get(ref), ifaces, innerIndent, '', doc) });
      continue;
    }
    else if (ts.isMethodSignature(m)) text = `${innerIndent}function ${memberName}${signatureText(m, ifaces)};`;
    else if (ts.isPropertySignature(m)) text = `${innerIndent}var ${memberName}: ${qualifiedType(m.type, ifaces)};`;
    else continue;
    inner.push({ name: memberName, text: (doc ? indentLines(doc, innerIndent) + '\n' : '') + text });
  }
  inner.sort((a, b) => (a.name === 'resolve' ? -1 : b.name === 'resolve' ? 1 : 0));
  lines.push(`${indent}${prefix}namespace ${name} {`, ...inner.map((i) => i.text), `${indent}}`);
  return lines.join('\n');
}

function hostText(hostVars, ifaces) {
  const parts = [];
  for (const name of HostVars) {
    const st = hostVars.get(name);
    if (!st) throw new Error(`@types/node declares no global ${name}`);
    const decl = st.declarationList.declarations[0];
    const ref = decl.type && ts.isTypeReferenceNode(decl.type) ? decl.type.typeName.getText().replace(/^NodeJS\./, '') : '';
    if (name === 'require' && ifaces.has(ref)) {
      parts.push(callableAsFunction('require', ifaces.get(ref), ifaces, '', 'declare ', docText(st)));
    } else parts.push(globalText(st));
  }
  return parts.join('\n');
}

// ---- writing ----

function moduleFileName(name) {
  return name.split('/').join(path.sep) + '.d.ts';
}

function writeNodeTypings(out) {
  const folder = path.join(out, 'd.ts', 'node');
  const header = `// Node.js declarations from @types/node ${packageVersion(pkg)} (MIT), generated by ` +
    'data/generators/node_typings.js. Do not edit.\n';
  const { modules, globals } = readTypings();
  const written = new Set();
  const write = (rel, text) => {
    const file = path.join(folder, rel);
    fs.mkdirSync(path.dirname(file), { recursive: true });
    writeIfChanged(file, header + text.replace(/\n*$/, '\n'));
    written.add(path.resolve(file));
  };
  for (const [name, statements] of modules) write(moduleFileName(name), moduleText(statements));

  const hostVars = new Map();
  const rest = [];
  for (const st of globals) {
    const name = ts.isVariableStatement(st) && st.declarationList.declarations.length === 1 ? declaredName(st) : '';
    if (HostVars.includes(name) && !hostVars.has(name)) hostVars.set(name, st);
    else rest.push(st);
  }
  write('nodejs_host.d.ts', hostText(hostVars, nodeJsInterfaces(globals)));
  write('nodejs_globals.d.ts', rest.map(globalText).join('\n'));

  // Files of modules that a newer @types/node no longer has.
  const sweep = (dir) => {
    for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
      const p = path.join(dir, e.name);
      if (e.isDirectory()) sweep(p);
      else if (!written.has(path.resolve(p))) fs.unlinkSync(p);
    }
  };
  sweep(folder);
}

module.exports = { writeNodeTypings };

if (require.main === module) {
  const out = process.argv[2];
  if (!out) {
    console.error('usage: node node_typings.js outFolder');
    process.exit(2);
  }
  writeNodeTypings(out);
}
