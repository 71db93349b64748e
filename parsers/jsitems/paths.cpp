// Member paths of expressions: identifiers, calls and member accesses as segments of the lookup
// context's current path, with the source range of each segment and a record per call argument.
#include <algorithm>
#include <functional>

#include "codemodel/items/code_items.h"
#include "codemodel/items/member_access_paths.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/store/file_items_store.h"
#include "parsers/jstree/js_tree_reader.h"

namespace orvik {

namespace {

// Accepts names that can stand as a path segment after a dot. Digits may come first, so "0"
// passes, while "a-b" and the empty string fail. Bytes from 0x80 up pass, which lets UTF-8 names
// through without decoding them.
bool IsWord(const std::string& s) {
    if (s.empty()) return false;
    for (unsigned char c : s)
        if (!(c == '_' || c == '$' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
              c >= 0x80))
            return false;
    return true;
}

IPtr<IInterface> Wrap(TJsonValue* node) {
    IPtr<IJsonObject> obj = JsonObjectOf(IPtr<TJsonValue>(node));
    return IPtr<IInterface>(obj.get());
}

// Nesting of the path building (operator chains and nested calls recurse under the walk's limit).
struct TPathDepth {
    // One counter per thread, shared by CallPath and MemberPath, so their mutual recursion counts
    // against a single limit. The constructor counts before TooDeep is asked, and the destructor
    // uncounts on every return, including the refusal itself.
    static int& Depth() {
        thread_local int depth = 0;
        return depth;
    }
    TPathDepth() { ++Depth(); }
    ~TPathDepth() { --Depth(); }
    bool TooDeep() const { return Depth() > TAcornFillFileItems::MaxNesting; }
};

}  // namespace

// Makes a one-segment path from a plain identifier. The name comes back in text even when the
// context has no current path; false means the node gave no name.
bool TAcornFillFileItems::IdentifierPath(TJsonValue* node, std::string& text) {
    text.clear();
    if (!IdentifierName(node, text)) return false;
    TLangsPathInfo* path = ItemInfo->Path;
    if (path) {
        path->Clear(true);
        int seg = path->InsertSegment(text, std::string(), -1, 0);
        path->SetSegmentItem(seg, text, NodeStart(node), NodeEnd(node), nullptr);
        path->SetText(text);
        // The statement keeps its own copy of the path. The pointer test avoids assigning a path
        // to itself when both are the same object.
        if (StatementInfo && StatementInfo->Path.get() != path) StatementInfo->Path->Assign(*path);
    }
    return true;
}

// Builds the comma-joined text of the arguments, with "###" for one that has no text form: f(a, 1,
// {}) gives "a,1,###". With argsOnly or a negative segmentIndex no per-argument records are
// written, but object literals are still read and functions still declared, so calling this twice
// for one node repeats those effects.
std::string TAcornFillFileItems::CallArgs(TJsonValue* callNode, int segmentIndex, bool argsOnly) {
    TJsonValue* args = JsArray(callNode, "arguments");
    std::string joined;
    TLangsPathInfo* path = ItemInfo->Path;
    for (int i = 0; args && i < args->Count(); ++i) {
        TJsonValue* a = args->Item(i);
        int kind = JsKind(a);
        std::string text = "###";
        // Goes into the argument's record: -1 when nothing is deferred, otherwise what
        // ReadObjectLiteral answered, an index into PendingScopes, or the 0x7FFFFFFF mark of a
        // call.
        int32_t pending = -1;
        bool keepNode = false;
        switch (kind) {
            case jnIdentifier:
                IdentifierName(a, text);
                break;
            case jnObject:
                pending = ReadObjectLiteral(a, -1, 0, pkArgLiteral);
                keepNode = true;
                break;
            case jnArray:
                keepNode = true;
                break;
            case jnCall: {
                size_t before = PendingScopes.size();
                std::string inner;
                // Nested and not top, so the inner call gives its text and leaves the current path
                // alone. On failure the text stays "###".
                if (CallPath(a, inner, true, false)) text = inner;
                pending = 0x7FFFFFFF;
                // The scope list is compared with its size before the call: only a scope added by
                // this inner call may be recorded, and only when the newest one is a function with
                // NewTarget set. Otherwise the 0x7FFFFFFF mark remains.
                if (PendingScopes.size() > before) {
                    TAcornProc* p = ProcOf(PendingScopes.back());
                    if (p->Kind == pkFunction && p->NewTarget) pending = int32_t(PendingScopes.size()) - 1;
                }
                break;
            }
            case jnMember: {
                std::string inner;
                if (MemberPath(a, inner, nullptr, true, false)) text = inner;
                break;
            }
            case jnLiteral:
                text = JsString(a, "raw");
                break;
            case jnFunctionExpr:
            case jnArrow:
                DeclareFunction(a, -1, true, -1, kind == jnArrow ? 6 : 0);
                // Takes the last entry of PendingScopes as the scope of the function just
                // declared, so nothing may queue another scope between these two lines.
                pending = int32_t(PendingScopes.size()) - 1;
                keepNode = true;
                break;
            case jnThis:
                text = "this";
                break;
            default:
                break;
        }
        // The index test keeps the comma when the first text is empty, so the position of an
        // argument in the joined text still matches its index.
        if (!joined.empty() || i > 0) joined += ",";
        joined += text;
        if (!argsOnly && path && segmentIndex >= 0)
            path->SetSegmentArg(segmentIndex, i, text, NodeStart(a), NodeEnd(a), kind, keepNode ? Wrap(a) : nullptr,
                                pending);
    }
    return joined;
}

// Builds the text and segments of a call or a construction. With nested set, only the text is made
// and the current path is not written; with top set and nested not, the path is cleared first and
// gets its full text at the end. A caller that passes neither, such as MemberPath, adds to the
// segments already there.
bool TAcornFillFileItems::CallPath(TJsonValue* node, std::string& text, bool nested, bool top) {
    text.clear();
    TPathDepth depth;
    if (depth.TooDeep()) return false;
    TLangsPathInfo* path = ItemInfo->Path;
    if (top && !nested && path) path->Clear(true);
    TJsonValue* callee = JsObject(node, "callee");
    bool ok = true;
    switch (JsKind(callee)) {
        case jnIdentifier: {
            std::string name;
            if (!IdentifierName(callee, name)) return false;
            int seg = -1;
            if (!nested && path) {
                seg = path->InsertSegment(name, std::string(), -1, '(');
                path->SetSegmentItem(seg, name, NodeStart(callee), NodeEnd(callee), nullptr);
            }
            // The segment is inserted before its arguments are read, because the argument records
            // need its index. Without a segment only the joined text is wanted.
            std::string args = CallArgs(node, seg, nested || !path);
            if (seg >= 0) path->SetSegmentArgs(seg, args);
            text = name + "(" + args + ")";
            break;
        }
        case jnCall:
        case jnNew: {
            // The result of a call is called again, as in f(1)(2). The inner call is built on a
            // path of its own so its segments don't mix with the outer ones; the outer path then
            // gets one segment named by the whole text, "f(1)(2)". The path variable still points
            // to the outer path here.
            TLangsPathInfo inner;
            std::string innerText;
            ItemInfo->PushPath(&inner);
            CallPath(callee, innerText, false, true);
            // Must run before any return, since the pushed path is a local of this block. Success
            // is judged by innerText, which stays empty when the inner call fails.
            ItemInfo->PopPath();
            if (innerText.empty()) return false;
            std::string args = CallArgs(node, -1, true);
            text = innerText + "(" + args + ")";
            if (!nested && path) {
                int seg = path->InsertSegment(text, std::string(), -1, 0);
                path->SetSegmentItem(seg, text, NodeStart(callee), NodeEnd(node), nullptr);
            }
            break;
        }
        case jnMember: {
            std::string member;
            // The call node goes along so that MemberPath can recognise "call" on a function
            // expression and hand over the arguments.
            if (!MemberPath(callee, member, node, nested, false)) return false;
            if (!nested && path && path->SegmentCount() > 0) {
                int last = path->LastIndex();
                // MemberPath adds the last segment without a bracket; it becomes a call here. For
                // a.b(1) the segments are a and b, with the bracket and the argument "1" on b.
                path->SetSegmentBracket(last, '(');
                std::string args = CallArgs(node, last, false);
                path->SetSegmentArgs(last, args);
                text = member + "(" + args + ")";
            } else {
                text = member + "(" + CallArgs(node, -1, true) + ")";
            }
            break;
        }
        case jnFunctionExpr:
        case jnArrow: {
            // A function called where it is written. Its declared name alone becomes the text,
            // without brackets or arguments.
            int32_t fn = DeclareFunction(callee, -1, false, -1, JsKind(callee) == jnArrow ? 0x4A : 0x48);
            TLangsVarInfRec* f = Rec(fn);
            if (!f) return false;
            text = f->Name;
            // The call's arguments give the function's parameters their values.
            for (auto it = PendingScopes.rbegin(); it != PendingScopes.rend(); ++it)
                if (it->Proc && it->Proc->Item == fn) {
                    it->Args = JsArray(node, "arguments");
                    break;
                }
            if (!nested && path) {
                int seg = path->InsertSegment(text, std::string(), -1, '(');
                path->SetSegmentItem(seg, text, NodeStart(callee), NodeEnd(callee), nullptr);
            }
            break;
        }
        default:
            ok = false;
    }
    if (!ok) return false;
    // TypeFromPath reads this flag to tell a constructed value from a called one. A nested build
    // leaves the path's flags as they were.
    if (JsKind(node) == jnNew && path && !nested) path->AddFlags(0x200);
    if (top && !nested && path) {
        path->SetText(text);
        if (StatementInfo && StatementInfo->Path.get() != path) StatementInfo->Path->Assign(*path);
    }
    return true;
}

// Builds owner.name by recursing into the object first, so segments are added from left to right:
// a.b.c adds a, b and then c. nested and top work as in CallPath. When false comes back, text may
// already hold an unfinished path, so callers must test the result before using it.
bool TAcornFillFileItems::MemberPath(TJsonValue* node, std::string& text, TJsonValue* callNode, bool nested,
                                     bool top) {
    text.clear();
    TPathDepth depth;
    if (depth.TooDeep() || JsKind(node) != jnMember) return false;
    TLangsPathInfo* path = ItemInfo->Path;
    if (top && !nested && path) path->Clear(true);
    TJsonValue* object = JsObject(node, "object");
    const int objKind = JsKind(object);
    std::string owner;
    int32_t functionObject = -1;
    auto addSegment = [&](const std::string& name, char bracket, TJsonValue* at) {
        if (nested || !path) return;
        int seg = path->InsertSegment(name, std::string(), -1, bracket);
        path->SetSegmentItem(seg, name, NodeStart(at), NodeEnd(at), nullptr);
    };
    switch (objKind) {
        case jnIdentifier:
            if (!IdentifierName(object, owner)) return false;
            addSegment(owner, 0, object);
            break;
        // Literals are treated as calls of their type's constructor, so a member of an object
        // literal reads as "Object().name" and one of an array literal as "Array().name".
        case jnObject:
            owner = "Object()";
            addSegment("Object", '(', object);
            break;
        case jnArray:
            owner = "Array()";
            addSegment("Array", '(', object);
            break;
        case jnLiteral: {
            std::string type, value;
            if (!LiteralType(object, type, value)) return false;
            owner = type + "()";
            addSegment(type, '(', object);
            break;
        }
        case jnCall:
        case jnNew:
            if (!CallPath(object, owner, nested, false)) return false;
            break;
        case jnMember:
            // The call node is not passed down, so only the member directly called can be taken as
            // "call" on a function.
            if (!MemberPath(object, owner, nullptr, nested, false)) return false;
            break;
        case jnFunctionExpr:
        case jnArrow: {
            functionObject = DeclareFunction(object, -1, true, -1, objKind == jnArrow ? 10 : 8);
            TLangsVarInfRec* f = Rec(functionObject);
            owner = f ? f->Name : "Function";
            addSegment(owner, 0, object);
            break;
        }
        case jnThis:
            owner = "this";
            addSegment(owner, 0, object);
            break;
        default:
            return false;
    }
    TJsonValue* property = JsObject(node, "property");
    std::string name;
    bool built = true;
    if (JsKind(property) == jnIdentifier) {
        IdentifierName(property, name);
    } else if (JsKind(property) == jnLiteral && JsChild(property, "value") &&
               JsChild(property, "value")->Kind() == jkString && IsWord(JsString(property, "value"))) {
        name = JsString(property, "value");
    } else {
        name = "###";
        built = false;
    }
    if (functionObject >= 0 && name == "call" && callNode) {
        // f.call(thisValue, ...): the arguments go to the function, the first one as its "this".
        for (auto it = PendingScopes.rbegin(); it != PendingScopes.rend(); ++it)
            if (it->Proc && it->Proc->Item == functionObject) {
                it->Args = JsArray(callNode, "arguments");
                it->ThisTyped = 1;
                break;
            }
        // No segment is added for "call" itself. The function's segment stays last, so CallPath
        // puts the bracket and arguments on it as if the function were called directly.
        text = owner;
        if (top && !nested && path) path->SetText(text);
        return built;
    }
    addSegment(name, 0, property ? property : node);
    text = owner + "." + name;
    if (!built) {
        // A path with an unknown member must not be looked up, so the top level drops the segments
        // collected so far.
        if (top && path) path->Clear(true);
        return false;
    }
    if (top && !nested && path) {
        path->SetText(text);
        if (StatementInfo && StatementInfo->Path.get() != path) StatementInfo->Path->Assign(*path);
    }
    return true;
}

// Replaces a conditional or logical expression by the operand that best tells its type; other
// kinds, and expressions with no suitable operand, are left unchanged. Thus a || {} becomes the
// object literal.
void TAcornFillFileItems::PickBranch(TJsonValue*& node, int& kind, bool allowPaths) {
    auto branches = [](TJsonValue* n, TJsonValue*& a, TJsonValue*& b) {
        if (JsKind(n) == jnConditional) {
            a = JsObject(n, "consequent");
            b = JsObject(n, "alternate");
        } else {
            a = JsObject(n, "left");
            b = JsObject(n, "right");
        }
    };
    auto direct = [](int k) {
        return k == jnObject || k == jnArray || k == jnLiteral || k == jnFunctionExpr || k == jnBinary ||
               k == jnTemplate || k == jnArrow;
    };
    std::function<TJsonValue*(TJsonValue*, int)> search = [&](TJsonValue* n, int depth) -> TJsonValue* {
        if (depth > MaxNesting) return nullptr;
        TJsonValue *a, *b;
        branches(n, a, b);
        // Both operands of this level are tried before going deeper, the left one first. In a ||
        // (b ? 1 : {}) neither outer operand is direct, so the search enters the conditional and
        // takes 1.
        for (TJsonValue* x : {a, b})
            if (direct(JsKind(x))) return x;
        for (TJsonValue* x : {a, b})
            if (JsKind(x) == jnConditional || JsKind(x) == jnLogical)
                if (TJsonValue* found = search(x, depth + 1)) return found;
        return nullptr;
    };
    if (kind != jnConditional && kind != jnLogical) return;
    TJsonValue* winner = search(node, 0);
    if (!winner && allowPaths) {
        TJsonValue *a, *b;
        branches(node, a, b);
        auto pathKind = [](int k) { return k == jnIdentifier || k == jnCall || k == jnMember || k == jnNew || k == jnThis; };
        // With no direct value, the right or alternate operand is preferred: a || b gives b.
        // Operands of nested conditionals are not considered here.
        if (pathKind(JsKind(b))) winner = b;
        else if (pathKind(JsKind(a))) winner = a;
    }
    if (winner) {
        node = winner;
        kind = JsKind(winner);
    }
}

// Parses a text on its own and gives its path when it is exactly one expression statement holding
// an identifier, call, construction or member access. The path is built as nested, so the current
// path receives the text but no segments or construction flag. That path is cleared even when the
// parse fails.
bool TAcornFillFileItems::BuildExpressionPath(const std::string& text, std::string& pathText) {
    pathText.clear();
    if (TLangsPathInfo* path = ItemInfo->Path) path->Clear(true);
    // Each distinct text is parsed once per pass.
    IPtr<IJsonObject> tree;
    auto cached = FExpressionTrees.find(text);
    if (cached != FExpressionTrees.end()) {
        tree = cached->second;
    } else {
        if (!GetJsTreeParser() || !GetJsTreeParser()(text, ExpressionFileName, tree)) tree = nullptr;
        // A failed parse is stored as a null tree, so the same bad text is not parsed again.
        FExpressionTrees.emplace(text, tree);
    }
    if (!tree) return false;
    TJsonValue* body = JsArray(tree->GetJsonObject(), "body");
    if (!body || body->Count() != 1 || JsKind(body->Item(0)) != jnExprStatement) return false;
    TJsonValue* expr = JsObject(body->Item(0), "expression");
    // The expression's offsets are those of the text alone.
    const int32_t savedOffset = SourceOffset;
    TJsOffsetMap savedOffsets = FOffsets;
    // The offset map and base are switched only after the early returns above. Nothing may return
    // before they are put back, or positions in the file being walked would be computed from this
    // short text.
    FOffsets.Build(text);
    SourceOffset = 0;
    bool ok = false;
    switch (JsKind(expr)) {
        case jnIdentifier:
            ok = IdentifierName(expr, pathText);
            break;
        case jnCall:
        case jnNew:
            ok = CallPath(expr, pathText, true, false);
            break;
        case jnMember:
            ok = MemberPath(expr, pathText, nullptr, true, false);
            break;
        default:
            break;
    }
    FOffsets = std::move(savedOffsets);
    SourceOffset = savedOffset;
    if (ok)
        if (TLangsPathInfo* path = ItemInfo->Path) path->SetText(pathText);
    return ok;
}

bool TAcornFillFileItems::ParseTypeExpression(const std::string& text, std::string& pathText) {
    // The build clears and sets the current path, so it works on a scratch one to keep the
    // caller's path intact. The scratch path is a local and must be popped before returning.
    TLangsPathInfo scratch;
    ItemInfo->PushPath(&scratch);
    bool ok = BuildExpressionPath(text, pathText);
    ItemInfo->PopPath();
    return ok;
}

}  // namespace orvik
