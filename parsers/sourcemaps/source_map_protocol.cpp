/*
 * Builds the request texts of the source-map tool and takes its answers apart. Commands and
 * answers share one shape, three integers parted by commas and then free text, so one parser can
 * read both. The list of sources travels inside that last text, its names parted by the character
 * of code 1.
 */
#include "parsers/sourcemaps/source_map_protocol.h"

#include "foundation/core/helpers.h"

namespace orvik {

bool ParseSourceMapReply(const std::string& text, int32_t& a, int32_t& b, int32_t& c, std::string& str) {
    a = b = c = 0;
    str.clear();
    int32_t* parts[3] = {&a, &b, &c};
    size_t pos = 0;
    for (int i = 0; i < 3; ++i) {
        size_t comma = text.find(',', pos);
        std::string part = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        if (!TryParseInt(part, *parts[i])) return false;
        // Running out of text is fine only at the third number: "1,5" fails, while "1,5,2"
        // succeeds and leaves str empty.
        if (comma == std::string::npos) return i == 2;
        pos = comma + 1;
    }
    str = text.substr(pos);
    return true;
}

std::string SourceMapLoadCommand() { return "0,1,1"; }

std::string SourceMapSourceCommand(int32_t line, int32_t column) {
    return "1," + std::to_string(line) + "," + std::to_string(column);
}

std::string SourceMapGeneratedCommand(int32_t line, int32_t column, const std::string& source) {
    return "2," + std::to_string(line) + "," + std::to_string(column) + "," + source;
}

std::string JoinSourceNames(const std::vector<std::string>& names) {
    // Every name follows its own separator, so that one empty name is not an empty list.
    std::string r;
    for (const std::string& name : names) r.append(1, '\x01').append(name);
    return r;
}

std::vector<std::string> SplitSourceNames(const std::string& text) {
    std::vector<std::string> names;
    // An empty text means no names, while a lone separator gives one empty name.
    if (text.empty()) return names;
    // The older form has separators between the names only.
    size_t pos = text[0] == '\x01' ? 1 : 0;
    for (;;) {
        size_t sep = text.find('\x01', pos);
        names.push_back(text.substr(pos, sep == std::string::npos ? std::string::npos : sep - pos));
        if (sep == std::string::npos) break;
        pos = sep + 1;
    }
    return names;
}

}  // namespace orvik
