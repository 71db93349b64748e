// Inserting chosen HTML and CSS completion entries.
#include "libmodels/gui/html_completion_insert.h"

#include <cstring>

#include "codemodel/valueeditors/value_editors.h"
#include "editor/gui/source_editor/source_editor.h"
#include "editor/gui/text/editor_edit_scope.h"
#include "editor/gui/text/editor_text_routines.h"
#include "foundation/lists/string_lists.h"
#include "foundation/text/strings.h"
#include "libmodels/markup/dm_html.h"
#include "parsers/markup/css_scanner.h"
#include "parsers/markup/html_scanner.h"
#include "parsers/markup/tag_search.h"
#include "platform/dbf/dbf_table.h"

namespace orvik {

using namespace text_detail;
using S = QsciScintillaBase;

namespace {

// Writes a chosen completion entry into the editor in place of the text around the caret.
// InsertHtmlCompletion parses the tag at the caret and branches on the token found: a bare "<", a
// tag name, an attribute name or an attribute value. InsertCssCompletion first resolves entries
// that begin with "<", then picks the range and the closing punctuation from the CSS context. Both
// look up tags and properties in the shared dmHtml tables, whose current record carries over from
// one call to the next. Offsets refer to the text read before an edit, so the order of the
// replacements matters. The hook kept here is called after some of the HTML insertions.
std::function<void(TSourceEditor&)> GReattach;

void Reattach(TSourceEditor& ed) {
    if (GReattach) GReattach(ed);
}

int64_t Int(TDbfTable& t, const char* field) {
    int64_t v = 0;
    t.GetInteger(field, v);
    return v;
}

bool Bool(TDbfTable& t, const char* field) { return Int(t, field) != 0; }

std::string Str(TDbfTable& t, const char* field) {
    std::string v;
    t.GetString(field, v);
    return v;
}

// Moves the caret back by Count characters.
void CaretBack(TSourceEditor& ed, int count) {
    // Scintilla positions are byte offsets; stepping with SCI_POSITIONBEFORE keeps the caret from
    // landing inside a multi-byte character.
    int pos = ed.CaretPos();
    for (int i = 0; i < count; ++i) pos = int(ed.Sci(S::SCI_POSITIONBEFORE, pos));
    ed.SetCaretPos(pos);
}

// The required attributes of the current tag record: name="" separated by blanks.
std::string RequiredAttributes(TdmHtml& dm) {
    std::string attrs;
    // Filters by the current tag record, so LocateTag must have succeeded just before. The result
    // has no leading blank; callers add one where they need it.
    dm.FilterParamsOfTag();
    for (bool ok = dm.FirstParam(); ok; ok = dm.NextParam()) {
        if (!Bool(dm.cdsParams(), "Required")) continue;
        if (!attrs.empty()) attrs += ' ';
        attrs += Str(dm.cdsParams(), "Name") + "=\"\"";
    }
    return attrs;
}

// Bytes from 0x80 up count as word bytes, so a UTF-8 name is taken whole and not cut inside a
// character.
bool IsWordByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == ':' || static_cast<unsigned char>(c) >= 0x80;
}

// Comments the selection, or the caret line from its first non-blank character, or takes the
// comment markers off when that text is one comment. The "<" typed to open the list belongs to
// the comment.
void ToggleMarkupComment(TSourceEditor& ed) {
    if (!HasSelection(ed)) {
        int caret = ed.CaretPos();
        if (caret > 0 && ed.GetTextRange(caret - 1, caret) == "<") {
            ReplaceRange(ed, caret - 1, caret, "");
            caret -= 1;
        }
        // Scintilla counts lines from 0, the line helpers used here from 1. The line is looked up
        // after the "<" is removed, with the corrected caret.
        const int y = int(ed.Sci(S::SCI_LINEFROMPOSITION, caret)) + 1;
        const std::string line = LineText(ed, y);
        const size_t first = line.find_first_not_of(" \t");
        if (first != std::string::npos) SetSelection(ed, LineStart(ed, y) + int(first), LineEnd(ed, y));
        else SetSelection(ed, caret, caret);
    }
    const int start = int(ed.Sci(S::SCI_GETSELECTIONSTART)), end = int(ed.Sci(S::SCI_GETSELECTIONEND));
    const std::string inner = ed.GetTextRange(start, end);
    const size_t first = inner.find_first_not_of(" \t\r\n"), last = inner.find_last_not_of(" \t\r\n");
    // Seven bytes is the least that holds both markers without overlap: "<!-->" begins with "<!--"
    // and ends with "-->", yet the two share their dashes.
    if (first != std::string::npos && last - first + 1 >= 7 && inner.compare(first, 4, "<!--") == 0 &&
        inner.compare(last - 2, 3, "-->") == 0) {
        // Blanks outside the markers are kept. For " <!--a--> " first is 1 and last is 8, so the
        // middle part is one byte from offset 5 and the result is " a ".
        const std::string bare = inner.substr(0, first) + inner.substr(first + 4, last - 2 - (first + 4)) +
                                 inner.substr(last + 1);
        ReplaceRange(ed, start, end, bare);
        SetSelection(ed, start, start + int(bare.size()));
        return;
    }
    CommentSelection(ed, true);
}

}  // namespace

