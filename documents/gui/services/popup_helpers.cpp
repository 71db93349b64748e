// The popup's context menu, the parameter hint's answers and the snippet hooks of the services.
#include <QAction>

#include "codemodel/caret/call_params.h"
#include "codemodel/caret/caret_entry_points.h"
#include "codemodel/compsettings/completion_settings_helper.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/lookup/item_info.h"
#include "documents/gui/services/common_child.h"
#include "documents/gui/services/active_document.h"
#include "documents/services/completion_choice_rules.h"
#include "editor/choice/highlighter_choice.h"
#include "editor/gui/hints/param_hint_window.h"
#include "editor/gui/lexer/highlighter_install.h"
#include "editor/gui/source_editor/source_editor.h"
#include "editor/gui/text/editor_text_routines.h"
#include "foundation/core/helpers.h"
#include "foundation/settings/app_folders.h"

namespace orvik {

namespace {

// Fills the context at Pos (the caret when null) with the statement's calls and arguments.
bool FillAt(TLangsItemInfo& ii, const TPoint* pos) {
    // The fill comes first because the rescan works on the context it leaves. The result tells
    // only whether the fill changed the context.
    const bool changed = FillActiveItemInfo(ii, pos);
    RescanCaretContext(ii);
    return changed;
}

// Splits at line feeds and drops a carriage return before them. Empty lines inside the text are
// kept, but a final break adds none: "a\r\n\r\nb" gives "a", "" and "b", while "a\n" gives just
// "a".
std::vector<std::string> SplitHintLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

}  // namespace

void TfrmCommonChild::ToggleUppercaseKeywords() {
    TSourceEditor* editor = ActiveEditor();
    if (editor) editor->setFocus();
    // The language at the caret comes first, so in a mixed document the switch applies to the part
    // being edited. Kind 0 means none was found, and LanguageKind takes over.
    uint8_t kind = editor ? LanguageKindAtCaret(editor) : 0;
    if (kind == 0) kind = LanguageKind;
    if (TCustomLangOpts* opts = GetLangsOptsList()->GetOpts(kind)) opts->SetUppercaseKeys(!opts->UppercaseKeys);
    CompletionItemInfo().RefreshAt(-1);
}

// Tag 0 opens the project's file, 1 the user's and 2 the program's. Another tag, or an empty file
// name, opens nothing.
void TfrmCommonChild::OpenPredefinedVariables(int tag) {
    TCodeCompletionHelper* helper = GetCodeCompletionHelper();
    if (!helper) return;
    helper->EnsureFiles();
    std::string fileName;
    switch (tag) {
        case 0:
            helper->GetProjectFileName(fileName);
            break;
        case 1:
            helper->GetUserFileName(fileName);
            break;
        case 2:
            helper->GetProgramFileName(fileName);
            break;
        default:
            return;
    }
    if (!fileName.empty()) OpenDocumentFile(fileName);
}

// Fills the same shared context that ParamsGetLines uses. A following ParamsGetLines at this
// position may therefore see no change, which is why it also tests for an empty hint text.
bool TfrmCommonChild::ParamsCanShow(const TPoint& pos) {
    TLangsItemInfo& ii = ParamsItemInfo();
    FillAt(ii, &pos);
    return FindCallParamsAtCaret(ii, false, false);
}

bool TfrmCommonChild::ParamsGetLines(TPoint& pos, bool& moved) {
    moved = false;
    TLangsItemInfo& ii = ParamsItemInfo();
    const bool changed = FillAt(ii, &pos);
    // The old lines are dropped only when the caret has come to a different call. Moving between
    // the arguments of one call keeps them and saves the search.
    if (changed && !ii.SameCallAsBefore) {
        scpParams->Lines.clear();
        FindCallParamsAtCaret(ii, true, true);
    } else if (ii.ParamHint.empty()) {
        FindCallParamsAtCaret(ii, true, true);
    }
    // Lines that are already there are used as they stand, and neither pos nor moved changes.
    if (!scpParams->Lines.empty()) return true;
    if (ii.ParamHint.empty()) return false;
    moved = true;
    const TLangsDefInfoRec& d = ii.DefInfo;
    // Depth 0 stands for no open call here, so an entry is read only for depths from 1 to the
    // stack's size less one. Otherwise pos stays as the caller gave it.
    if (d.CallDepth > 0 && size_t(d.CallDepth) < d.CallStack.size()) {
        // OpenPos is relative to the statement's start and negative when unknown. With LineStart
        // 100 and OpenPos 7, the position looked up below is 108.
        const int32_t open = d.CallStack[size_t(d.CallDepth)].OpenPos;
        if (open >= 0) {
            // The "(" in the statement's text; the editor counts characters from 1.
            if (TSourceEditor* editor = ActiveEditor()) pos = CharPosToCaretXY(*editor, ii.LineStart + open + 1);
        }
    }
    scpParams->Lines = SplitHintLines(ii.ParamHint);
    scpParams->ArgDescriptions = ii.ParamNames;
    return !scpParams->Lines.empty();
}

void TfrmCommonChild::ParamsGetIndex(int& index) {
    TLangsItemInfo& ii = ParamsItemInfo();
    FillAt(ii, nullptr);
    // ArgIndex counts from 1 and the hint from 0: argument 3 gives index 2. The lower bound turns
    // 0 into 0 instead of -1.
    index = std::max(0, ii.DefInfo.ArgIndex - 1);
}

std::string TfrmCommonChild::SnippetsGetFile() {
    TSourceEditor* editor = ActiveEditor();
    if (!editor) return std::string();
    return GetUserTemplateFolder() + GetCodeTemplateConfigName(editor->Highlighter()) + ".tm";
}

void TfrmCommonChild::SnippetsAdjustText(std::string& text) {
    TSourceEditor* editor = ActiveEditor();
    if (!editor) return;
    // An indent size of zero or less would give no usable width, so 4 is used.
    const int width = editor->GetIndentSize() > 0 ? editor->GetIndentSize() : 4;
    text = AdjustSnippetText(text, editor->GetUseTabs(), width);
}

}  // namespace orvik
