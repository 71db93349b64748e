// The options base of the script languages that use the completion resolver: each language
// operation goes to the resolver's caret questions (completion, declaration, caret context, help).
#pragma once

#include "codemodel/languages/lang_options.h"

namespace orvik {

class TCommonOpts : public TCustomLangOpts {
public:
    // The character set holds only '.'.
    TCommonOpts();

    // "Links,Variable,Function,Class,Const,Module,Interface,Type,Sub".
    void GetItemCategories(std::string& text) override;
    // Sets the popup's columns, fills the list through the resolver, hands back the current item.
    void FillCompletionList(TLangsItemInfo& itemInfo, TCodeCompletionRec& request) override;
    // FindDeclarationAtCaret.
    bool FindDeclaration(TLangsItemInfo& itemInfo) override;
    // ScanCaretContext: the caret-context scanner.
    bool ScanCallAtCaret(TLangsItemInfo& itemInfo) override;
    // IsHelpAvailableAtCaret: HasHelpAtCaret (a pending declaration lookup runs first).
    bool IsKeywordAtCaret(TLangsItemInfo& itemInfo) override;
    // GetHelpTopicAtCaret; HelpFile is cleared first.
    void GetHelpTopic(TLangsItemInfo& itemInfo, std::string& topic, std::string& helpFile) override;
    // PrepareCaret: the inherited preparation, then ExtractCaretExpression when it succeeded.
    bool PrepareCompletionLine(TLangsItemInfo& itemInfo) override;
    // RescanCaretStatement: the scan again, and whether the caret stays in the same call.
    bool GetDefinitionInfo(TLangsItemInfo& itemInfo) override;
};

// The popup's column positions that the script languages' completion sets; installed by the popup.
using TSetCompletionColumnsHook = void (*)(int32_t first, int32_t second);
extern TSetCompletionColumnsHook SetCompletionColumnsHook;

}  // namespace orvik
