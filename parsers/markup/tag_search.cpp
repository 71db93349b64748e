// Searches over HTML text with the HTML scanner.
#include "parsers/markup/tag_search.h"

#include "foundation/lists/string_lists.h"
#include "foundation/text/strings.h"
#include "foundation/text/text_scan.h"
#include "parsers/markup/html_scanner.h"
#include "parsers/markup/tag_lists.h"

namespace orvik {

// Answers two kinds of question about HTML text. This function runs a full scan with a handler
// that checks completed tags and stops the parser at the first match. The opening and closing tag
// searches do not scan from the start: they step from one pair of angle brackets to the next, away
// from the position, and use a parser just to read the names.
size_t GetTagSelStart(const std::string& text, const std::string& tagName, const std::string& attrName,
                      const std::string& attrValue) {
    TGetTagSelStartInfo info{tagName, attrName, attrValue};
    size_t found = 0;
    THtmlParser parser;
    parser.Data = &info;
    parser.SetHandler([&found, &parser](void*) {
        // A tag's attributes are complete at tkTagComplete. The state test is needed too, because
        // the AfterLast event can still show the TokenKind of the last tag.
        if (parser.ParseState != TScanState::Scanning || parser.TokenKind != tkTagComplete) return;
        const auto& want = *static_cast<TGetTagSelStartInfo*>(parser.Data);
        if (parser.TagName != want.TagName) return;
        for (int i = 0; i < parser.AttrNames->Count(); ++i) {
            // An equal name with another value does not end the loop, so a later attribute of that
            // name can still match.
            if (parser.AttrNames->Get(i) != want.AttrName) continue;
            const TAttrValueRec* rec = parser.GetAttrRec(i);
            if (rec && rec->Value == want.AttrValue) {
                found = parser.TagStart;
                parser.Stop();
                return;
            }
        }
    });
    parser.ParseText(text);
    return found;
}

namespace {

// The name of the tag whose "<" is at Start, upper case, a closing tag's "/" kept and the rest
// trimmed.
std::string TagNameAt(THtmlParser& parser, std::string_view buf, size_t start, size_t end) {
    std::string name;
    size_t p = start + 1;
    parser.ReadTagNameAt(p, buf, name, end);
    std::string upper;
    ToUpperTagName(name, upper);
    // The slash stays in front so that the name compares equal to CLOSING.
    if (!upper.empty() && upper[0] == '/') upper = "/" + Trim(upper.substr(1));
    return upper;
}

bool FindMatchingTag(size_t& startPos, size_t& endPos, const std::string& tagName, std::string_view buf,
                     size_t pos, bool backward) {
    // DEPTH counts tags of the same name that point the other way and still need their partner;
    // other tags leave it alone, so they need not balance. Backwards from the end of "<b><b></b>",
    // the closing tag makes it 1, the inner "<b>" brings it back to 0, and the outer "<b>" at 0..3
    // is the match.
    if (pos > buf.size() || tagName.empty()) return false;
    std::string want;
    ToUpperTagName(tagName, want);
    const std::string closing = "/" + want;
    THtmlParser parser;
    int depth = 0;
    size_t p = pos;
    while (true) {
        size_t s = 0, e = 0;
        if (!FindCharPair(s, e, buf, p, '>', '<', backward)) return false;
        const std::string name = TagNameAt(parser, buf, s, e);
        const bool isClose = name == closing;
        const bool isOpen = name == want;
        if (isClose || isOpen) {
            if (backward ? isOpen : isClose) {
                if (depth == 0) {
                    startPos = s;
                    endPos = e;
                    return true;
                }
                --depth;
            } else {
                ++depth;
            }
        }
        const size_t next = backward ? s : e;
        // A pair that does not move the position would be found again for ever, so it ends the
        // search.
        if (next == p) return false;
        p = next;
    }
}

}  // namespace

bool FindOpeningTag(size_t& startPos, size_t& endPos, const std::string& tagName, std::string_view buf,
                    size_t pos) {
    return FindMatchingTag(startPos, endPos, tagName, buf, pos, true);
}

bool FindClosingTag(size_t& startPos, size_t& endPos, const std::string& tagName, std::string_view buf,
                    size_t pos) {
    return FindMatchingTag(startPos, endPos, tagName, buf, pos, false);
}

}  // namespace orvik
