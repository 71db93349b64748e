// The base of the fillers that read a syntax tree delivered as JSON: a stack of saved scope states,
// the scopes found in the scope being walked and not yet walked (pending), the scope being walked
// and its proc. It walks nothing itself.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "codemodel/fill/file_items_filler.h"
#include "foundation/text/json.h"

namespace orvik {

// One scope of the tree. Nodes are the tree's own (kept alive by the filler's root).
struct TASTScope {
    int32_t Index = -1;         // its place in the pending list that holds it
    TLangsProc* Proc = nullptr; // owned by the walk of the list that holds it
    TJsonValue* Body = nullptr;    // the statement or member nodes (an array)
    TJsonValue* Params = nullptr;  // the parameter nodes of a function (an array), or nil
    IPtr<IInterface> ParamsData;   // a destructuring scope's pattern data instead of parameters
    TJsonValue* Args = nullptr;    // argument nodes that give the parameters their values, or nil
    uint8_t ThisTyped = 0;         // the first Args entry is the value of "this"
    uint8_t Walked = 0;
    IPtr<TJsonValue> DocParamTypes;  // parameter name to type text from the doc comment, or nil
};
using TASTScopeArray = std::vector<TASTScope>;

// One saved state of the walk.
struct TScopeStackInfo {
    TScopeStackInfo();
    ~TScopeStackInfo();
    TScopeStackInfo(const TScopeStackInfo&) = delete;
    TScopeStackInfo& operator=(const TScopeStackInfo&) = delete;

    TASTScopeArray Pending;
    TASTScope Saved;
    TASTScope Current;

    // The number of live entries (tests check that a walk leaves none).
    static int LiveCount();
};

class TASTStatementInfo : public TStatementInfo {};

class TJsonASTFillFileItems : public TLangsFillFileItems {
public:
    explicit TJsonASTFillFileItems(const TLangsFillFileItemsRec& request);
    ~TJsonASTFillFileItems() override;

    std::vector<std::unique_ptr<TScopeStackInfo>> ScopeStack;
    TLangsProc* CurrentProc = nullptr;
    TASTScopeArray PendingScopes;
    TASTScope SavedScope;
    TASTScope CurrentScope;

    std::unique_ptr<TStatementInfo> CreateStatementInfo() override;

    // Saves PendingScopes (a value copy), SavedScope and CurrentScope.
    void PushScope();
    // Restores them from the top entry, CurrentProc := the restored CurrentScope's proc, then
    // ScopePopped. Nothing on an empty stack.
    void PopScope();

protected:
    virtual void ScopePopped(TScopeStackInfo& info) {}
};

}  // namespace orvik
