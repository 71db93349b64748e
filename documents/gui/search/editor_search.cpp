// The search target over a source editor.
#include "documents/gui/search/editor_search.h"

#include <Qsci/qsciscintilla.h>

#include "editor/gui/source_editor/source_editor.h"

namespace orvik {

namespace {

// Adapts a source editor to the search engine, which then reads Scintilla's own buffer and edits
// it in place. SearchReplace builds a target and hands it to SearchReplaceText; FindAll takes just
// the text from one and runs the engine itself. Replace calls belong between BeginEdit and
// EndEdit, which form one undo step and, for Replace All, switch Scintilla's notices off and on.
// While they are off, Replace sends the notices itself and needs LineBreaksIn for the lines added:
// a CR LF pair counts once, so "a\r\nb\rc\n" gives 3.
int LineBreaksIn(std::string_view text) {
    int n = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) ++n;
    return n;
}

class TEditorSearchTarget : public ISearchTarget {
public:
    // Many: the edits of a Replace All. Scintilla's own change notices would cost a count of the
    // characters before each change (for accessibility), so they are held back and the editor's
    // listeners get the same notices from here.
    TEditorSearchTarget(TSourceEditor& e, bool many) : FEditor(e), FMany(many) {}

    // A view straight into the document, not a copy. Any change to the document makes it stale, so
    // it has to be fetched again after a Replace. A null pointer becomes an empty view.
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
        // Unfolds the line first; a match inside a folded block would otherwise be selected but
        // stay hidden.
        FEditor.SendScintilla(QsciScintillaBase::SCI_ENSUREVISIBLEENFORCEPOLICY, (unsigned long)line);
        // SCI_SETSEL takes the anchor, then the caret, so swapping the two ends puts the caret at
        // the start of the match.
        if (caretAtStart)
            FEditor.SendScintilla(QsciScintillaBase::SCI_SETSEL, (unsigned long)end, (long)start);
        else
            FEditor.SendScintilla(QsciScintillaBase::SCI_SETSEL, (unsigned long)start, (long)end);
        // The second position is the one Scintilla favours when the range does not fit the view,
        // so the caret's end is passed there.
        FEditor.SendScintilla(QsciScintillaBase::SCI_SCROLLRANGE, (unsigned long)(caretAtStart ? end : start),
                              (long)(caretAtStart ? start : end));
    }
    void BeginEdit() override {
        FEditor.SendScintilla(QsciScintillaBase::SCI_BEGINUNDOACTION);
        if (FMany) {
            // The mask is saved before it is cleared: EndEdit restores it, and Replace reads it to
            // learn which notices the listeners would have had.
            FSavedMask = FEditor.SendScintilla(QsciScintillaBase::SCI_GETMODEVENTMASK);
            FEditor.SendScintilla(QsciScintillaBase::SCI_SETMODEVENTMASK, 0UL);
            FMasked = true;
        }
    }
    void EndEdit() override {
        // Tests FMasked and not FMany, so a mask is put back only if BeginEdit really saved one.
        if (FMasked) {
            FEditor.SendScintilla(QsciScintillaBase::SCI_SETMODEVENTMASK, (unsigned long)FSavedMask);
            FMasked = false;
        }
        FEditor.SendScintilla(QsciScintillaBase::SCI_ENDUNDOACTION);
    }
    void Replace(size_t start, size_t end, std::string_view text) override {
        using S = QsciScintillaBase;
        // With the mask untouched Scintilla sends its own notices, and sending them here too would
        // report each change twice.
        if (!FMasked) {
            FEditor.SendScintilla(S::SCI_SETTARGETRANGE, (unsigned long)start, (long)end);
            FEditor.SendScintilla(S::SCI_REPLACETARGET, (unsigned long)text.size(), text.data());
            return;
        }
        const int line = int(FEditor.SendScintilla(S::SCI_LINEFROMPOSITION, (unsigned long)start));
        const int deletedLines = int(FEditor.SendScintilla(S::SCI_LINEFROMPOSITION, (unsigned long)end)) - line;
        FEditor.SendScintilla(S::SCI_SETTARGETRANGE, (unsigned long)start, (long)end);
        FEditor.SendScintilla(S::SCI_REPLACETARGET, (unsigned long)text.size(), text.data());
        const int user = S::SC_PERFORMED_USER;
        // One replacement is reported as a deletion followed by an insertion at the same start. An
        // empty side is left out, as is a kind the saved mask did not ask for.
        if (end > start && (FSavedMask & S::SC_MOD_DELETETEXT))
            emit FEditor.SCN_MODIFIED(int(start), S::SC_MOD_DELETETEXT | user, nullptr, int(end - start), -deletedLines,
                                      line, 0, 0, 0, 0);
        if (!text.empty() && (FSavedMask & S::SC_MOD_INSERTTEXT))
            emit FEditor.SCN_MODIFIED(int(start), S::SC_MOD_INSERTTEXT | user, text.data(), int(text.size()),
                                      LineBreaksIn(text), line, 0, 0, 0, 0);
    }
    bool MayJoin(size_t start, size_t end) override {
        using S = QsciScintillaBase;
        const long first = FEditor.SendScintilla(S::SCI_LINEFROMPOSITION, (unsigned long)start);
        const long last = FEditor.SendScintilla(S::SCI_LINEFROMPOSITION, (unsigned long)end);
        if (last == first) return true;
        const long marked = FEditor.SendScintilla(S::SCI_MARKERNEXT, (unsigned long)(first + 1), long(0xFFFFFFFF));
        return marked < 0 || marked > last;
    }
    int ConfirmReplace(std::string_view search, std::string_view replace, size_t pos) override {
        // Without a handler there is nobody to ask, and the match is replaced.
        if (!FEditor.OnReplaceText) return raReplace;
        const long line = FEditor.SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, (unsigned long)pos);
        const long lineStart = FEditor.SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, (unsigned long)line);
        return FEditor.OnReplaceText(std::string(search), std::string(replace), int(line) + 1,
                                     int(long(pos) - lineStart) + 1);
    }

private:
    TSourceEditor& FEditor;
    bool FMany;
    bool FMasked = false;
    // Meaningful only while FMasked is set.
    long FSavedMask = 0;
};

}  // namespace

int SearchReplace(TSourceEditor& editor, std::string_view search, std::string_view replace, TSynSearchOptions options,
                  TSearchReplaceResult* details) {
    // Only a Replace All holds the notices back; single replacements leave them to Scintilla.
    TEditorSearchTarget target(editor, (options & ssoReplaceAll) != 0);
    const TSearchReplaceResult r = SearchReplaceText(target, search, replace, options);
    if (details) *details = r;
    return r.Found;
}

size_t FindAll(TSourceEditor& editor, std::string_view search, TSynSearchOptions options, size_t start, size_t end,
               const std::function<bool(const TSearchMatch&)>& callback) {
    TEditorSearchTarget target(editor, false);
    TTextSearch engine(search, options, editor.WordDelimiters());
    // The text is taken once, before matching starts, so a callback that edited the document would
    // put the remaining offsets out of step.
    engine.SetText(target.Text());
    return engine.FindAll(start, end, callback);
}

}  // namespace orvik
