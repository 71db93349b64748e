// The reader's walk: a scope's parameters and body, the sorting of statements into passes, the
// dispatch of each statement to its handler, sub-statements, and the pending scopes walked after
// the statements that found them.
#include <algorithm>
#include <vector>

#include "codemodel/items/code_items.h"
#include "codemodel/jslibs/js_library.h"
#include "codemodel/libraries/lib_data.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/store/file_items_store.h"
#include "parsers/jstree/js_tree_reader.h"

namespace orvik {

namespace {

// Walks a JavaScript syntax tree scope by scope and hands each statement to the handler for its
// kind. WalkScope makes a scope current and declares its parameters, WalkBody sorts the statements
// into passes, and HandleStatement dispatches them, coming back through WalkSubStatement for
// nested ones. Scopes queued by AddPendingScope are walked later by WalkPendingScopes, which calls
// WalkScope again. The queue, the current scope and proc, the doc comment and the nesting depth
// are shared members that a nested WalkScope overwrites, so WalkPendingScopes brackets its walks
// with PushScope and PopScope.
struct TBodyEntry {
    TJsonValue* Node;
    int Kind;
    uint8_t ExportKind;
    TJsonValue* ExportNode;
};

// Counts the nesting of the walk; deeper than MaxNesting is skipped.
class TNestingGuard {
public:
    // The count goes up before TooDeep is asked, and the destructor takes it back on every return
    // path, so a skipped level leaves the depth balanced.
    explicit TNestingGuard(int& depth) : FDepth(depth) { ++FDepth; }
    ~TNestingGuard() { --FDepth; }
    bool TooDeep() const { return FDepth > TAcornFillFileItems::MaxNesting; }

private:
    // A reference to the reader's one counter, so guards in different methods add up. A block
    // under an if costs three levels before its first statement: HandleStatement, WalkSubStatement
    // and WalkBody.
    int& FDepth;
};

}  // namespace

// A proc without a parent counts as a plain function whatever its own Kind says, and so does
// having no proc at all. Top-level code therefore takes the sorted path in WalkBody and the full
// dispatch in HandleStatement.
uint8_t TAcornFillFileItems::WalkProcKind() const {
    return CurrentProcRef && CurrentProcRef->ParentProc ? CurrentProcRef->Kind : uint8_t(pkFunction);
}

void TAcornFillFileItems::SetStatementInfo(TJsonValue* node, int kind, int pass, uint8_t exportKind) {
    TJsStatementInfo* info = JsStatement();
    // Without a statement record the position is not moved either, since SetCurrentPos comes after
    // this return.
    if (!info) return;
    info->Clear();
    info->Kind = kind;
    info->Node = node;
    info->Pass = pass;
    // Only the start is shifted, which turns a zero-based range with an exclusive end into a
    // one-based inclusive one: offsets 10 to 15 become StartPos 11 and EndPos 15.
    info->StartPos = NodeStart(node) + 1;
    info->EndPos = NodeEnd(node);
    info->ExportKind = exportKind;
    SetCurrentPos(info->StartPos);
}

// Replaces the current scope and proc without saving them, so a caller in the middle of another
// walk must have called PushScope first.
void TAcornFillFileItems::WalkScope(TASTScope& scope) {
    if (!CanContinue()) return;
    TNestingGuard guard(FNesting);
    if (guard.TooDeep()) return;
    CurrentScope = scope;
    CurrentProc = scope.Proc;
    CurrentProcRef = static_cast<TAcornProc*>(scope.Proc);
    // Both lists are emptied so that this scope collects only its own finds. Clearing
    // FPendingProcs destroys the procs in it, which is why WalkPendingScopes moves them out before
    // it calls here.
    PendingScopes.clear();
    FPendingProcs.clear();
    SegmentStart = SegmentEnd = 0;
    if (CurrentProcRef && CurrentProcRef->ParentProc) SetCurrentPos(CurrentProcRef->Start);
    else SetCurrentPos(SourceOffset + 1);
    // The doc comment of the statement that found the scope is not its parameters'.
    Doc = TInlineDoc();
    DeclareParams(CurrentScope);
    // A missing body still counts as walked, so the copies are applied for it too. They are left
    // out only when the walk was told to stop.
    if (WalkBody(CurrentScope.Body) && CurrentProcRef) ApplyScopeCopies(CurrentProcRef);
}

// A false result means that the walk must stop, not that the body was empty. A null or non-array
// body, or one nested too deeply, is passed over and reports just CanContinue.
bool TAcornFillFileItems::WalkBody(TJsonValue* statements) {
    if (!statements || statements->Kind() != jkArray) return CanContinue();
    TNestingGuard guard(FNesting);
    if (guard.TooDeep()) return CanContinue();
    const uint8_t procKind = WalkProcKind();
    // Only these kinds hold real statements. The entries of literals, class bodies and patterns
    // keep their source order and go to the last list with kind 0, which the variable check in
    // pass 2 lets through.
    const bool sorting = procKind == pkFunction || procKind == pkModule || procKind == pkNamespace;
    std::vector<TBodyEntry> main, hoisted, early, imports;
    const int count = statements->Count();
    for (int i = 0; i < count; ++i) {
        TJsonValue* node = statements->Item(i);
        if (!IsJsObject(node)) continue;
        int kind = JsKind(node);
        if (!sorting) {
            main.push_back({node, 0, 0, node});
            continue;
        }
        switch (kind) {
            case 0:
            case jnIdentifier:
                main.push_back({node, kind, 0, node});
                break;
            case jnVarDecl:
                // A variable declaration goes into both lists: it is read in pass 1, and again in
                // pass 2 only if __RedoVar has been set on its node by then.
                hoisted.push_back({node, kind, 0, node});
                main.push_back({node, kind, 0, node});
                break;
            case jnFunctionDecl:
            case jnLiteral:
            case jnClassDecl:
            case jnClassExpr:
            case jnInterface:
                early.push_back({node, kind, 0, node});
                break;
            case jnBlock:
            case jnIf:
            case jnExprStatement:
            case jnReturn:
            case jnTry:
            case jnWhile:
            case jnDoWhile:
            case jnLabeled:
            case jnSwitch:
            case jnTypeAlias:
                main.push_back({node, kind, 0, node});
                break;
            case jnFor:
            case jnForIn:
                // These loops are handled once, in pass 1. In "g(); for (;;) {}" the loop is
                // therefore handled before the call that precedes it.
                hoisted.push_back({node, kind, 0, node});
                break;
            case jnExportNamed: {
                // Import and export statements switch the library data on during the sorting, so
                // it is already enabled when the first statement of this body is handled.
                if (LibData) LibData->SetEnabled(true);
                TJsonValue* decl = JsObject(node, "declaration");
                TJsonValue* source = JsChild(node, "source");
                // "export const x = 1" is queued as its inner declaration, with the export kept as
                // ExportNode, so the variable is read in pass 0. "export { a }" waits for pass 2,
                // when the body's own declarations have been read, while "export { a } from 'm'"
                // needs no local name and goes early.
                if (decl && (!source || source->Kind() == jkNull)) early.push_back({decl, JsKind(decl), 1, node});
                else if (!decl && (!source || source->Kind() == jkNull)) main.push_back({node, kind, 1, node});
                else early.push_back({node, kind, 1, node});
                break;
            }
            case jnExportDefault: {
                if (LibData) LibData->SetEnabled(true);
                TJsonValue* decl = JsObject(node, "declaration");
                // The exported value is queued under its own kind, so "export default class {}"
                // reaches the class handler. It stays in source order with the other statements of
                // pass 2.
                if (decl) main.push_back({decl, JsKind(decl), 2, node});
                else main.push_back({node, kind, 2, node});
                break;
            }
            case jnExportAll:
            case jnExportAssign:
                if (LibData) LibData->SetEnabled(true);
                main.push_back({node, kind, 0, node});
                break;
            case jnImport:
                if (LibData) LibData->SetEnabled(true);
                imports.push_back({node, kind, 0, node});
                break;
            case jnModule:
                // Modules with bit 0x10 set in their flags wait for pass 1; the others are handled
                // in pass 0, after the imports.
                if (JsInt(node, "flags") & 0x10) hoisted.push_back({node, kind, 0, node});
                else early.push_back({node, kind, 0, node});
                break;
            default:
                break;  // unknown kinds, negative ones included
        }
    }

    // Pass 0: imports, then the declarations that are visible from the start.
    for (auto* list : {&imports, &early})
        for (const TBodyEntry& e : *list) {
            if (!CanContinue()) return false;
            HandleStatement(e.Node, 0, e.ExportNode, e.ExportKind, e.Kind);
        }
    // A library model may take the body.
    TCustomLangLibData* data = Items->GetLibData();
    // The other item list supplies the library data only if the proc's Tag names an item in it;
    // otherwise the data of Items stays in use.
    if (CurrentProcRef && CurrentProcRef->ParentProc && CurrentProcRef->OtherItems) {
        TLangsVarInfRec* tagged;
        if (CurrentProcRef->OtherItems->TryGetItem(CurrentProcRef->Tag, tagged))
            data = CurrentProcRef->OtherItems->GetLibData();
    }
    // Pass 0 has already run at this point. When either handler returns true, passes 1 and 2 are
    // skipped for this body.
    if (data && data->HandleBody(this, CurrentProc)) return CanContinue();
    if (Lib && Lib->HandleBody(this, CurrentProc)) return CanContinue();
    // Pass 1: variables and loops.
    for (const TBodyEntry& e : hoisted) {
        if (!CanContinue()) return false;
        HandleStatement(e.Node, 1, e.ExportNode, e.ExportKind, e.Kind);
    }
    // Scopes queued in passes 0 and 1 are walked here, after this body's variables have been read.
    // A nested body reached from a loop uses the same queue and can walk them sooner.
    WalkPendingScopes();
    // Pass 2: the rest in order; a variable only when its first reading asked for a second one.
    for (const TBodyEntry& e : main) {
        if (!CanContinue()) return false;
        if (e.Kind == jnVarDecl && !JsBool(e.Node, "__RedoVar")) continue;
        HandleStatement(e.Node, 2, e.ExportNode, e.ExportKind, e.Kind);
        // The queue is emptied after each statement, so a function found in one statement has its
        // body walked before the next statement is handled.
        WalkPendingScopes();
    }
    return CanContinue();
}

void TAcornFillFileItems::HandleStatement(TJsonValue* node, int pass, TJsonValue* exportNode, uint8_t exportKind,
                                          int kind) {
    TNestingGuard guard(FNesting);
    if (guard.TooDeep() || !node) return;
    ++HandledStatements;
    {
        // The tool's offsets are outside input: a statement wholly outside the text, or one that ends
        // before it starts, is passed over like an unknown node (each offset held far from the limits).
        constexpr int64_t far = int64_t(1) << 60;
        // A missing key reads as 0. Holding the offset within 2^60 either way keeps the addition
        // of SourceOffset from overflowing.
        const auto at = [&](const char* key) {
            return std::clamp<int64_t>(FOffsets.ToByte(JsInt(node, key, 0)), -far, far) + SourceOffset;
        };
        const int64_t start = at("start"), end = at("end");
        // Partial overlap is accepted. With a text of 100 bytes, a statement from 90 to 120 is
        // handled, while one from 101 to 120 is dropped.
        if (start > int64_t(Text.size()) || end < 0 || end < start) return;
    }
    // Cleared for each statement, so that one without a comment does not inherit the doc of the
    // statement before it.
    Doc = TInlineDoc();
    if (!exportNode) exportNode = node;
    StatementNode = node;
    const uint8_t procKind = WalkProcKind();
    switch (procKind) {
        case pkFunction:
        case pkModule:
        case pkNamespace:
            break;
        case pkBoundLiteral:
        case pkArgLiteral:
            SetStatementInfo(node, kind, pass, exportKind);
            // The comment is looked up from the export node where there is one, because it stands
            // before the export keyword and not before the inner declaration.
            ReadDocComments(exportNode);
            ReadObjectLiteralProperty(node);
            return;
        case pkClassBody:
            SetStatementInfo(node, kind, pass, exportKind);
            ReadDocComments(exportNode);
            ReadClassMember(node);
            return;
        case pkPattern:
            // Works from the whole current scope instead of this node, so neither the statement
            // record nor the doc comment is filled.
            ApplyPatternBindings(CurrentScope);
            return;
        default:
            return;
    }
    // An export arrives either as the node itself or as the wrapper of a declaration that was
    // queued in its place. Both forms have their specifiers read before the statement is
    // dispatched.
    if (kind == jnExportNamed || kind == jnExportDefault) ReadExportSpecifiers(node);
    else if (exportNode != node && (JsKind(exportNode) == jnExportNamed || JsKind(exportNode) == jnExportDefault))
        ReadExportSpecifiers(exportNode);
    SetStatementInfo(node, kind, pass, exportKind);
    ReadDocComments(exportNode);
    TCustomLangLibData* data = Items->GetLibData();
    // The library data sees the freshly filled statement record first, and a true result keeps the
    // statement from the handlers below. Literal properties and class members have returned
    // earlier and do not pass through here.
    if (data && data->HandleStatement(StatementInfo.get())) return;
    switch (kind) {
        case jnIdentifier:
        case jnLiteral:
            HandleDefaultExportExpression(node, kind);
            break;
        case jnVarDecl:
            HandleVarDeclaration(node);
            break;
        case jnFunctionDecl:
            HandleFunctionDeclaration(node);
            break;
        case jnBlock:
            WalkSubStatement(node, pass);
            break;
        case jnIf:
            WalkSubStatement(JsObject(node, "consequent"), pass);
            WalkSubStatement(JsObject(node, "alternate"), pass);
            break;
        case jnExprStatement: {
            TJsonValue* expr = JsObject(node, "expression");
            // "a = 1, b = 2" is one statement but is handled as two separate expressions, in
            // order.
            if (JsKind(expr) == jnSequence) {
                if (TJsonValue* list = JsArray(expr, "expressions"))
                    for (int i = 0; i < list->Count(); ++i) HandleExpression(list->Item(i));
            } else {
                HandleExpression(expr);
            }
            break;
        }
        case jnReturn:
            HandleReturn(node);
            break;
        case jnFor:
            if (TJsonValue* init = JsObject(node, "init"); JsKind(init) == jnVarDecl) HandleVarDeclaration(init);
            WalkSubStatement(JsObject(node, "body"), pass);
            break;
        case jnForIn:
            if (TJsonValue* left = JsObject(node, "left"); JsKind(left) == jnVarDecl) HandleVarDeclaration(left);
            WalkSubStatement(JsObject(node, "body"), pass);
            break;
        case jnTry:
            WalkSubStatement(JsObject(node, "block"), pass);
            // A try without a catch has no handler object; the missing body then ends in
            // WalkSubStatement, which ignores anything that is not an object.
            WalkSubStatement(JsObject(JsObject(node, "handler"), "body"), pass);
            WalkSubStatement(JsObject(node, "finalizer"), pass);
            break;
        case jnWhile:
        case jnDoWhile:
        case jnLabeled:
            WalkSubStatement(JsObject(node, "body"), pass);
            break;
        case jnSwitch:
            if (TJsonValue* cases = JsArray(node, "cases"))
                for (int i = 0; i < cases->Count(); ++i)
                    if (TJsonValue* body = JsArray(cases->Item(i), "consequent")) WalkBody(body);
            break;
        case jnClassDecl:
        case jnClassExpr:
            HandleClass(node, kind);
            break;
        case jnExportAll:
        case jnImport:
        case jnExportAssign:
            HandleModuleStatement(node, kind);
            break;
        case jnModule:
            HandleNamespace(node);
            break;
        case jnInterface:
            HandleInterface(node);
            break;
        case jnTypeAlias:
            HandleTypeAlias(node);
            break;
        default:
            break;
    }
}

void TAcornFillFileItems::HandleExpression(TJsonValue* expr) {
    if (!IsJsObject(expr)) return;
    bool resolved = false;
    switch (JsKind(expr)) {
        case jnCall:
            CallStatement(expr, -1, resolved);
            break;
        case jnFunctionExpr:
        case jnArrow:
            HandleFunctionStatement(expr);
            break;
        case jnAssign:
            HandleAssignment(expr);
            break;
        case jnUnary:
            // Looks through one operator, so the call in "!function () {}()" is treated like a
            // call standing alone. Other operands are ignored.
            if (TJsonValue* arg = JsObject(expr, "argument"); JsKind(arg) == jnCall) CallStatement(arg, -1, resolved);
            break;
        default:
            break;
    }
}

void TAcornFillFileItems::HandleReturn(TJsonValue* node) {
    TAcornProc* proc = CurrentProcRef;
    // The first return whose value ReadValue reports with 1 settles the result; later returns of
    // the same proc are not read. A return outside any proc is ignored.
    if (!proc || proc->ReturnTyped) return;
    // With the values AddPendingScope sets, an item of 7 gives ReturnItem 7 and mode 1, while item
    // -1 with scopeItem 12 gives ReturnItem 12 and mode 0.
    int mode = proc->ReturnItem == proc->Item ? 1 : 0;
    if (ReadValue(node, proc->ReturnItem, mode, nullptr, "argument") == 1) proc->ReturnTyped = 1;
}

// A block is sorted afresh by WalkBody and the given pass is dropped; a single statement keeps the
// pass. So in "if (a) var x = 1;" the variable is read directly in pass 2, whereas with braces it
// gets a pass 1 of its own.
void TAcornFillFileItems::WalkSubStatement(TJsonValue* child, int pass) {
    if (!IsJsObject(child)) return;
    TNestingGuard guard(FNesting);
    if (guard.TooDeep()) return;
    // Blocks open no scope of their own.
    if (JsKind(child) == jnBlock) {
        if (TJsonValue* body = JsArray(child, "body")) {
            WalkBody(body);
            return;
        }
    }
    HandleStatement(child, pass, nullptr, 0, JsKind(child));
}

// Only queues the scope; nothing in the body is read until WalkPendingScopes runs. The returned
// index points into PendingScopes and loses its meaning once that list is cleared.
int32_t TAcornFillFileItems::AddPendingScope(TJsonValue* body, TLangsProc* parentProc, TJsonValue* params,
                                             int32_t item, int32_t tag, const IPtr<ILangsFileItems>& otherItems,
                                             uint8_t kind, int32_t end, int32_t start, int32_t scopeItem) {
    auto proc = std::make_unique<TAcornProc>(Items);
    TAcornProc* p = proc.get();
    p->ScopeIndex = Items->AddScopeRange(parentProc ? parentProc->ScopeIndex : -1, scopeItem, kind, otherItems, tag,
                                         start, end, nullptr);
    p->Start = start;
    p->End = end;
    p->ScopeItem = scopeItem;
    p->Item = item;
    p->ReturnItem = item != -1 ? item : scopeItem;
    p->ParentProc = parentProc;
    p->Kind = kind;
    p->Tag = tag;
    p->ClassIndex = -1;
    p->ThisNames = ",this,";
    TLangsVarInfRec* rec;
    if (Items->TryGetItem(scopeItem, rec)) {
        p->ItemName = rec->Name;
        GetItemQualifiedName(*rec, Items.get(), true, p->QualifiedName);
    } else {
        p->ScopeItem = ItemsObject->GetAnonymousItem(false, Options, false);
    }
    if (otherItems) {
        // The other items are kept on the proc only when their library is a TCustomJsLib.
        // Otherwise OtherItems stays empty and WalkBody falls back to the data of Items.
        if (auto* other = dynamic_cast<TCustomJsLib*>(otherItems->GetLib())) {
            p->OtherItems = otherItems;
            other->ScopeAddedWithItems(Items.get(), p->ScopeIndex, tag, otherItems);
        }
    }
    TASTScope scope;
    scope.Index = int32_t(PendingScopes.size());
    // The scope holds a bare pointer; ownership stays with FPendingProcs, so the two lists have to
    // be filled and emptied together.
    scope.Proc = p;
    scope.Body = body;
    scope.Params = params;
    PendingScopes.push_back(scope);
    FPendingProcs.push_back(std::move(proc));
    return scope.Index;
}

void TAcornFillFileItems::WalkPendingScopes() {
    if (PendingScopes.empty()) return;
    // This walk owns the procs of the list it walks; scopes found meanwhile get procs of their own.
    std::vector<std::unique_ptr<TAcornProc>> procs = std::move(FPendingProcs);
    FPendingProcs.clear();
    PushScope();
    // A copy is needed because WalkScope clears PendingScopes and then fills it with the finds of
    // the scope being walked.
    TASTScopeArray list = PendingScopes;
    SavedScope = CurrentScope;
    // The first sweep takes class scopes only, the second whatever is left. For a queue of
    // function f, class C and function g the order is C, f, g, so class members are read before
    // the other bodies that may use them.
    for (int sweep = 1; sweep <= 2; ++sweep) {
        for (size_t i = 0; i < list.size(); ++i) {
            TASTScope& scope = list[i];
            TAcornProc* proc = ProcOf(scope);
            bool due = true;
            if (sweep == 1) {
                TLangsVarInfRec* rec;
                due = proc && ((proc->Kind == pkFunction && proc->IsClass) ||
                               (proc->Kind == pkBoundLiteral && Items->TryGetItem(proc->ScopeItem, rec) &&
                                rec->Kind == ikClass));
            }
            if (due && !scope.Walked && proc && CanContinue()) {
                WalkScope(scope);
                // Marked on the local copy, which keeps the second sweep from walking a class
                // scope again.
                scope.Walked = 1;
                ApplyWaitingCopies(proc->Item);
                if (Lib) Lib->ScopeWalked(proc, File);
            }
        }
    }
    PopScope();
    // If the walk was stopped before any scope was entered, the list still holds its old entries,
    // whose procs are about to be destroyed.
    PendingScopes.clear();
    // The procs go now; nothing holds them any more.
    for (TASTScope& scope : list) scope.Proc = nullptr;
    procs.clear();
}

}  // namespace orvik
