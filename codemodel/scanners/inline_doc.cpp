// Reading a documentation comment.
#include "codemodel/scanners/inline_doc.h"

#include "codemodel/languages/lang_options.h"
#include "foundation/text/json.h"

namespace orvik {

namespace {

// Reads the body of a documentation comment line by line into flags, a type and a description.
// ParseInlineDoc is the entry: it trims blanks and asterisks off both ends of a line, takes lines
// as description until the first tag, then matches a tag line by its first word. Tags are handled
// in order, so a later one can overwrite the type or description that an earlier one set. A type
// is kept only when it is a single word with no JavaScript delimiter in it.
std::string_view TrimDocLine(std::string_view s) {
    auto junk = [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == '*'; };
    while (!s.empty() && junk(s.front())) s.remove_prefix(1);
    while (!s.empty() && junk(s.back())) s.remove_suffix(1);
    return s;
}

bool IsJsWord(std::string_view s) { return !s.empty() && s.find_first_of(JsLangDelimiters) == std::string_view::npos; }

}  // namespace

void ParseInlineDoc(std::string_view body, TInlineDoc& doc) {
    doc = TInlineDoc();
    bool inTags = false;
    size_t start = 0;
    while (start <= body.size()) {
        // Files written here end lines with LF; a CR LF or lone CR ends a line as well.
        size_t end = body.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = body.size();
        std::string_view line = TrimDocLine(body.substr(start, end - start));
        start = end + 1;
        if (end < body.size() && body[end] == '\r' && start < body.size() && body[start] == '\n') ++start;
        if (line.empty()) continue;
        if (line.front() != '@') {
            if (!inTags) {
                if (!doc.Description.empty()) doc.Description += "\r\n";
                doc.Description += line;
            }
            continue;
        }
        // An unknown tag sets this too, so the free text ends there although the tag itself is
        // ignored.
        inTags = true;
        size_t blank = line.find(' ');
        // In "@type {string} the name" the blank is at 5, so the tag is the 4 characters from 1,
        // "type".
        std::string_view tag = line.substr(1, blank == std::string_view::npos ? std::string_view::npos : blank - 1);
        std::string_view rest = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
        while (!rest.empty() && static_cast<unsigned char>(rest.front()) <= ' ') rest.remove_prefix(1);
        if (tag == "const") doc.IsConst = true;
        else if (tag == "readOnly") doc.IsReadOnly = true;
        else if (tag == "interface") doc.IsInterface = true;
        else if (tag == "defaultProps") doc.HasDefaultProps = true;
        else if (tag == "overload") doc.IsOverload = true;
        else if (tag == "constructor") doc.IsConstructor = true;
        else if (tag == "implements") doc.Implements = std::string(rest);
        else if (tag == "return" || tag == "type" || tag == "returns") {
            size_t b = rest.find(' ');
            std::string_view type = rest.substr(0, b);
            std::string_view remainder = b == std::string_view::npos ? std::string_view() : rest.substr(b + 1);
            while (!remainder.empty() && static_cast<unsigned char>(remainder.front()) <= ' ')
                remainder.remove_prefix(1);
            if (!type.empty() && type.front() == '{') type.remove_prefix(1);
            if (!type.empty() && type.back() == '}') type.remove_suffix(1);
            // "{string}" arrives here as "string"; a type that is empty or holds a delimiter
            // leaves TypeText as it was.
            if (IsJsWord(type)) doc.TypeText = std::string(type);
            // Replaces the lines gathered before the first tag, also when nothing follows the
            // type.
            doc.Description = std::string(remainder);
        }
    }
}

}  // namespace orvik