// An empty function switches the hook off; Reattach then does nothing.
void SetReattachCompletionHook(std::function<void(TSourceEditor&)> hook) { GReattach = std::move(hook); }

void InsertHtmlCompletion(TSourceEditor& ed, const std::string& chosen, bool plain) {
    TdmHtml& dm = dmHtml();
    TUndoBlock undo(ed);
    if (chosen == "!--") {
        ToggleMarkupComment(ed);
        return;
    }
    const std::string text = ed.GetText();
    const int selStart = int(ed.Sci(S::SCI_GETSELECTIONSTART));
    const size_t caret = size_t(selStart);
    // Right after "<" (the text up to the caret names no tag yet), else whole words: the readers
    // run on past the caret to the end of the word.
    THtmlParser scanner;
    // Parsing only up to the caret shows whether a name has been typed yet. With the caret between
    // "<" and "div" the cut text has no tag name, although the whole text does, and the entry is
    // then inserted as a new tag.
    scanner.ParseTagAt(std::string_view(text).substr(0, caret), caret);
    uint8_t token = scanner.TokenKind;
    if (token == tkTagName && scanner.TagName.empty())
        token = tkNothing;
    else
        token = (scanner.ParseTagAt(text, caret), scanner.TokenKind);
    // These offsets come from whichever of the two parses ran last, and they index the text as it
    // was before any edit.
    const int tokenStart = int(scanner.TokenStart);
    int tokenEnd = int(scanner.TokenEnd);
    const std::string oldTag = scanner.TagName;
    const bool xml = dm.XmlStyle();

    if (token == tkNothing) {
        if (caret == 0 || text[caret - 1] != '<') return;
        // Without a selection, the rest of the word behind the caret is removed so that it does
        // not run on from the new tag. A selection is left alone, since the new tag is to wrap it.
        if (!HasSelection(ed)) {
            size_t end = caret;
            while (end < text.size() && IsWordByte(text[end])) ++end;
            if (end > caret) ReplaceRange(ed, int(caret), int(end), "");
        }
        if (plain) {
            ReplaceEditorSelection(ed, chosen, false);
            return;
        }
        const bool known = dm.LocateTag(chosen);
        const bool closed = known && Int(dm.cdsTags(), "Closed") > 0;
        std::string name;
        dm.ApplyTagCase(chosen, name);
        const std::string attrs = known ? RequiredAttributes(dm) : std::string();
        // Read before the edits below, which can change the selection. When text was wrapped, the
        // caret stays where InsertHtmlTag leaves it.
        const bool wrapping = HasSelection(ed);
        // The typed "<" is part of the tag that goes in.
        ReplaceRange(ed, int(caret) - 1, int(caret), "");
        // An unknown tag becomes self-closing in XML style and gets an end tag otherwise. A known
        // tag without an end tag gives "<br />" in XML style and "<br>" in HTML.
        const bool selfClosing = xml && !closed;
        const bool withClosing = known ? closed : !xml;
        InsertHtmlTag(ed, name, attrs, selfClosing, withClosing);
        if (wrapping) return;
        const int open = int(caret) - 1;
        // Rebuilt only to measure the opening tag, so it must match what InsertHtmlTag writes. For
        // <img src=""> it is 12 bytes long, and one step back puts the caret right before the ">".
        const std::string tagText = "<" + name + (attrs.empty() ? "" : " " + attrs) + (selfClosing ? " />" : ">");
        // After the opening tag; with required attributes back before its ">" (" />").
        ed.SetCaretPos(open + int(tagText.size()));
        if (!attrs.empty()) {
            CaretBack(ed, selfClosing ? 3 : 1);
            Reattach(ed);
        } else if (selfClosing) {
            // Steps back over " />", so the caret stands right behind the name.
            CaretBack(ed, 3);
        }
        return;
    }

    if (token == tkTagName) {
        // The ">" that ends the tag, unless a "<" comes first.
        size_t gt = std::string::npos;
        for (size_t i = size_t(tokenEnd); i < text.size(); ++i) {
            if (text[i] == '<') break;
            if (text[i] == '>') {
                gt = i;
                break;
            }
        }
        const bool known = dm.LocateTag(chosen);
        // Unlike in the branch for a bare "<", an unknown tag counts as closed here: it ends in
        // ">" even in XML style, and its end tag is renamed or added below.
        const bool closed = !known || Int(dm.cdsTags(), "Closed") > 0;
        std::string name = chosen;
        if (known) dm.ApplyTagCase(chosen, name);
        std::string attrs = known ? RequiredAttributes(dm) : std::string();
        if (!attrs.empty()) attrs.insert(attrs.begin(), ' ');
        const std::string edited = dm.EditedTagName;
        if (gt != std::string::npos) {
            if (chosen == oldTag && edited == oldTag) return;
            // If only the letter case differs, or in plain mode, the attributes stay. Otherwise
            // everything up to the ">" is replaced, as the old attributes belonged to another tag:
            // <a href="x"> changed to p becomes <p>.
            if (plain || SameText(edited, chosen)) {
                ReplaceRange(ed, tokenStart, tokenEnd, name);
            } else {
                ReplaceRange(ed, tokenStart, int(gt), name + attrs);
            }
        } else {
            // No ">" of its own was found, so the tag is finished here as well.
            ReplaceRange(ed, tokenStart, tokenEnd, name + attrs + (xml && !closed ? " />" : ">"));
        }
        // The closing tag of the element renamed, or a new one right after the start tag.
        if (!edited.empty() && edited != chosen) {
            // The replacement above may have changed the length, so the text is read again.
            // tokenStart still holds because that edit began there.
            const std::string now = ed.GetText();
            size_t s = 0, e = 0;
            if (FindClosingTag(s, e, edited, now, size_t(tokenStart))) {
                // s and e enclose the whole closing tag: for a "</div>" from 20 to 26, the bare
                // name lies from 22 to 25. An element that takes no end tag loses all of it.
                if (closed)
                    ReplaceRange(ed, int(s) + 2, int(e) - 1, name);
                else
                    ReplaceRange(ed, int(s), int(e), "");
            } else if (closed) {
                // A new end tag goes right behind the start tag, unless that one ends in "/>".
                const size_t end = now.find('>', size_t(tokenStart));
                if (end != std::string::npos && (end == 0 || now[end - 1] != '/'))
                    ReplaceRange(ed, int(end) + 1, int(end) + 1, "</" + name + ">");
            }
        }
        ed.SetCaretPos(tokenStart + int(name.size()));
        if (!attrs.empty()) {
            ed.SetCaretPos(tokenStart + int((name + attrs).size()) - 1);
            Reattach(ed);
        }
        return;
    }

    if (token == tkAttrNoValue) {
        std::string upper;
        for (char c : oldTag) upper += char(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        // Here the entry stands for everything after the name, so the declaration is rebuilt as a
        // whole, with the name in the case it was typed.
        if (upper == "!DOCTYPE") {
            THtmlParser whole;
            whole.ParseTagAt(text, caret);
            const int end = whole.TagEnd > whole.TagStart ? int(whole.TagEnd) : int(text.size());
            const std::string tag = "<" + oldTag + " " + chosen + ">";
            ReplaceRange(ed, int(whole.TagStart), end, tag);
            ed.SetCaretPos(int(whole.TagStart) + int(tag.size()));
            return;
        }
        if (plain) {
            ReplaceRange(ed, tokenStart, tokenEnd, chosen);
            return;
        }
        // known first tells whether the tag was found, then whether the attribute was. An
        // attribute not in the tables is treated as taking a value and gets ="" added.
        bool known = dm.LocateTag(oldTag);
        bool noValue = false;
        if (known) {
            dm.FilterParamsOfTag();
            known = dm.LocateParam(chosen);
            noValue = known && Int(dm.cdsParams(), "ValueID") == 0;
        }
        const std::string insert = noValue ? chosen : chosen + "=\"\"";
        // A token ending in "=" has its value right behind it. Reading that value moves tokenEnd
        // past it; otherwise the old value would be left behind the new empty quotes.
        if (tokenEnd > 0 && size_t(tokenEnd) <= text.size() && text[size_t(tokenEnd) - 1] == '=') {
            size_t p = size_t(tokenEnd);
            std::string value;
            scanner.ReadAttrValueAt(p, text, value, text.size());
            tokenEnd = int(scanner.TokenEnd);
        }
        if (noValue) {
            // Only the range of the name is rewritten, and not even that when it already reads as
            // chosen.
            if (scanner.AttrName != chosen)
                ReplaceRange(ed, int(scanner.AttrNameStart), int(scanner.AttrNameEnd), chosen);
            ed.SetCaretPos(int(scanner.AttrNameStart) + int(chosen.size()));
            Reattach(ed);
            return;
        }
        ReplaceRange(ed, tokenStart, tokenEnd, insert);
        // One byte back from the end is between the quotes: alt="" is 6 bytes long, so the caret
        // goes to offset 5 within it.
        ed.SetCaretPos(tokenStart + int(insert.size()) - 1);
        Reattach(ed);
        return;
    }

    if (token == tkAttrValue) {
        // Stays 0 when the tag or the attribute is not found, and the whole value is then
        // replaced.
        int valueId = 0;
        if (dm.LocateTag(oldTag)) {
            dm.FilterParamsOfTag();
            if (dm.LocateParam(scanner.AttrName)) valueId = int(Int(dm.cdsParams(), "ValueID"));
        }
        // For these kinds only the word at the caret is exchanged: with the caret in "two",
        // choosing "six" turns "one two" into "one six".
        if (valueId == 10 || valueId == 11 || valueId == 14 || valueId == 29 || valueId == 54) {
            size_t s = caret, e = caret;
            while (s > 0 && text[s - 1] != '=' && text[s - 1] != '"' && text[s - 1] != ' ') --s;
            while (e < text.size() && text[e] != '"' && text[e] != ' ' && text[e] != '>') ++e;
            // Quotes are added only when the value token is empty; a word placed in an existing
            // value goes in bare.
            const std::string insert = !plain && tokenStart == tokenEnd ? "\"" + chosen + "\"" : chosen;
            ReplaceRange(ed, int(s), int(e), insert);
            ed.SetCaretPos(int(s + insert.size()));
            return;
        }
        const std::string insert = plain ? chosen : "\"" + chosen + "\"";
        ReplaceRange(ed, tokenStart, tokenEnd, insert);
        ed.SetCaretPos(tokenStart + int(insert.size()));
    }
}

namespace {

// The word around Pos delimited by any of Delims (line breaks always delimit).
void WordAround(const std::string& text, size_t pos, const char* delims, size_t& start, size_t& end) {
    // strchr also matches the terminating zero of delims, so a zero byte in the text ends a word
    // too.
    auto isDelim = [delims](char c) { return c == '\r' || c == '\n' || std::strchr(delims, c) != nullptr; };
    // Clamping keeps the scans inside the text. If the position touches no word, start and end
    // come out equal.
    start = end = std::min(pos, text.size());
    while (start > 0 && !isDelim(text[start - 1])) --start;
    while (end < text.size() && !isDelim(text[end])) ++end;
}

// The nearest non-blank byte after Pos (on the line only with SameLine), or 0.
char NextNonBlank(const std::string& text, size_t pos, bool sameLine) {
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (c == '\r' || c == '\n') {
            // With sameLine, 0 stands for the end of the line as well as the end of the text.
            if (sameLine) return 0;
            continue;
        }
        if (c != ' ' && c != '\t') return c;
    }
    return 0;
}

char PrevNonBlank(const std::string& text, size_t pos) {
    while (pos > 0) {
        // The cast keeps UTF-8 bytes above the blank; as signed chars they would be negative and
        // be skipped. Line breaks are passed over like blanks.
        const char c = text[--pos];
        if (static_cast<unsigned char>(c) > ' ') return c;
    }
    return 0;
}

}  // namespace

