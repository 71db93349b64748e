// The HTML scanner: server-side blocks, void and optional-close tags, raw SCRIPT and STYLE content.
#include "parsers/markup/html_scanner.h"

#include "foundation/lists/string_lists.h"
#include "parsers/markup/tag_lists.h"

namespace orvik {

// Adds the HTML rules to the XML scan through three overrides that the base Parse calls for a tag.
// First, server blocks are passed to the handler whole as raw text; then, once the name is known,
// void and optional-close tags are settled before the tag's own event; last, after the completed
// tag, SCRIPT and STYLE content is read as one raw token.
int THtmlParser::ParseSpecialTag(size_t& p) {
    std::string name;
    if (FirstChar == '?') {
        const size_t next = p + 1;
        const char c = next < Length ? Buffer[next] : 0;
        if (static_cast<unsigned char>(c) <= ' ')
            name = "?";
        else if (At(next, "php"))
            name = "?php";
        else
            return TXmlParser::ParseSpecialTag(p);
    } else if (FirstChar == '%') {
        name = "%";
    } else {
        return TXmlParser::ParseSpecialTag(p);
    }
    SetTagName(name);
    RawKind = rkServerBlock;
    TagClosed = true;
    const char close[2] = {FirstChar, '>'};
    return ReadUntil(p, tkRaw, true, std::string_view(close, 2)) ? 0 : -1;
}

bool THtmlParser::AfterTagName() {
    if (!TagClosed) {
        const THtmlTagLists& lists = FTagLists ? *FTagLists : *CurrentHtmlTagLists();
        if (lists.IsVoid(UpperTagName)) TagClosed = true;
        // With "LI" on top of the stack, a new "LI" takes the old one off, so "<li>a<li>b" does
        // not nest. A deeper entry of that name stays.
        if (TagStackCount > 0 && lists.IsOptionalClose(UpperTagName)) {
            FFramed.assign(1, '\1');
            FFramed += UpperTagName;
            FFramed += '\1';
            if (TagStack->Get(TagStackCount - 1) == FFramed) --TagStackCount;
        }
    }
    return TXmlParser::AfterTagName();
}

bool THtmlParser::IsRawTextTag() {
    if (TagClosed || UpperTagName.empty() || UpperTagName[0] != 'S') return TXmlParser::IsRawTextTag();
    std::string_view close;
    if (UpperTagName == "SCRIPT") {
        RawKind = rkScript;
        close = "SCRIPT";
    } else if (UpperTagName == "STYLE") {
        RawKind = rkStyle;
        close = "STYLE";
    } else {
        return TXmlParser::IsRawTextTag();
    }
    // The content starts after the tag's ">"; the closing tag is scanned next as an ordinary tag.
    size_t p = TagEnd > 0 ? TagEnd - 1 : Pos;
    if (!ReadUntilCloseTag(p, tkRaw, false, close)) {
        Stop();
        return true;
    }
    Pos = p;
    // True also keeps the tag off the tag stack, as Parse then skips UpdateTagStack.
    return true;
}

}  // namespace orvik
