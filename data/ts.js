// The editor's JavaScript and TypeScript parser script. It runs in the editor's tool process (and
// runs the same in node) and turns a source text into the small JSON syntax tree that the editor's
// code model reads. It needs nothing but require('typescript').
//
// Every node is an object {"type": kind, "start": first character, "end": just past the last,
// ...}. Offsets are the parser's own UTF-16 offsets into the text given; "start" skips leading
// trivia. Kinds the reader does not know are sent as the negated TypeScript syntax kind, without
// children. Names are passed as TypeScript escapes them (a name that begins with two underscores
// gets a third).
'use strict';

var ts = require('typescript');
var SK = ts.SyntaxKind;

// Node kinds of the tree.
var K = {
  Identifier: 1, VarDecl: 2, Declarator: 3, FunctionDecl: 4, ObjectLit: 5, ArrayLit: 6, Call: 7,
  Member: 8, Literal: 9, Conditional: 10, FunctionExpr: 11, New: 12, If: 13, Block: 14, ExprStmt: 15,
  Assign: 16, Binary: 17, This: 18, Return: 19, Sequence: 20, Logical: 21, ObjectPattern: 22,
  For: 23, ForIn: 24, Try: 25, While: 26, DoWhile: 27, Labeled: 28, Switch: 29, Template: 30,
  ClassDecl: 31, ClassExpr: 32, Method: 33, ExportNamed: 34, ExportAll: 35, ExportDefault: 36,
  Import: 37, ImportSpec: 38, ImportDefault: 39, ParamDefault: 40, Rest: 41, Arrow: 42, Unary: 43,
  ImportNamespace: 44, ExportSpec: 45, Property: 46, ClassBody: 47, ClassProperty: 48,
  ExportAssign: 49, SwitchCase: 50, CatchClause: 51, ArrayPattern: 52,
  Module: 302, Union: 303, Interface: 306, TypeAlias: 309, TypeRef: 311, Tuple: 312
};

// Bits of "modifiers".
var M = { Export: 1, Default: 2, Private: 0x10, Protected: 0x20, Static: 0x40, ParamProperty: 0x80 };
// Bits of "flags" of a namespace or module declaration.
var NamespaceFlag = 0x10;

// Deeper nesting is sent as an unknown node: a generated file must not exhaust the stack.
var MaxDepth = 1500;

function Converter(sf) {
  this.sf = sf;
  this.text = sf.text;
  this.depth = 0;
}

Converter.prototype.start = function (n) {
  return ts.skipTrivia(this.text, n.pos);
};

Converter.prototype.base = function (kind, n) {
  return { type: kind, start: this.start(n), end: n.end };
};

Converter.prototype.unknown = function (n) {
  return { type: -n.kind, start: this.start(n), end: n.end };
};

Converter.prototype.ident = function (n) {
  var o = this.base(K.Identifier, n);
  o.name = n.escapedText !== undefined ? String(n.escapedText) : '';
  return o;
};

Converter.prototype.list = function (arr) {
  var out = [];
  if (!arr) return out;
  for (var i = 0; i < arr.length; i++) {
    var c = this.node(arr[i]);
    if (c) out.push(c);
  }
  return out;
};

Converter.prototype.modifierBits = function (n, isParam) {
  var mods = ts.canHaveModifiers(n) ? ts.getModifiers(n) : undefined;
  var bits = 0;
  if (mods) {
    for (var i = 0; i < mods.length; i++) {
      switch (mods[i].kind) {
        case SK.ExportKeyword: bits |= M.Export; break;
        case SK.DefaultKeyword: bits |= M.Default; break;
        case SK.PrivateKeyword: bits |= M.Private; break;
        case SK.ProtectedKeyword: bits |= M.Protected; break;
        case SK.StaticKeyword: bits |= M.Static; break;
      }
      if (isParam && (mods[i].kind === SK.PublicKeyword || mods[i].kind === SK.PrivateKeyword ||
                      mods[i].kind === SK.ProtectedKeyword || mods[i].kind === SK.ReadonlyKeyword))
        bits |= M.ParamProperty;
    }
  }
  if (!(bits & M.Export)) bits &= ~M.Default;
  return bits;
};

Converter.prototype.addModifiers = function (o, n, isParam) {
  var bits = this.modifierBits(n, isParam);
  if (bits) o.modifiers = bits;
  return o;
};

// The documentation comments of a node, as the compiler would attach them. The compiler is asked
// not to parse them (most of a definition file's parse time), so they are found from the text.
Converter.prototype.addDoc = function (o, n) {
  // A comment before a statement that starts with "(" belongs to the parenthesized expression.
  if (n.kind === SK.ExpressionStatement && this.text.charCodeAt(this.start(n)) === 40) return o;
  var docs = ts.canHaveJSDoc(n) ? ts.getJSDocCommentRanges(n, this.text) : undefined;
  if (docs && docs.length) {
    var out = [];
    for (var i = 0; i < docs.length; i++) out.push({ start: docs[i].pos, end: docs[i].end });
    o.jsDoc = out;
  }
  return o;
};

