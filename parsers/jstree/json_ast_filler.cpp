/*
 * Keeps the walk state on a stack of owned entries. PushScope copies the pending list and both
 * scopes into a new entry and PopScope puts them back, so pushes and pops must pair up. A shared
 * atomic counter rises and falls with the entries' lifetimes.
 */
#include "parsers/jstree/json_ast_filler.h"

namespace orvik {

namespace {
std::atomic<int> gLiveStackEntries{0};
}

TScopeStackInfo::TScopeStackInfo() { ++gLiveStackEntries; }
TScopeStackInfo::~TScopeStackInfo() { --gLiveStackEntries; }
int TScopeStackInfo::LiveCount() { return gLiveStackEntries.load(); }

TJsonASTFillFileItems::TJsonASTFillFileItems(const TLangsFillFileItemsRec& request) : TLangsFillFileItems(request) {}

TJsonASTFillFileItems::~TJsonASTFillFileItems() { ScopeStack.clear(); }

std::unique_ptr<TStatementInfo> TJsonASTFillFileItems::CreateStatementInfo() {
    return std::make_unique<TASTStatementInfo>();
}

void TJsonASTFillFileItems::PushScope() {
    auto info = std::make_unique<TScopeStackInfo>();
    info->Pending = PendingScopes;
    info->Saved = SavedScope;
    info->Current = CurrentScope;
    ScopeStack.push_back(std::move(info));
}

void TJsonASTFillFileItems::PopScope() {
    if (ScopeStack.empty()) return;
    // Moved out before pop_back, so the entry outlives its slot and ScopePopped can still read it.
    std::unique_ptr<TScopeStackInfo> info = std::move(ScopeStack.back());
    ScopeStack.pop_back();
    PendingScopes = info->Pending;
    SavedScope = info->Saved;
    CurrentScope = info->Current;
    CurrentProc = CurrentScope.Proc;
    ScopePopped(*info);
}

}  // namespace orvik
