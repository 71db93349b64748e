// Entry points of the caret questions.
#include "codemodel/caret/caret_entry_points.h"

#include "codemodel/languages/lang_options.h"
#include "codemodel/lookup/item_info.h"

namespace orvik {

namespace {
// Looked up afresh by LangKind on each request, so a context whose language changes gets the new
// options. The callers use the result without a test, so LangKind must be one that has options.
TCustomLangOpts* OptsOf(TLangsItemInfo& itemInfo) { return GetLangsOptsList()->GetOpts(itemInfo.LangKind); }
}  // namespace

bool PrepareCaretContext(TLangsItemInfo& itemInfo) { return OptsOf(itemInfo)->PrepareCompletionLine(itemInfo); }

bool RescanCaretContext(TLangsItemInfo& itemInfo) { return OptsOf(itemInfo)->GetDefinitionInfo(itemInfo); }

bool ResolveCaretSymbol(TLangsItemInfo& itemInfo) {
    // Another request of this context runs: nothing to do, and its guard stays.
    if (!itemInfo.BeginBusy()) return true;
    // Releases the guard on each return below, and when a lookup throws. It is declared after
    // BeginBusy succeeds, so a refused request cannot release another's guard.
    struct TEnd {
        TLangsItemInfo& Info;
        ~TEnd() { Info.EndBusy(); }
    } end{itemInfo};
    TCustomLangOpts* opts = OptsOf(itemInfo);
    if (itemInfo.LineText.empty() && !opts->ResolvesWithoutStatement) return true;
    if (itemInfo.Flags & 1) return true;
    return opts->FindDeclarationAt(itemInfo);
}

bool HasHelpAtCaretOfLanguage(TLangsItemInfo& itemInfo) { return OptsOf(itemInfo)->IsKeywordAt(itemInfo); }

void GetHelpTopicOfLanguage(TLangsItemInfo& itemInfo, std::string& helpFile, std::string& topic) {
    helpFile.clear();
    // GetHelpTopicAt takes the topic first, the reverse of this function's order; both are
    // strings, so a swap would still compile.
    OptsOf(itemInfo)->GetHelpTopicAt(itemInfo, topic, helpFile);
}

}  // namespace orvik