// The position after the export and default keywords of a declaration.
Converter.prototype.afterExport = function (n) {
  var mods = ts.canHaveModifiers(n) ? ts.getModifiers(n) : undefined;
  var pos = -1;
  if (mods) {
    for (var i = 0; i < mods.length; i++)
      if (mods[i].kind === SK.ExportKeyword || mods[i].kind === SK.DefaultKeyword) pos = mods[i].end;
  }
  return pos < 0 ? this.start(n) : ts.skipTrivia(this.text, pos);
};

// ---- types ----

// A dotted name of a type ("A.B.C").
function entityText(n) {
  if (n.kind === SK.Identifier) return String(n.escapedText);
  if (n.kind === SK.QualifiedName) return entityText(n.left) + '.' + String(n.right.escapedText);
  return '';
}

var KeywordTypes = {};
KeywordTypes[SK.StringKeyword] = 'String';
KeywordTypes[SK.NumberKeyword] = 'Number';
KeywordTypes[SK.BooleanKeyword] = 'Boolean';
KeywordTypes[SK.ObjectKeyword] = 'Object';
KeywordTypes[SK.SymbolKeyword] = 'Symbol';
KeywordTypes[SK.BigIntKeyword] = 'BigInt';

Converter.prototype.typeNameText = function (o, n) {
  // An identifier-like type node for a type name.
  if (n.kind === SK.Identifier) return this.ident(n);
  if (n.kind === SK.QualifiedName) {
    var m = this.base(K.Member, n);
    m.object = this.typeNameText(o, n.left);
    m.property = this.ident(n.right);
    m.computed = false;
    return m;
  }
  return this.unknown(n);
};

Converter.prototype.typeArgs = function (o, args) {
  if (!args || !args.length) return o;
  var out = [];
  for (var i = 0; i < args.length; i++) {
    var t = this.type(args[i], false);
    if (t) out.push(t);
  }
  if (out.length) o.typeArguments = out;
  return o;
};

// A type node; InUnion gives references as kind 311.
Converter.prototype.type = function (n, inUnion) {
  if (!n) return null;
  var o;
  switch (n.kind) {
    case SK.ParenthesizedType:
      return this.type(n.type, inUnion);
    case SK.TypeReference:
      if (inUnion) {
        o = this.base(K.TypeRef, n);
        o.id = this.typeNameText(o, n.typeName);
      } else if (n.typeName.kind === SK.Identifier) {
        o = this.ident(n.typeName);
        o.start = this.start(n);
        o.end = n.end;
      } else {
        o = this.base(0, n);
        delete o.type;
        o.id = this.typeNameText(o, n.typeName);
      }
      return this.typeArgs(o, n.typeArguments);
    case SK.ExpressionWithTypeArguments:
      o = this.heritageEntry(n);
      return o;
    case SK.TypeQuery:
      o = this.base(K.Identifier, n);
      o.name = entityText(n.exprName);
      o.typeKind = 1;
      return o;
    case SK.UnionType:
    case SK.IntersectionType:
      o = this.base(K.Union, n);
      o.types = [];
      for (var i = 0; i < n.types.length; i++) {
        var t = this.type(n.types[i], true);
        if (t) o.types.push(t);
      }
      return o;
    case SK.ArrayType:
      o = this.base(K.Identifier, n);
      o.name = 'Array';
      var el = this.type(n.elementType, false);
      if (el) o.typeArguments = [el];
      return o;
    case SK.TupleType:
      o = this.base(K.Identifier, n);
      o.name = 'Array';
      o.types = [];
      for (var j = 0; j < n.elements.length; j++) {
        var e = n.elements[j];
        var tt = this.type(e.kind === SK.NamedTupleMember ? e.type : e, false);
        if (tt) o.types.push(tt);
      }
      return o;
    case SK.LiteralType:
      var lit = n.literal;
      if (lit.kind === SK.StringLiteral || lit.kind === SK.NumericLiteral ||
          lit.kind === SK.TrueKeyword || lit.kind === SK.FalseKeyword)
        return this.literal(lit);
      return null;
    case SK.FunctionType:
    case SK.ConstructorType:
      o = this.base(K.Identifier, n);
      o.name = 'Function';
      return o;
    case SK.TypeLiteral:
    case SK.MappedType:
      o = this.base(K.Identifier, n);
      o.name = 'Object';
      return o;
    case SK.TemplateLiteralType:
      o = this.base(K.Identifier, n);
      o.name = 'String';
      return o;
    default:
      if (KeywordTypes[n.kind]) {
        o = this.base(K.Identifier, n);
        o.name = KeywordTypes[n.kind];
        return o;
      }
      return null;
  }
};

Converter.prototype.addType = function (o, typeNode) {
  var t = this.type(typeNode, false);
  if (t) o.typeName = t;
  return o;
};

