// HTML tags, wrapping the selection, indenting inserted lines and replacing text.
#include <algorithm>

#include "editor/gui/source_editor/source_editor.h"
#include "editor/gui/text/editor_edit_scope.h"
#include "editor/gui/text/editor_text_routines.h"

namespace orvik {

using namespace text_detail;
using S = QsciScintillaBase;

namespace {

std::string SelectedText(TSourceEditor& ed) {
    return ed.GetTextRange(int(ed.Sci(S::SCI_GETSELECTIONSTART)), int(ed.Sci(S::SCI_GETSELECTIONEND)));
}

bool IsBlankLine(const std::string& line) {
    return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; });
}

void ReplaceSelectionWith(TSourceEditor& ed, const std::string& text) {
    ReplaceRange(ed, int(ed.Sci(S::SCI_GETSELECTIONSTART)), int(ed.Sci(S::SCI_GETSELECTIONEND)), text);
}

}  // namespace

void WrapSelection(TSourceEditor& ed, const std::string& before, const std::string& after, bool keepInner) {
    // Line breaks are converted before anything is measured, because the sizes of both texts are
    // used as byte distances below.
    const std::string b = ed.ToDocumentBreaks(before);
    const std::string a = ed.ToDocumentBreaks(after);
    const std::string inner = SelectedText(ed);
    // Read before the replacement, which may move the selection.
    const int start = int(ed.Sci(S::SCI_GETSELECTIONSTART));
    TUndoBlock undo(ed);
    ReplaceSelectionWith(ed, b + inner + a);
    if (keepInner) {
        // The old text stays selected between the two texts (or the caret sits between them).
        SetSelection(ed, start + int(b.size()), start + int(b.size() + inner.size()));
    } else {
        // Without keepInner the caret goes behind both texts when nothing was selected, else to
        // the start of the wrapped text. Texts of 3 and 4 bytes put in at 10 leave it at 17.
        const int at = inner.empty() ? start + int(b.size() + a.size()) : start;
        SetSelection(ed, at, at);
    }
}

void InsertHtmlTag(TSourceEditor& ed, const std::string& name, const std::string& attributes, bool selfClosing,
                   bool withClosingTag) {
    if (name.empty()) return;
    std::string tag = "<" + name;
    if (!attributes.empty()) tag += " " + attributes;
    // A closing tag wins over self-closing, so " /" is added only when no closing tag is wanted:
    // "br" gives "<br />".
    if (selfClosing && !withClosingTag) tag += " /";
    tag += ">";
    if (withClosingTag) {
        // The selection becomes the content of the element and stays selected; with none, the
        // caret waits between the two tags.
        WrapSelection(ed, tag, "</" + name + ">", true);
        return;
    }
    const std::string t = ed.ToDocumentBreaks(tag);
    const int start = int(ed.Sci(S::SCI_GETSELECTIONSTART));
    TUndoBlock undo(ed);
    ReplaceSelectionWith(ed, t);
    SetSelection(ed, start + int(t.size()), start + int(t.size()));
}

std::string IndentFollowingLines(TSourceEditor& ed, const std::string& text) {
    // The caret may sit at either end of a selection, but the text will go in at its start, so the
    // start sets the indent.
    const int pos = HasSelection(ed) ? int(ed.Sci(S::SCI_GETSELECTIONSTART)) : ed.CaretPos();
    const int column = PosToPoint(ed, pos).X;
    // The indent is made of spaces only, one for each byte before the column: column 5 gives four.
    const std::string indent(size_t(std::max(column - 1, 0)), ' ');
    const std::string lb = ed.LineBreak();
    std::string result;
    size_t i = 0;
    bool first = true;
    while (true) {
        size_t e = text.find_first_of("\r\n", i);
        const std::string line = text.substr(i, e == std::string::npos ? std::string::npos : e - i);
        if (!first) result += lb + indent;
        result += line;
        first = false;
        if (e == std::string::npos) break;
        // "\r\n" is stepped over as one break, and a lone "\r" or "\n" also counts as one. A text
        // ending in a break therefore yields one last line that holds only the indent.
        i = e + ((text[e] == '\r' && e + 1 < text.size() && text[e + 1] == '\n') ? 2 : 1);
    }
    return result;
}

namespace {

void ReplaceAndDropBlankLine(TSourceEditor& ed, const std::string& text) {
    ReplaceSelectionWith(ed, text);
    // After the replacement the target spans the new text, so its end is where the caret belongs.
    const int end = int(ed.Sci(S::SCI_GETTARGETEND));
    ed.Sci(S::SCI_SETSEL, end, end);
    // When the caret's line is left blank, it is deleted under the same undo block or lock as the
    // replacement.
    if (IsBlankLine(ed.GetLineText(ed.CaretLine()))) ed.CommandProcessor(ecDeleteLine);
}

}  // namespace

void ReplaceEditorSelection(TSourceEditor& ed, const std::string& text, bool asUndoBlock) {
    const std::string t = ed.ToDocumentBreaks(text);
    if (asUndoBlock) {
        TUndoBlock undo(ed);
        ReplaceAndDropBlankLine(ed, t);
    } else {
        TUnrecordedChange lock(ed);
        ReplaceAndDropBlankLine(ed, t);
    }
}

void ReplaceAllEditorText(TSourceEditor& ed, const std::string& text, bool asUndoBlock) {
    // Kept as a point, not a byte position, since positions in the old text mean nothing in the
    // new one.
    const TPoint caret = CaretXY(ed);
    const std::string t = ed.ToDocumentBreaks(text);
    if (asUndoBlock) {
        TUndoBlock undo(ed);
        ReplaceRange(ed, 0, int(ed.Sci(S::SCI_GETLENGTH)), t);
    } else {
        TUnrecordedChange lock(ed);
        ReplaceRange(ed, 0, int(ed.Sci(S::SCI_GETLENGTH)), t);
    }
    // The point is limited to the new text: a line that no longer exists puts the caret at the end
    // of the text.
    SetCaretXY(ed, caret);
}

void DeleteEditorLines(TSourceEditor& ed, int line, int count) {
    const int lines = ed.LineCount();
    if (line < 1 || line > lines || count < 1) return;
    // A count reaching past the text is cut off at the last line.
    const int last = std::min(line + count - 1, lines);
    int start = LineStart(ed, line);
    int end = last < lines ? LineStart(ed, last + 1) : int(ed.Sci(S::SCI_GETLENGTH));
    // The last line goes with the break before it.
    if (last == lines && line > 1) start = LineEnd(ed, line - 1);
    ReplaceRange(ed, start, end, "");
}

}  // namespace orvik
