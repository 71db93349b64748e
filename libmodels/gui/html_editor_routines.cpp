// The HTML and CSS routines that take an editor.
#include "libmodels/gui/html_editor_routines.h"

#include <QFontDatabase>

#include "editor/gui/source_editor/source_editor.h"
#include "libmodels/markup/dm_html.h"
#include "libmodels/markup/html_text_routines.h"

namespace orvik {

namespace {

// Runs the text-based CSS lookups on an editor's whole text, taking the selection start where a
// lookup gets a position at or below 0, and supplies Qt's font families to the HTML data hook.
size_t StartPos(int pos, TSourceEditor& editor) {
    if (pos <= 0) pos = int(editor.SendScintilla(QsciScintilla::SCI_GETSELECTIONSTART));
    return size_t(pos);
}

}  // namespace

bool GetCssSelectorAtPos(int& pos, std::string& selector, TSourceEditor& editor) {
    const std::string text = editor.GetText();
    size_t p = StartPos(pos, editor);
    // On failure the caller's pos keeps its value; a hit writes back whatever position the text
    // routine left in p.
    if (!GetCssSelectorAtPos(text, p, selector)) return false;
    pos = int(p);
    return true;
}

bool GetCssRuleBodyAtPos(int& pos, std::string& body, TSourceEditor& editor) {
    const std::string text = editor.GetText();
    size_t p = StartPos(pos, editor);
    if (!GetCssRuleBodyAtPos(text, p, body)) return false;
    pos = int(p);
    return true;
}

bool FindCssBlockEnd(int start, int& endPos, TSourceEditor& editor) {
    size_t end = 0;
    // A negative start becomes 0 before the unsigned conversion, which would otherwise turn it
    // into a huge offset.
    const bool ok = FindCssBlockEnd(editor.GetText(), size_t(start < 0 ? 0 : start), end);
    endPos = int(end);
    return ok;
}

void InstallHtmlDataGuiHooks() {
    SetScreenFontNamesHook([] {
        std::vector<std::string> names;
        for (const QString& family : QFontDatabase::families()) names.push_back(family.toStdString());
        return names;
    });
}

}  // namespace orvik