// One entry of a heritage clause: the expression, with its type arguments.
Converter.prototype.heritageEntry = function (n) {
  var o = this.expr(n.expression);
  if (!o) o = this.unknown(n);
  return this.typeArgs(o, n.typeArguments);
};

// "superClass": the base class, or a sequence whose interface entries carry "isInterface".
Converter.prototype.heritage = function (n, allInterfaces) {
  var clauses = n.heritageClauses;
  if (!clauses || !clauses.length) return null;
  var entries = [];
  for (var i = 0; i < clauses.length; i++) {
    var c = clauses[i];
    var isInterface = allInterfaces || c.token === SK.ImplementsKeyword;
    for (var j = 0; j < c.types.length; j++) {
      var e = this.heritageEntry(c.types[j]);
      if (isInterface) e.isInterface = true;
      entries.push(e);
    }
  }
  if (!entries.length) return null;
  if (entries.length === 1) return entries[0];
  var first = clauses[0], last = clauses[clauses.length - 1];
  return { type: K.Sequence, start: this.start(first), end: last.end, expressions: entries };
};

// ---- expressions ----

Converter.prototype.literal = function (n) {
  var o = this.base(K.Literal, n);
  var raw = this.text.slice(o.start, n.end);
  switch (n.kind) {
    case SK.NumericLiteral: o.value = Number(n.text); break;
    case SK.StringLiteral: o.value = n.text; break;
    case SK.TrueKeyword: o.value = true; break;
    case SK.FalseKeyword: o.value = false; break;
    case SK.NullKeyword: o.value = null; break;
    case SK.RegularExpressionLiteral:
      var slash = raw.lastIndexOf('/');
      o.regex = { pattern: raw.slice(1, slash), flags: raw.slice(slash + 1) };
      break;
  }
  o.raw = raw;
  return o;
};

Converter.prototype.fn = function (kind, n) {
  var o = this.base(kind, n);
  if (n.name) o.id = n.name.kind === SK.Identifier ? this.ident(n.name) : this.node(n.name);
  o.params = this.params(n.parameters);
  if (n.body) {
    if (n.body.kind === SK.Block) {
      o.body = this.block(n.body);
    } else {
      // An arrow function's expression body: a block holding its return.
      var e = this.expr(n.body);
      var r = { type: K.Return, start: e ? e.start : this.start(n.body), end: n.body.end };
      if (e) r.argument = e;
      o.body = { type: K.Block, start: r.start, end: r.end, body: [r], expression: true };
    }
  }
  if (n.asteriskToken) o.generator = true;
  if (ts.canHaveModifiers(n) && ts.getModifiers(n) &&
      ts.getModifiers(n).some(function (m) { return m.kind === SK.AsyncKeyword; }))
    o.async = true;
  this.addType(o, n.type);
  return o;
};

Converter.prototype.param = function (p) {
  var name = this.binding(p.name);
  var o;
  if (p.dotDotDotToken) {
    o = this.base(K.Rest, p);
    o.argument = name;
  } else if (p.initializer) {
    o = this.base(K.ParamDefault, p);
    o.left = name;
    o.right = this.expr(p.initializer);
  } else {
    o = name;
  }
  var bits = this.modifierBits(p, true);
  if (bits) o.modifiers = bits;
  this.addType(o, p.type);
  return o;
};

Converter.prototype.params = function (arr) {
  var out = [];
  if (!arr) return out;
  for (var i = 0; i < arr.length; i++) {
    // "this" parameters of TypeScript are types only.
    if (arr[i].name.kind === SK.Identifier && arr[i].name.escapedText === 'this') continue;
    out.push(this.param(arr[i]));
  }
  return out;
};

// A name that binds: an identifier or a destructuring pattern.
Converter.prototype.binding = function (n) {
  if (!n) return null;
  if (n.kind === SK.Identifier) return this.ident(n);
  if (n.kind === SK.ObjectBindingPattern) {
    var o = this.base(K.ObjectPattern, n);
    o.properties = [];
    for (var i = 0; i < n.elements.length; i++) {
      var e = n.elements[i];
      var pr;
      if (e.dotDotDotToken) {
        pr = this.base(K.Rest, e);
        pr.argument = this.binding(e.name);
      } else {
        pr = this.base(K.Property, e);
        pr.kind = 'init';
        pr.key = e.propertyName ? this.propertyKey(e.propertyName) : this.binding(e.name);
        if (e.propertyName && e.propertyName.kind === SK.ComputedPropertyName) pr.computed = true;
        var v = this.binding(e.name);
        if (e.initializer) {
          var d = this.base(K.ParamDefault, e);
          d.left = v;
          d.right = this.expr(e.initializer);
          v = d;
        }
        pr.value = v;
      }
      o.properties.push(pr);
    }
    return o;
  }
  if (n.kind === SK.ArrayBindingPattern) {
    var a = this.base(K.ArrayPattern, n);
    a.elements = [];
    for (var j = 0; j < n.elements.length; j++) {
      var el = n.elements[j];
      a.elements.push(el.kind === SK.OmittedExpression ? null : this.binding(el.name));
    }
    return a;
  }
  return this.unknown(n);
};

