// The options base of the script languages.
#include "codemodel/scriptlangs/common_opts.h"

#include "codemodel/caret/caret_expression.h"
#include "codemodel/caret/caret_help.h"
#include "codemodel/caret/declaration_lookup.h"
#include "codemodel/completion/completion_request.h"
#include "codemodel/items/code_items.h"
#include "codemodel/listing/completion_filling.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/resolver/item_captions.h"
#include "codemodel/scanners/caret_context.h"
#include "codemodel/store/file_items_intf.h"

namespace orvik {

// Connects the options interface of the script languages to the resolver, caret and help
// functions, mostly through thin forwards. Constructing the first object also installs a
// process-wide test by which the resolver recognises these options with a dynamic cast. The larger
// overrides build on the base class or the resolver and add the located item, the caret expression
// or whether the call has changed.
TSetCompletionColumnsHook SetCompletionColumnsHook = nullptr;

TCommonOpts::TCommonOpts() {
    CharSet[size_t('.')] = true;
    // The resolver asks which options are the script languages'; options are made at start-up,
    // before any lookup runs.
    if (!CommonOptsTest)
        CommonOptsTest = [](const TCustomLangOpts* opts) { return dynamic_cast<const TCommonOpts*>(opts) != nullptr; };
}

void TCommonOpts::GetItemCategories(std::string& text) {
    text = "Links,Variable,Function,Class,Const,Module,Interface,Type,Sub";
}

void TCommonOpts::FillCompletionList(TLangsItemInfo& itemInfo, TCodeCompletionRec& request) {
    if (SetCompletionColumnsHook) SetCompletionColumnsHook(55, 150);
    FillResolverCompletion(itemInfo, request);
    const TLangsLocateRec& loc = *itemInfo.CurLocate;
    TLangsVarInfRec* rec = nullptr;
    // The request gets its own copy of the located item; a failed lookup clears one left by an
    // earlier fill.
    if (loc.Items && loc.ItemIndex >= 0 && loc.Items->TryGetItem(loc.ItemIndex, rec) && rec)
        request.CurrentItem = std::make_unique<TLangsVarInfRec>(*rec);
    else
        request.CurrentItem.reset();
}

bool TCommonOpts::FindDeclaration(TLangsItemInfo& itemInfo) { return FindDeclarationAtCaret(itemInfo); }

bool TCommonOpts::ScanCallAtCaret(TLangsItemInfo& itemInfo) { return ScanCaretContext(itemInfo); }

bool TCommonOpts::IsKeywordAtCaret(TLangsItemInfo& itemInfo) { return HasHelpAtCaret(itemInfo); }

void TCommonOpts::GetHelpTopic(TLangsItemInfo& itemInfo, std::string& topic, std::string& helpFile) {
    helpFile.clear();
    // The callee takes the file before the topic, the reverse of this method's order. Both are
    // strings, so a swap would still compile.
    GetHelpTopicAtCaret(itemInfo, helpFile, topic);
}

bool TCommonOpts::PrepareCompletionLine(TLangsItemInfo& itemInfo) {
    if (!TCustomLangOpts::PrepareCompletionLine(itemInfo)) return false;
    ExtractCaretExpression(itemInfo);
    return true;
}

bool TCommonOpts::GetDefinitionInfo(TLangsItemInfo& itemInfo) {
    TLangsDefInfoRec& d = itemInfo.DefInfo;
    const int32_t depthBefore = d.CallDepth;
    // Copied because the base call may rewrite the stack entries. Both stay empty when the depth
    // is below 1 or outside the stack.
    std::string objectBefore, callBefore;
    if (depthBefore >= 1 && size_t(depthBefore) < d.CallStack.size()) {
        objectBefore = d.CallStack[size_t(depthBefore)].ObjectName;
        callBefore = d.CallStack[size_t(depthBefore)].CallName;
    }
    bool result = TCustomLangOpts::GetDefinitionInfo(itemInfo);
    const int32_t depth = d.CallDepth;
    // Depth, object and call name must all match: at depth 2, going from a.f to a.g gives false,
    // as does moving from depth 1 to 2. Depth 0 gives false too.
    itemInfo.SameCallAsBefore = depth >= 1 && depth == depthBefore && size_t(depth) < d.CallStack.size() &&
                                d.CallStack[size_t(depth)].ObjectName == objectBefore &&
                                d.CallStack[size_t(depth)].CallName == callBefore;
    return result;
}

}  // namespace orvik
