/*
 * Expands snippets in an editor. Execute takes the token left of the caret and passes it to
 * ExecuteCompletion, which looks up the entry and lets InsertEntry replace the token with the
 * body. A token without an entry goes to OnTokenNotFound, by default TokenNotFound, which opens
 * the choice popup; a choice there comes back through SnippetChosen into ExecuteCompletion with
 * the chosen name as the token. Handlers can step in along the way, to load snippets, supply an
 * index, alter the body or do the insertion themselves.
 */
#include "editor/gui/snippets/auto_complete.h"

#include <algorithm>

#include "codemodel/completion/completion_request.h"
#include "codemodel/store/file_items_intf.h"
#include "editor/completion/completion_item_text.h"
#include "editor/completion/completion_list.h"
#include "editor/gui/carets/edit_cells.h"
#include "editor/gui/completion/code_completion.h"
#include "editor/gui/source_editor/editor_control.h"
#include "editor/gui/source_editor/source_editor.h"
#include "editor/snippets/snippet_expansion.h"

namespace orvik {

using Sci = QsciScintillaBase;

TqxAutoComplete::TqxAutoComplete() : FChoicePopup(std::make_unique<TqxCodeCompletion>()) {
    FChoicePopup->LettersCount = 0;
    FChoicePopup->OnItemChosen = [this](const std::string& name, const std::string& keyChar, bool& handled,
                                        bool& refill, Qt::KeyboardModifiers shift) {
        SnippetChosen(name, keyChar, handled, refill, shift);
    };
    OnTokenNotFound = [](TqxAutoComplete& sender, const std::string& token, TSourceEditor* editor, int& index) {
        sender.TokenNotFound(token, editor, index);
    };
}

// Defined here because the header only declares TqxCodeCompletion, and deleting it through the
// unique_ptr needs the full type.
TqxAutoComplete::~TqxAutoComplete() = default;

// Null and editors already listed are ignored. The list holds plain pointers, which do not notice
// an editor's destruction as the QPointer FEditor does, so RemoveEditor has to be called for that.
void TqxAutoComplete::AddEditor(TSourceEditor* editor) {
    if (editor && std::find(FEditors.begin(), FEditors.end(), editor) == FEditors.end()) FEditors.push_back(editor);
}

void TqxAutoComplete::RemoveEditor(TSourceEditor* editor) {
    FEditors.erase(std::remove(FEditors.begin(), FEditors.end(), editor), FEditors.end());
    if (FEditor == editor) FEditor = nullptr;
}

TSourceEditor* TqxAutoComplete::Editor() const { return FEditor; }

// In "  for" with the caret at column 5, a token start of 2 gives "for"; a start at the caret
// gives an empty token.
std::string TqxAutoComplete::GetPreviousToken(TSourceEditor& editor) const {
    const long caret = editor.Sci(Sci::SCI_GETCURRENTPOS);
    const int line = int(editor.Sci(Sci::SCI_LINEFROMPOSITION, caret));
    const int column = int(caret - editor.Sci(Sci::SCI_POSITIONFROMLINE, line));
    const std::string text = editor.GetLineText(line);
    const int start = SnippetTokenStart(text, column, EndOfTokenChr);
    return start < column ? text.substr(size_t(start), size_t(column - start)) : std::string();
}

// OnExecute fires even for a null editor, so its handler must expect Editor() to be null. It runs
// before the token is looked up, which lets it load the entries that fit the editor.
void TqxAutoComplete::Execute(TSourceEditor* editor) {
    FEditor = editor;
    if (OnExecute) OnExecute(*this);
    if (!editor) return;
    ExecuteCompletion(GetPreviousToken(*editor), editor);
}

// Parsing comes first because Count and FindEntry work on the parsed entries. An empty token only
// fires OnTokenNotFound, and an index set by that handler is ignored.
void TqxAutoComplete::ExecuteCompletion(const std::string& token, TSourceEditor* editor) {
    EnsureParsed();
    int index = -1;
    if (token.empty()) {
        if (OnTokenNotFound) OnTokenNotFound(*this, token, editor, index);
        return;
    }
    if (!editor || editor->isReadOnly() || Count() == 0) return;
    index = FindEntry(token);
    if (index < 0) {
        if (OnTokenNotFound) OnTokenNotFound(*this, token, editor, index);
        // The handler may have supplied an entry. TokenNotFound leaves the index at -1, so with
        // the default handler the expansion ends here and goes on only when the user chooses from
        // the list.
        if (index < 0 || index >= Count()) return;
    }
    if (OnExecuteCompletion) {
        OnExecuteCompletion(*this, index);
        return;
    }
    InsertEntry(index, *editor);
}

void TqxAutoComplete::InsertEntry(int index, TSourceEditor& editor) {
    editor.Sci(Sci::SCI_BEGINUNDOACTION);
    // The typed token is replaced.
    const long caret = editor.Sci(Sci::SCI_GETCURRENTPOS);
    const int line = int(editor.Sci(Sci::SCI_LINEFROMPOSITION, caret));
    const long lineStart = editor.Sci(Sci::SCI_POSITIONFROMLINE, line);
    // A caret beyond the line's end has its distance in virtual space, which the document position
    // does not include.
    const long virtualSpace =
        editor.Sci(Sci::SCI_GETSELECTIONNCARETVIRTUALSPACE, editor.Sci(Sci::SCI_GETMAINSELECTION));
    const int column = int(caret - lineStart + virtualSpace);
    const std::string lineText = editor.GetLineText(line);
    const int tokenStart = SnippetTokenStart(lineText, column, EndOfTokenChr);
    // The anchor goes to the token's start and the caret stays put, so SCI_REPLACESEL below
    // overwrites the typed token.
    if (size_t(tokenStart) <= lineText.size()) editor.Sci(Sci::SCI_SETSELECTION, caret, lineStart + tokenStart);
    const std::string indent = BuildSnippetIndent(lineText, tokenStart);

    std::string body = CompletionValues[size_t(index)];
    if (OnPrepareBody) OnPrepareBody(*this, body);
    auto* templated = dynamic_cast<TqxSynEdit*>(&editor);
    // The last argument is true only in JsonMode and for a TqxSynEdit, the editor class with the
    // template editing that the cells need.
    const TSnippetInsertion ins = PrepareSnippetInsertion(body, indent, JsonMode && templated);
    const std::string text = editor.ToDocumentBreaks(ins.Text);
    editor.Sci(Sci::SCI_REPLACESEL, 0, reinterpret_cast<long>(text.c_str()));

    // A point of the inserted text: on its first line from the token's start.
    const long tokenPos = lineStart + tokenStart;
    auto position = [&](int bodyLine, int col) -> long {
        if (bodyLine == 0) return tokenPos + col;
        return editor.Sci(Sci::SCI_POSITIONFROMLINE, line + bodyLine) + col;
    };
    if (ins.Caret.Set) editor.Sci(Sci::SCI_SETEMPTYSELECTION, position(ins.Caret.Line, ins.Caret.Col));
    editor.Sci(Sci::SCI_ENDUNDOACTION);

    if (ins.Placeholders && templated && !ins.Cells.empty()) {
        std::vector<TSynEditCell> cells;
        // The lowest group number present, not a fixed one, is where editing starts.
        int lowest = ins.Cells.front().Group;
        for (const TSnippetCell& c : ins.Cells) {
            cells.push_back({int(position(c.Line, c.StartCol)), int(position(c.Line, c.EndCol)), c.Group});
            lowest = std::min(lowest, c.Group);
        }
        TSynPluginTemplateEdit& edit = templated->TemplateEdit();
        if (edit.SetTemplateCells(std::move(cells))) edit.ActivateGroup(lowest, true);
    }
    editor.Sci(Sci::SCI_SCROLLCARET);
}

void TqxAutoComplete::TokenNotFound(const std::string& token, TSourceEditor* editor, int& index) {
    TqxCodeCompletion& popup = *FChoicePopup;
    popup.Items->Clear();
    for (int i = 0; i < Count(); ++i) {
        // Without a prefix an entry cannot be chosen by it.
        if (IsDeleted(i) || Completions[size_t(i)].empty()) continue;
        TCodeCompletionListData data;
        // Skipped entries make list rows and entry numbers differ: with entry 1 deleted, row 1
        // carries Index 2.
        data.Index = i;
        popup.Items->AddItem(FormatCompletionItem(Completions[size_t(i)], CompletionComments[size_t(i)], ""), &data);
    }
    if (!editor) return;
    // Entries that the token begins are offered; a token that begins none filters nothing.
    const std::string typed = popup.GetPreviousToken(editor);
    bool any = false;
    for (int i = 0; i < popup.Items->Count() && !any; ++i) any = TqxCodeCompletion::ItemMatches(typed, popup.Items->Get(i));
    if (any) {
        popup.ExecuteAtCaret(editor);
        return;
    }
    // Opened with an empty filter, so that all collected snippets are listed.
    popup.SetEditor(editor);
    const QPoint p = popup.PointBelowCaret(*editor);
    popup.Execute(std::string(), p.x(), p.y());
}

// The choice counts as handled even when the name is empty and nothing is expanded.
void TqxAutoComplete::SnippetChosen(const std::string& name, const std::string& keyChar, bool& handled,
                                    bool& refill, Qt::KeyboardModifiers shift) {
    handled = true;
    // Taken before the list closes, so the expansion does not depend on what closing does to the
    // popup's editor.
    TSourceEditor* editor = FChoicePopup->Editor();
    FChoicePopup->CloseList();
    if (!name.empty()) ExecuteCompletion(name, editor);
}

}  // namespace orvik