Converter.prototype.propertyKey = function (n) {
  switch (n.kind) {
    case SK.Identifier: return this.ident(n);
    case SK.PrivateIdentifier: return this.ident(n);
    case SK.StringLiteral:
    case SK.NumericLiteral: return this.literal(n);
    case SK.ComputedPropertyName: return this.expr(n.expression) || this.unknown(n);
    default: return this.unknown(n);
  }
};

Converter.prototype.args = function (arr) {
  var out = [];
  if (!arr) return out;
  for (var i = 0; i < arr.length; i++) {
    var a = this.expr(arr[i]);
    if (a) out.push(a);
  }
  return out;
};

var LogicalOps = {};
LogicalOps[SK.AmpersandAmpersandToken] = 1;
LogicalOps[SK.BarBarToken] = 1;
LogicalOps[SK.QuestionQuestionToken] = 1;

Converter.prototype.objectLiteral = function (n) {
  var o = this.base(K.ObjectLit, n);
  o.properties = [];
  for (var i = 0; i < n.properties.length; i++) {
    var p = n.properties[i], pr;
    switch (p.kind) {
      case SK.PropertyAssignment:
        pr = this.base(K.Property, p);
        pr.kind = 'init';
        pr.key = this.propertyKey(p.name);
        if (p.name.kind === SK.ComputedPropertyName) pr.computed = true;
        pr.value = this.expr(p.initializer);
        break;
      case SK.ShorthandPropertyAssignment:
        pr = this.base(K.Property, p);
        pr.kind = 'init';
        pr.key = this.ident(p.name);
        pr.value = this.ident(p.name);
        pr.shorthand = true;
        break;
      case SK.MethodDeclaration:
      case SK.GetAccessor:
      case SK.SetAccessor:
        pr = this.base(K.Property, p);
        pr.kind = p.kind === SK.GetAccessor ? 'get' : p.kind === SK.SetAccessor ? 'set' : 'init';
        if (p.kind === SK.MethodDeclaration) pr.method = true;
        pr.key = this.propertyKey(p.name);
        if (p.name.kind === SK.ComputedPropertyName) pr.computed = true;
        pr.value = this.fnValue(p);
        break;
      default:
        pr = this.unknown(p);
    }
    this.addDoc(pr, p);
    o.properties.push(pr);
  }
  return o;
};

// A method or accessor as a function expression (its key is the member's name, not the function's).
Converter.prototype.fnValue = function (p) {
  var f = this.fn(K.FunctionExpr, p);
  delete f.id;
  // The function itself starts at its parameter list.
  var open = p.parameters.pos - 1;
  if (open >= 0 && this.text.charAt(open) === '(') f.start = open;
  return f;
};

Converter.prototype.expr = function (n) {
  if (!n) return null;
  if (this.depth > MaxDepth) return this.unknown(n);
  this.depth++;
  try {
    return this.exprInner(n);
  } finally {
    this.depth--;
  }
};