int FillCssCompletion(std::string& value, std::string& extra, std::string& styleRef, TStringListUTF8& list,
                      TSourceEditor& ed) {
    const std::string text = ed.GetText();
    // Takes the selection start as the caret, as InsertCssCompletion does, so the list and the
    // insertion refer to the same place.
    const size_t caret = size_t(ed.Sci(S::SCI_GETSELECTIONSTART));
    return dmHtml().FillCssCompletionText(text, caret, value, extra, styleRef, list);
}

// Returns false only when a value type yields a kind below 1; the list has then been cleared and
// passed on to be filled for that type. True does not mean that text went in: an empty entry, an
// abandoned value editor or a caret without CSS context also give it.
bool InsertCssCompletion(std::string& chosen, TSourceEditor& ed, bool plain, TStringListUTF8& list) {
    TdmHtml& dm = dmHtml();
    if (chosen.empty()) return true;
    if (chosen[0] == '<') {
        // A value type: its own list, or its value editor.
        std::string type = chosen.substr(1);
        bool slash = false;
        // The slash is taken off for the lookup and put back before the edited value, so "</size"
        // is looked up as "size".
        if (!type.empty() && type[0] == '/') {
            type.erase(0, 1);
            slash = true;
        }
        // A made-up context that treats the type as a property whose value is being completed, so
        // the ordinary value lookup serves for types too.
        TCssParser context;
        context.CssKind = ckPropValue;
        context.PropName = type;
        std::string child;
        // Reads whichever property record is current, so the result depends on where the last
        // lookup left the table. It is read before the next call, which may move it.
        dm.cdsProp().GetString("Child", child);
        const bool noInherit = !child.empty();
        std::string value = type, extra, styleRef;
        list.Clear();
        const int kind = dm.FillCssCompletionAtContext(context, value, extra, styleRef, list, noInherit);
        if (kind < 1) return false;
        std::string edited = type;
        if (!EditValueByKind(kind, edited, extra, styleRef)) return true;
        chosen = slash ? "/" + edited : edited;
    } else if (!plain && chosen.find(' ') != std::string::npos && chosen.front() != '"') {
        // An entry containing a blank has to be quoted to stay one value, such as a font family of
        // several words.
        chosen = "\"" + chosen + "\"";
    }
    // Read only now, after any value editor has returned, so the offsets fit the text about to be
    // changed.
    const std::string text = ed.GetText();
    const size_t caret = size_t(ed.Sci(S::SCI_GETSELECTIONSTART));
    TCssParser context;
    if (!context.GetContextAtPos(text, caret)) return true;
    size_t start = context.TokenStart, end = context.TokenEnd;
    if (context.CssKind == ckSelector) {
        if (context.WordKind == wkClass || context.WordKind == wkId || context.WordKind == wkPseudo) {
            // Since ".", "#" and ":" delimit the word, the mark already typed stays in the text.
            // It is therefore dropped from the entry, or choosing ".box" after "." would give
            // "..box".
            WordAround(text, caret, " #.{};:", start, end);
            if (!chosen.empty() && (chosen[0] == '.' || chosen[0] == '#')) chosen.erase(0, 1);
        } else {
            WordAround(text, caret, " \t,{};", start, end);
        }
    } else if (!HasSelection(ed) && context.CssKind == ckPropValue && dm.IsCssMultiValue(context.PropName)) {
        size_t ws = 0, we = 0;
        WordAround(text, caret, " \t;:{}", ws, we);
        // With several values allowed and no word at the caret, the entry is inserted there and
        // the values around it are kept.
        if (ws == we) start = end = caret;
    }
    std::string tail;
    int back = 0;
    if (context.CssKind == ckSelector) {
        // A rule body is added when nothing follows in the text, or when the selector comes first
        // or right after a "}". Two characters back from the end of " {  }" is between its two
        // inner blanks.
        const char prev = PrevNonBlank(text, start);
        if (NextNonBlank(text, end, false) == 0 || prev == '}' || prev == 0) {
            tail = " {  }";
            back = 2;
        }
    } else if (context.CssKind == ckPropName || context.CssKind == ckPropValue) {
        const char next = NextNonBlank(text, end, true);
        // Punctuation is added only if the rest of the line is blank or a "}" comes next. Choosing
        // "color" then gives "color: ;", with the caret at offset 7, right before the ";".
        if (next == '}' || next == 0) {
            tail = context.CssKind == ckPropName ? ": ;" : ";";
            back = context.CssKind == ckPropName ? 1 : 0;
        }
    }
    TUndoBlock undo(ed);
    ReplaceRange(ed, int(start), int(end), chosen + tail);
    ed.SetCaretPos(int(start + chosen.size() + tail.size()));
    if (back > 0) CaretBack(ed, back);
    return true;
}

}  // namespace orvik
