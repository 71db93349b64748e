// The search target over a source editor.
#include "documents/gui/search/editor_search.h"

#include <Qsci/qsciscintilla.h>

#include "editor/gui/source_editor/source_editor.h"

namespace orvik {

namespace {

class TEditorSearchTarget : public ISearchTarget {
public:
    explicit TEditorSearchTarget(TSourceEditor& e) : FEditor(e) {}

    std::string_view Text() override {
        const char* p = reinterpret_cast<const char*>(FEditor.SendScintilla(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
        const long n = FEditor.SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
        return std::string_view(p ? p : "", p ? size_t(n) : 0);
    }
    void GetSelection(size_t& start, size_t& end) override {
        start = size_t(FEditor.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART));
        end = size_t(FEditor.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND));
    }
    bool ReadOnly() override { return FEditor.isReadOnly(); }
    std::string WordDelimiters() override { return FEditor.WordDelimiters(); }
    void Select(size_t start, size_t end, bool caretAtStart) override {
        const long line = FEditor.SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, (unsigned long)start);
        FEditor.SendScintilla(QsciScintillaBase::SCI_ENSUREVISIBLEENFORCEPOLICY, (unsigned long)line);
        if (caretAtStart)
            FEditor.SendScintilla(QsciScintillaBase::SCI_SETSEL, (unsigned long)end, (long)start);
        else
            FEditor.SendScintilla(QsciScintillaBase::SCI_SETSEL, (unsigned long)start, (long)end);
        FEditor.SendScintilla(QsciScintillaBase::SCI_SCROLLRANGE, (unsigned long)(caretAtStart ? end : start),
                              (long)(caretAtStart ? start : end));
    }
    void BeginEdit() override { FEditor.SendScintilla(QsciScintillaBase::SCI_BEGINUNDOACTION); }
    void EndEdit() override { FEditor.SendScintilla(QsciScintillaBase::SCI_ENDUNDOACTION); }
    void Replace(size_t start, size_t end, std::string_view text) override {
        FEditor.SendScintilla(QsciScintillaBase::SCI_SETTARGETRANGE, (unsigned long)start, (long)end);
        FEditor.SendScintilla(QsciScintillaBase::SCI_REPLACETARGET, (unsigned long)text.size(), text.data());
    }
    int ConfirmReplace(std::string_view search, std::string_view replace, size_t pos) override {
        if (!FEditor.OnReplaceText) return raReplace;
        const long line = FEditor.SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, (unsigned long)pos);
        const long lineStart = FEditor.SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, (unsigned long)line);
        return FEditor.OnReplaceText(std::string(search), std::string(replace), int(line) + 1,
                                     int(long(pos) - lineStart) + 1);
    }

private:
    TSourceEditor& FEditor;
};

}  // namespace

int SearchReplace(TSourceEditor& editor, std::string_view search, std::string_view replace, TSynSearchOptions options,
                  TSearchReplaceResult* details) {
    TEditorSearchTarget target(editor);
    const TSearchReplaceResult r = SearchReplaceText(target, search, replace, options);
    if (details) *details = r;
    return r.Found;
}

size_t FindAll(TSourceEditor& editor, std::string_view search, TSynSearchOptions options, size_t start, size_t end,
               const std::function<bool(const TSearchMatch&)>& callback) {
    TEditorSearchTarget target(editor);
    TTextSearch engine(search, options, editor.WordDelimiters());
    engine.SetText(target.Text());
    return engine.FindAll(start, end, callback);
}

}  // namespace orvik