Converter.prototype.exprInner = function (n) {
  var o;
  switch (n.kind) {
    case SK.Identifier:
      return this.ident(n);
    case SK.PrivateIdentifier:
      return this.ident(n);
    case SK.ThisKeyword:
      return this.base(K.This, n);
    case SK.SuperKeyword:
      o = this.base(K.Identifier, n);
      o.name = 'super';
      return o;
    case SK.NumericLiteral:
    case SK.StringLiteral:
    case SK.TrueKeyword:
    case SK.FalseKeyword:
    case SK.NullKeyword:
    case SK.RegularExpressionLiteral:
    case SK.BigIntLiteral:
      return this.literal(n);
    case SK.NoSubstitutionTemplateLiteral:
    case SK.TemplateExpression:
      return this.base(K.Template, n);
    case SK.ParenthesizedExpression:
    case SK.AsExpression:
    case SK.SatisfiesExpression:
    case SK.NonNullExpression:
    case SK.TypeAssertionExpression:
      return this.expr(n.expression);
    case SK.ObjectLiteralExpression:
      return this.objectLiteral(n);
    case SK.ArrayLiteralExpression:
      o = this.base(K.ArrayLit, n);
      o.elements = [];
      for (var i = 0; i < n.elements.length; i++) {
        var el = n.elements[i];
        o.elements.push(el.kind === SK.OmittedExpression ? null : this.expr(el));
      }
      return o;
    case SK.CallExpression:
      o = this.base(K.Call, n);
      o.callee = this.expr(n.expression);
      o.arguments = this.args(n.arguments);
      return o;
    case SK.NewExpression:
      o = this.base(K.New, n);
      o.callee = this.expr(n.expression);
      o.arguments = this.args(n.arguments);
      return o;
    case SK.PropertyAccessExpression:
      o = this.base(K.Member, n);
      o.object = this.expr(n.expression);
      o.property = this.ident(n.name);
      o.computed = false;
      return o;
    case SK.ElementAccessExpression:
      o = this.base(K.Member, n);
      o.object = this.expr(n.expression);
      o.property = this.expr(n.argumentExpression);
      o.computed = true;
      return o;
    case SK.ConditionalExpression:
      o = this.base(K.Conditional, n);
      o.test = this.expr(n.condition);
      o.consequent = this.expr(n.whenTrue);
      o.alternate = this.expr(n.whenFalse);
      return o;
    case SK.FunctionExpression:
      return this.addDoc(this.fn(K.FunctionExpr, n), n);
    case SK.ArrowFunction:
      return this.addDoc(this.fn(K.Arrow, n), n);
    case SK.ClassExpression:
      return this.cls(K.ClassExpr, n);
    case SK.BinaryExpression:
      return this.binary(n);
    case SK.PrefixUnaryExpression:
    case SK.PostfixUnaryExpression:
      o = this.base(K.Unary, n);
      o.operator = ts.tokenToString(n.operator);
      o.argument = this.expr(n.operand);
      return o;
    case SK.TypeOfExpression:
    case SK.VoidExpression:
    case SK.DeleteExpression:
    case SK.AwaitExpression:
      o = this.base(K.Unary, n);
      o.operator = n.kind === SK.TypeOfExpression ? 'typeof' : n.kind === SK.VoidExpression ? 'void' :
                   n.kind === SK.DeleteExpression ? 'delete' : 'await';
      o.argument = this.expr(n.expression);
      return o;
    case SK.YieldExpression:
      o = this.base(K.Unary, n);
      o.operator = 'yield';
      if (n.expression) o.argument = this.expr(n.expression);
      return o;
    default:
      return this.unknown(n);
  }
};

Converter.prototype.binary = function (n) {
  var op = n.operatorToken.kind;
  var o;
  if (op === SK.CommaToken) {
    o = this.base(K.Sequence, n);
    var parts = [];
    var cur = n;
    // a, b, c nests to the left.
    while (cur.kind === SK.BinaryExpression && cur.operatorToken.kind === SK.CommaToken) {
      parts.push(cur.right);
      cur = cur.left;
    }
    parts.push(cur);
    parts.reverse();
    o.expressions = [];
    for (var i = 0; i < parts.length; i++) {
      var e = this.expr(parts[i]);
      if (e) o.expressions.push(e);
    }
    return o;
  }
  var kind = (op >= SK.FirstAssignment && op <= SK.LastAssignment) ? K.Assign : LogicalOps[op] ? K.Logical : K.Binary;
  o = this.base(kind, n);
  o.operator = ts.tokenToString(op);
  // Long chains of one operator nest to the left: walk them without recursion.
  var chain = [];
  var left = n.left;
  while (kind !== K.Assign && left.kind === SK.BinaryExpression && left.operatorToken.kind === op &&
         chain.length < 100000) {
    chain.push(left);
    left = left.left;
  }
  if (!chain.length) {
    o.left = this.expr(n.left);
    o.right = this.expr(n.right);
    return o;
  }
  var acc = this.expr(left);
  for (var j = chain.length - 1; j >= 0; j--) {
    var c = this.base(kind, chain[j]);
    c.operator = o.operator;
    c.left = acc;
    c.right = this.expr(chain[j].right);
    acc = c;
  }
  o.left = acc;
  o.right = this.expr(n.right);
  return o;
};

// ---- classes, interfaces ----

Converter.prototype.cls = function (kind, n) {
  var o = this.base(kind, n);
  if (kind === K.ClassDecl) o.start = this.afterExport(n);
  if (n.name) o.id = this.ident(n.name);
  var sup = this.heritage(n, false);
  if (sup) o.superClass = sup;
  o.body = this.classBody(n);
  this.addModifiers(o, n, false);
  this.addDoc(o, n);
  return o;
};

Converter.prototype.classBody = function (n) {
  // The braces: the member list begins just after the "{".
  var open = n.members.pos - 1;
  var b = { type: K.ClassBody, start: this.text.charAt(open) === '{' ? open : this.start(n), end: n.end, body: [] };
  for (var i = 0; i < n.members.length; i++) {
    var m = this.member(n.members[i]);
    if (m) b.body.push(m);
  }
  return b;
};

