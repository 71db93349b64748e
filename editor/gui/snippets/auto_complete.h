// The snippet expander of the editors: a snippet store that replaces the prefix typed left of the
// caret by the snippet's body, indented to the prefix's column, with the caret where the body's
// mark says, or with edit cells to fill in (the editor's template editing). A prefix that selects
// no snippet opens a choice list of all snippets in a completion popup of the store's own.
#pragma once

#include <functional>
#include <memory>
#include <vector>
#include <string>

#include <QPointer>
#include <Qt>

#include "editor/snippets/snippet_store.h"

namespace orvik {

class TqxCodeCompletion;
class TSourceEditor;

class TqxAutoComplete : public TSnippetStore {
public:
    // Index: the entry chosen by the handler (-1: none).
    using TTokenNotFoundEvent = std::function<void(TqxAutoComplete& sender, const std::string& token,
                                                   TSourceEditor* editor, int& index)>;
    // The owner inserts entry Index itself.
    using TExecuteCompletionEvent = std::function<void(TqxAutoComplete& sender, int index)>;
    using TPrepareBodyEvent = std::function<void(TqxAutoComplete& sender, std::string& body)>;
    using TNotifyEvent = std::function<void(TqxAutoComplete& sender)>;

    TqxAutoComplete();
    ~TqxAutoComplete() override;

    TTokenNotFoundEvent OnTokenNotFound;  // the choice list (TokenNotFound) unless replaced
    TExecuteCompletionEvent OnExecuteCompletion;
    TPrepareBodyEvent OnPrepareBody;
    TNotifyEvent OnExecute;  // the owner loads the snippet file of the editor here

    TqxCodeCompletion& ChoicePopup() const { return *FChoicePopup; }
    // The editors the store serves.
    void AddEditor(TSourceEditor* editor);
    void RemoveEditor(TSourceEditor* editor);
    const std::vector<TSourceEditor*>& Editors() const { return FEditors; }
    TSourceEditor* Editor() const;

    // Makes Editor the store's editor, fires OnExecute and expands the token left of the caret.
    void Execute(TSourceEditor* editor);
    void ExecuteCompletion(const std::string& token, TSourceEditor* editor);
    // The token left of the caret.
    std::string GetPreviousToken(TSourceEditor& editor) const;

    // Opens the choice list of all snippets under the caret.
    void TokenNotFound(const std::string& token, TSourceEditor* editor, int& index);
    // A snippet chosen from the list is expanded.
    void SnippetChosen(const std::string& name, const std::string& keyChar, bool& handled, bool& refill,
                       Qt::KeyboardModifiers shift);

private:
    void InsertEntry(int index, TSourceEditor& editor);

    QPointer<TSourceEditor> FEditor;
    std::unique_ptr<TqxCodeCompletion> FChoicePopup;
    std::vector<TSourceEditor*> FEditors;
};

}  // namespace orvik
