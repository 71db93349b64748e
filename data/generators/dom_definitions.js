// The browser and ECMAScript definition files, made from the TypeScript compiler's lib files by the
// rules of ts_definitions.js:
// - EcmaScript.js: lib.es5.d.ts and the later ECMAScript libs up to ES2020 (Object's constructor
//   members, such as create and defineProperty, become Object's own static members);
// - HTML.js: the "window" object (Window's members with the global functions and variables),
//   HTMLDocument declaring Document's members itself, the HTML*Element classes, and for each tag
//   of HTMLElementTagNameMap whose element type name (the program's rule, below) the lib lacks, a
//   class of that name extending the map's interface (td: HTMLTdElement extends
//   HTMLTableCellElement);
// - DOM.js: the other classes of lib.dom.d.ts (Node, Element, Document, events, CSSOM...) and its
//   namespaces.
'use strict';
const fs = require('fs');
const path = require('path');
const { readDeclarations, buildDefinitions, writeIfChanged, packageVersion, dataFolder, ts, comment, nameText } =
  require('./ts_definitions');

const tsFolder = path.join(dataFolder, 'node_modules', 'typescript');
const libFolder = path.join(tsFolder, 'lib');

// The element type name the program gives a tag (GetHtmlElementTypeName in libmodels/dom/).
const tagInterfaces = {
  a: 'Anchor', basefont: 'BaseFont', br: 'BR', caption: 'TableCaption', col: 'TableCol', datalist: 'DataList',
  del: 'Mod', dl: 'DList', fieldset: 'FieldSet', frameset: 'FrameSet', h1: 'Heading', h2: 'Heading', h3: 'Heading',
  h4: 'Heading', h5: 'Heading', h6: 'Heading', hr: 'HR', iframe: 'IFrame', img: 'Image', ins: 'Mod',
  isindex: 'IsIndex', ol: 'OList', optgroup: 'OptGroup', p: 'Paragraph', tfoot: 'TableSection', textarea: 'TextArea',
  thead: 'TableSection', tr: 'TableRow', ul: 'UList',
};

function htmlElementTypeName(tag) {
  if (tag.includes(':')) return 'HTMLElement';
  const t = tag.toLowerCase();
  const face = tagInterfaces[t] || (t[0].toUpperCase() + t.slice(1));
  return `HTML${face}Element`;
}

function header(what, version) {
  return `// ${what}, generated from the TypeScript compiler's lib files (typescript ${version},\n` +
    '// Apache-2.0) by data/generators/dom_definitions.js. Do not edit.';
}

function ecmaScriptLibs() {
  return fs.readdirSync(libFolder)
    .filter((f) => /^lib\.es(5|20(1[5-9]|20))(\.[a-z.]+)?\.d\.ts$/.test(f) && !f.includes('.full.'))
    .sort((a, b) => (a === 'lib.es5.d.ts' ? -1 : b === 'lib.es5.d.ts' ? 1 : a.localeCompare(b)))
    .map((f) => path.join(libFolder, f));
}

const isHtmlClass = (name) => /^HTML.*Element$/.test(name) || name === 'HTMLDocument';

// The window object: Window's members, then the global functions and variables it lacks.
function writeWindow(writer) {
  const s = writer.scope;
  const members = writer.collectMembers('Window');
  const groups = writer.groupMembers(members, new Set(['constructor', 'document']));
  // A page's document is the HTML document, whose class HTML.js declares.
  let body = comment('    ', 'The document of the page.', ['@type {HTMLDocument}']) + '    document: null,\n';
  groups.set('document', []);
  for (const [n, list] of groups) if (list.length) body += writer.memberText('    ', n, list, false, 'object');
  for (const [n, list] of s.functions) {
    if (groups.has(n)) continue;
    groups.set(n, list);
    body += writer.memberText('    ', n, list, false, 'object');
  }
  for (const [n, v] of s.vars) {
    if (groups.has(n) || n === 'window' || writer.written.has(n)) continue;
    if (writer.constructorMembers(writer.varInterface(v))) continue;  // a class of DOM.js or HTML.js
    const t = writer.typer(v.type);
    const key = /^[A-Za-z_$][\w$]*$/.test(n) ? n : JSON.stringify(n);
    body += comment('    ', v.doc, t ? [`@type {${t}}`] : []) + `    ${key}: ${writer.initialValue(t)},\n`;
  }
  writer.out.push(comment('', 'The browser window: the global object of a page.', []) + `var window = {\n${body}};\n`);
}

// Classes for the tags whose element type name the lib does not declare.
function writeTagClasses(writer) {
  const map = writer.scope.interfaces.get('HTMLElementTagNameMap');
  if (!map) return;
  const done = new Set();
  for (const m of map.members) {
    if (!ts.isPropertySignature(m) || !m.type || !ts.isTypeReferenceNode(m.type)) continue;
    const tag = nameText(m.name);
    const iface = m.type.typeName.getText();
    const name = htmlElementTypeName(tag);
    if (!tag || name === iface || writer.scope.interfaces.has(name) || done.has(name)) continue;
    done.add(name);
    writer.out.push(comment('', `The element of the <${tag}> tag.`, []) + `class ${name} extends ${iface} {\n}\n`);
  }
}

function writeDomDefinitions(out) {
  const version = packageVersion(tsFolder);
  writeIfChanged(path.join(out, 'EcmaScript.js'),
    buildDefinitions(ecmaScriptLibs(), header('The ECMAScript built-in objects (ES5 to ES2020)', version)));
  const dom = path.join(libFolder, 'lib.dom.d.ts');
  writeIfChanged(path.join(out, 'HTML.js'), buildDefinitions(readDeclarations([dom]),
    header('The browser window, HTMLDocument and the HTML element classes', version), {
      flatten: new Set(['HTMLDocument']),
      filter: (kind, name) => kind === 'class' && isHtmlClass(name),
      extra: (writer) => {
        writeWindow(writer);
        writeTagClasses(writer);
      },
    }));
  writeIfChanged(path.join(out, 'DOM.js'), buildDefinitions(readDeclarations([dom]),
    header('The document object model (nodes, documents, events, CSSOM...)', version), {
      filter: (kind, name) => (kind === 'class' && !isHtmlClass(name) && name !== 'Window') || kind === 'namespace',
    }));
}

module.exports = { writeDomDefinitions, htmlElementTypeName };

if (require.main === module) {
  const target = process.argv[2];
  if (!target) {
    console.error('usage: node dom_definitions.js outFolder');
    process.exit(2);
  }
  fs.mkdirSync(target, { recursive: true });
  writeDomDefinitions(target);
}