Converter.prototype.member = function (m) {
  var o;
  switch (m.kind) {
    case SK.MethodDeclaration:
    case SK.MethodSignature:
    case SK.GetAccessor:
    case SK.SetAccessor:
    case SK.Constructor:
      o = this.base(K.Method, m);
      o.kind = m.kind === SK.GetAccessor ? 'get' : m.kind === SK.SetAccessor ? 'set' :
               m.kind === SK.Constructor ? 'constructor' : 'method';
      if (m.kind === SK.Constructor) {
        var at = this.text.indexOf('constructor', this.start(m));
        o.key = { type: K.Identifier, start: at >= 0 ? at : this.start(m), end: (at >= 0 ? at : this.start(m)) + 11,
                  name: 'constructor' };
      } else {
        o.key = this.propertyKey(m.name);
        if (m.name.kind === SK.ComputedPropertyName) o.computed = true;
      }
      o.value = this.fnValue(m);
      break;
    case SK.PropertyDeclaration:
    case SK.PropertySignature:
      o = this.base(K.ClassProperty, m);
      o.key = this.propertyKey(m.name);
      if (m.name.kind === SK.ComputedPropertyName) o.computed = true;
      if (m.initializer) o.value = this.expr(m.initializer);
      this.addType(o, m.type);
      break;
    default:
      return this.unknown(m);
  }
  this.addModifiers(o, m, false);
  this.addDoc(o, m);
  return o;
};

// ---- statements ----

Converter.prototype.block = function (n) {
  var o = this.base(K.Block, n);
  o.body = this.statements(n.statements);
  return o;
};

Converter.prototype.statements = function (arr) {
  var out = [];
  for (var i = 0; i < arr.length; i++) {
    var s = this.node(arr[i]);
    // The compiler's statement is not read again: the engine may free it while the rest of a large
    // file is converted.
    arr[i] = undefined;
    if (s) out.push(s);
  }
  return out;
};

Converter.prototype.varList = function (list, outer) {
  var o = this.base(K.VarDecl, outer || list);
  var flags = list.flags;
  o.kind = (flags & ts.NodeFlags.Const) ? 'const' : (flags & ts.NodeFlags.Let) ? 'let' :
           (flags & ts.NodeFlags.Using) ? 'using' : 'var';
  o.declarations = [];
  for (var i = 0; i < list.declarations.length; i++) {
    var d = list.declarations[i];
    var dd = this.base(K.Declarator, d);
    dd.id = this.binding(d.name);
    if (d.initializer) dd.init = this.expr(d.initializer);
    this.addType(dd, d.type);
    o.declarations.push(dd);
  }
  return o;
};

// A declaration with "export" (and "default"): wrapped the way an export statement is.
Converter.prototype.exported = function (n, decl) {
  var bits = this.modifierBits(n, false);
  if (!(bits & M.Export)) return decl;
  if (n.kind !== SK.ClassDeclaration) decl.start = this.afterExport(n);
  var o = this.base((bits & M.Default) ? K.ExportDefault : K.ExportNamed, n);
  o.declaration = decl;
  this.addDoc(o, n);
  return o;
};

Converter.prototype.moduleDecl = function (n) {
  var o = this.base(K.Module, n);
  o.start = this.afterExport(n);
  o.name = n.name.kind === SK.Identifier ? this.ident(n.name) : this.literal(n.name);
  var isNs = (n.flags & ts.NodeFlags.Namespace) || (n.flags & ts.NodeFlags.NestedNamespace);
  o.flags = isNs ? NamespaceFlag : 0;
  if (n.body) {
    if (n.body.kind === SK.ModuleBlock) {
      o.body = this.base(K.Block, n.body);
      o.body.body = this.statements(n.body.statements);
    } else {
      // namespace A.B {}: B is the body's only statement.
      var inner = this.moduleDecl(n.body);
      o.body = { type: K.Block, start: inner.start, end: inner.end, body: [inner] };
    }
  }
  this.addModifiers(o, n, false);
  this.addDoc(o, n);
  return o;
};

Converter.prototype.node = function (n) {
  if (!n) return null;
  if (this.depth > MaxDepth) return this.unknown(n);
  this.depth++;
  try {
    return this.stmt(n);
  } finally {
    this.depth--;
  }
};

