// Scanning the SCRIPT blocks of an HTML text.
#include "libmodels/outline/script_blocks.h"

#include "foundation/text/strings.h"
#include "parsers/markup/html_scanner.h"

namespace orvik {

namespace {

bool Blank(char c) { return static_cast<unsigned char>(c) <= ' '; }

}  // namespace

// The scanner's handler builds each record in two steps: a SCRIPT start tag adds it with the tag's
// offsets and attributes, and a raw script token then fills the code of the last record.
bool ScanScriptBlocks(const std::string& text, TScriptletInfoRecArray& blocks) {
    blocks.clear();
    THtmlParser scanner;
    scanner.SetHandler([&](void*) {
        if (scanner.TokenKind == tkTagComplete && SameText(scanner.TagName, "script")) {
            TScriptletInfoRec& b = blocks.emplace_back();
            b.TagStart = int32_t(scanner.TagStart);
            b.TagEnd = int32_t(scanner.TagEnd);
            b.CodeStart = b.TagStart;
            std::string language, type;
            scanner.GetAttributeValue("language", language);
            scanner.GetAttributeValue("type", type);
            scanner.GetAttributeValue("src", b.Src);
            // A "language" attribute wins over "type"; without it, type "text/javascript" gives
            // "javascript", and a type with no slash leaves Language empty.
            if (!language.empty()) {
                b.Language = SameText(language, "jscript") ? "JavaScript" : language;
            } else if (const size_t slash = type.find('/'); slash != std::string::npos) {
                b.Language = type.substr(slash + 1);
            }
            b.External = !b.Src.empty();
            return;
        }
        if (scanner.TokenKind != tkRaw || scanner.RawKind != rkScript || blocks.empty()) return;
        TScriptletInfoRec& b = blocks.back();
        size_t start = scanner.TokenStart, end = scanner.TokenEnd;
        const std::string_view code(text.data() + start, end - start);
        if (const size_t cdata = code.find("<![CDATA["); cdata != std::string_view::npos) {
            // Nine is the length of the opening marker. For "<![CDATA[ a ]]>" at offset 0, start
            // becomes 9 and close 12, and trimming leaves "a" with CodeStart 10.
            start += cdata + 9;
            const size_t close = text.rfind("]]>", end);
            // The backward search covers the whole text, so a marker found before this block's
            // code must not become its end.
            if (close != std::string::npos && close >= start) end = close;
        }
        while (start < end && Blank(text[start])) ++start;
        while (end > start && Blank(text[end - 1])) --end;
        b.Code = text.substr(start, end - start);
        if (!b.Code.empty()) {
            b.CodeStart = int32_t(start);
            b.CodeLength = int32_t(b.Code.size());
            // Inline code makes the block internal even when it has a "src", which stays in Src.
            b.External = false;
        }
    });
    scanner.ParseText(text);
    return !blocks.empty();
}

}  // namespace orvik