Converter.prototype.stmt = function (n) {
  var o;
  switch (n.kind) {
    case SK.VariableStatement:
      o = this.varList(n.declarationList, n);
      this.addModifiers(o, n, false);
      this.addDoc(o, n);
      return this.exported(n, o);
    case SK.FunctionDeclaration:
      o = this.fn(K.FunctionDecl, n);
      this.addModifiers(o, n, false);
      this.addDoc(o, n);
      return this.exported(n, o);
    case SK.ClassDeclaration:
      o = this.cls(K.ClassDecl, n);
      return this.exported(n, o);
    case SK.InterfaceDeclaration:
      o = this.base(K.Interface, n);
      o.id = this.ident(n.name);
      var sup = this.heritage(n, true);
      if (sup) o.superClass = sup;
      o.body = this.classBody(n);
      this.addModifiers(o, n, false);
      this.addDoc(o, n);
      return this.exported(n, o);
    case SK.TypeAliasDeclaration:
      o = this.base(K.TypeAlias, n);
      o.id = this.ident(n.name);
      this.addType(o, n.type);
      this.addModifiers(o, n, false);
      this.addDoc(o, n);
      return this.exported(n, o);
    case SK.ModuleDeclaration:
      o = this.moduleDecl(n);
      return this.exported(n, o);
    case SK.Block:
      return this.block(n);
    case SK.ExpressionStatement:
      o = this.base(K.ExprStmt, n);
      o.expression = this.expr(n.expression);
      return this.addDoc(o, n);
    case SK.IfStatement:
      o = this.base(K.If, n);
      o.test = this.expr(n.expression);
      o.consequent = this.node(n.thenStatement);
      if (n.elseStatement) o.alternate = this.node(n.elseStatement);
      return o;
    case SK.ReturnStatement:
      o = this.base(K.Return, n);
      if (n.expression) o.argument = this.expr(n.expression);
      return o;
    case SK.ForStatement:
      o = this.base(K.For, n);
      if (n.initializer) {
        o.init = n.initializer.kind === SK.VariableDeclarationList ? this.varList(n.initializer)
                                                                    : this.expr(n.initializer);
      }
      if (n.condition) o.test = this.expr(n.condition);
      if (n.incrementor) o.update = this.expr(n.incrementor);
      o.body = this.node(n.statement);
      return o;
    case SK.ForInStatement:
    case SK.ForOfStatement:
      o = this.base(K.ForIn, n);
      o.left = n.initializer.kind === SK.VariableDeclarationList ? this.varList(n.initializer)
                                                                  : this.expr(n.initializer);
      o.right = this.expr(n.expression);
      o.body = this.node(n.statement);
      if (n.kind === SK.ForOfStatement) o.of = true;
      return o;
    case SK.WhileStatement:
      o = this.base(K.While, n);
      o.test = this.expr(n.expression);
      o.body = this.node(n.statement);
      return o;
    case SK.DoStatement:
      o = this.base(K.DoWhile, n);
      o.body = this.node(n.statement);
      o.test = this.expr(n.expression);
      return o;
    case SK.LabeledStatement:
      o = this.base(K.Labeled, n);
      o.label = this.ident(n.label);
      o.body = this.node(n.statement);
      return o;
    case SK.WithStatement:
      o = this.base(K.Labeled, n);
      o.object = this.expr(n.expression);
      o.body = this.node(n.statement);
      return o;
    case SK.TryStatement:
      o = this.base(K.Try, n);
      o.block = this.block(n.tryBlock);
      if (n.catchClause) {
        var h = this.base(K.CatchClause, n.catchClause);
        if (n.catchClause.variableDeclaration) h.param = this.binding(n.catchClause.variableDeclaration.name);
        h.body = this.block(n.catchClause.block);
        o.handler = h;
      }
      if (n.finallyBlock) o.finalizer = this.block(n.finallyBlock);
      return o;
    case SK.SwitchStatement:
      o = this.base(K.Switch, n);
      o.discriminant = this.expr(n.expression);
      o.cases = [];
      for (var i = 0; i < n.caseBlock.clauses.length; i++) {
        var c = n.caseBlock.clauses[i];
        var cc = this.base(K.SwitchCase, c);
        if (c.kind === SK.CaseClause) cc.test = this.expr(c.expression);
        cc.consequent = this.statements(c.statements);
        o.cases.push(cc);
      }
      return o;
    case SK.ImportDeclaration:
      return this.importDecl(n);
    case SK.ExportDeclaration:
      return this.exportDecl(n);
    case SK.ExportAssignment:
      if (n.isExportEquals) {
        o = this.base(K.ExportAssign, n);
        o.value = this.expr(n.expression);
        return o;
      }
      o = this.base(K.ExportDefault, n);
      o.declaration = this.expr(n.expression);
      return this.addDoc(o, n);
    default:
      return this.unknown(n);
  }
};

Converter.prototype.importDecl = function (n) {
  var o = this.base(K.Import, n);
  o.specifiers = [];
  var cl = n.importClause;
  if (cl) {
    if (cl.name) {
      var d = this.base(K.ImportDefault, cl.name);
      d.local = this.ident(cl.name);
      o.specifiers.push(d);
    }
    var nb = cl.namedBindings;
    if (nb && nb.kind === SK.NamespaceImport) {
      var ns = this.base(K.ImportNamespace, nb);
      ns.local = this.ident(nb.name);
      o.specifiers.push(ns);
    } else if (nb && nb.kind === SK.NamedImports) {
      for (var i = 0; i < nb.elements.length; i++) {
        var e = nb.elements[i];
        var s = this.base(K.ImportSpec, e);
        s.local = this.ident(e.name);
        s.imported = e.propertyName ? this.propertyKey(e.propertyName) : this.ident(e.name);
        o.specifiers.push(s);
      }
    }
  }
  o.source = this.expr(n.moduleSpecifier);
  return o;
};

Converter.prototype.exportDecl = function (n) {
  var o;
  var ec = n.exportClause;
  if (!ec || ec.kind === SK.NamespaceExport) {
    o = this.base(K.ExportAll, n);
    if (ec) o.exported = this.ident(ec.name);
    if (n.moduleSpecifier) o.source = this.expr(n.moduleSpecifier);
    return o;
  }
  o = this.base(K.ExportNamed, n);
  o.specifiers = [];
  for (var i = 0; i < ec.elements.length; i++) {
    var e = ec.elements[i];
    // "exported" is the binding that is exported, "local" the name it is exported under.
    var s = this.base(K.ExportSpec, e);
    s.exported = e.propertyName ? this.propertyKey(e.propertyName) : this.ident(e.name);
    s.local = this.propertyKey(e.name);
    o.specifiers.push(s);
  }
  if (n.moduleSpecifier) o.source = this.expr(n.moduleSpecifier);
  return o;
};

// ---- entry ----

function scriptKindOf(fileName) {
  var f = String(fileName || '').toLowerCase();
  if (/\.tsx$/.test(f)) return ts.ScriptKind.TSX;
  if (/\.(ts|mts|cts)$/.test(f)) return ts.ScriptKind.TS;
  if (/\.jsx$/.test(f)) return ts.ScriptKind.JSX;
  return ts.ScriptKind.JS;
}

function references(list) {
  var out = [];
  if (!list) return out;
  for (var i = 0; i < list.length; i++) out.push({ fileName: list[i].fileName, pos: list[i].pos });
  return out;
}

// The tree of text; Body(converter, top-level statements) gives its "body" (null gives up).
function tree(text, fileName, body) {
  text = text == null ? '' : String(text);
  var sf = ts.createSourceFile(String(fileName || ''), text,
                               { languageVersion: ts.ScriptTarget.Latest, jsDocParsingMode: ts.JSDocParsingMode.ParseNone },
                               false, scriptKindOf(fileName));
  var statements = body(new Converter(sf), sf.statements);
  if (statements === null) return null;
  var root = { type: 0, start: 0, end: text.length, body: statements };
  var links = references(sf.referencedFiles);
  if (links.length) root.links = links;
  var typeRefs = references(sf.typeReferenceDirectives);
  if (typeRefs.length) root.typeReferenceDirectives = typeRefs;
  return root;
}

function parse(text, fileName) {
  return tree(text, fileName, function (c, arr) { return c.statements(arr); });
}

// The top-level statements as the JSON text of each, written as each is converted (a text keeps
// less than its objects). Past Limit characters in all (none when 0) the tree could not be taken:
// null, without converting the rest.
function writtenStatements(c, arr, limit) {
  var out = [], len = 0;
  for (var i = 0; i < arr.length; i++) {
    var s = c.node(arr[i]);
    arr[i] = undefined;
    if (!s) continue;
    s = JSON.stringify(s);
    len += s.length + 1;
    if (limit > 0 && len > limit) return null;
    out.push(s);
  }
  return out;
}

function parseToString(text, fileName) {
  return JSON.stringify(parse(text, fileName));
}

// The text of parseToString(text, fileName) in pieces, for a host that would not hold the whole
// tree and its whole text at once: next(size) gives the next piece of at least about size
// characters ('' at the end) and drops the elements of the tree it has written.
function Pieces(root, written) {
  this.root = root;
  this.written = written || '';  // the key whose elements are JSON texts already
  this.keys = Object.keys(root);
  this.k = 0;       // key being written
  this.i = -1;      // element of that key's array being written; -1 before its "["
  this.first = true;
  this.done = false;
}

Pieces.prototype.next = function (size) {
  if (this.done) return '';
  var out = this.k === 0 && this.i < 0 ? ['{'] : [], len = 0;
  while (len < size && this.k < this.keys.length) {
    var key = this.keys[this.k], v = this.root[key], s;
    if (Array.isArray(v)) {
      if (this.i < 0) {
        s = (this.first ? '' : ',') + JSON.stringify(key) + ':[';
        this.first = false;
        this.i = 0;
      } else if (this.i < v.length) {
        s = key === this.written ? v[this.i] : JSON.stringify(v[this.i]);
        if (s === undefined) s = 'null';
        if (this.i > 0) s = ',' + s;
        v[this.i++] = undefined;
      } else {
        s = ']';
        this.i = -1;
        this.k++;
      }
    } else {
      s = JSON.stringify(v);
      if (s !== undefined) {
        s = (this.first ? '' : ',') + JSON.stringify(key) + ':' + s;
        this.first = false;
      } else {
        s = '';
      }
      this.k++;
    }
    out.push(s);
    len += s.length;
  }
  if (this.k >= this.keys.length) {
    out.push('}');
    this.done = true;
    this.root = null;
  }
  return out.join('');
};

// Limit: the longest text the host takes, in characters (0: any). A tree whose statements pass it
// gives null instead, as soon as they do.
function parseToPieces(text, fileName, limit) {
  var root = tree(text, fileName, function (c, arr) { return writtenStatements(c, arr, Number(limit) || 0); });
  return root === null ? null : new Pieces(root, 'body');
}

module.exports = { parse: parse, parseToString: parseToString, parseToPieces: parseToPieces };
