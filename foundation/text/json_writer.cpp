/*
 * Builds JSON member text by appending to one string, FText: each typed setter calls Name, which
 * writes the separator and the escaped key, then adds its value and returns the writer so that
 * calls chain. Keys are not checked for duplicates.
 */
#include "foundation/text/json_writer.h"

#include "foundation/text/json.h"

namespace orvik {

std::string JsonEscapeKeepSlash(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 8);
    size_t from = 0;
    // The loop runs one step past the last character so that the piece after the final "/" is
    // flushed too: "a/b" gives the pieces "a" and "b" with a bare "/" between.
    for (size_t i = 0; i <= s.size(); ++i)
        if (i == s.size() || s[i] == '/') {
            out += JsonEscapeString(s.substr(from, i - from));
            if (i < s.size()) out += '/';
            from = i + 1;
        }
    return out;
}

void TJsonMembers::Name(std::string_view name) {
    if (!FText.empty()) FText += FCommaBlank ? ", " : ",";
    FText += '"';
    FText += JsonEscapeString(name);
    FText += FColonBlank ? "\": " : "\":";
}

TJsonMembers& TJsonMembers::String(std::string_view name, std::string_view value) {
    Name(name);
    FText += '"';
    FText += JsonEscapeString(value);
    FText += '"';
    return *this;
}

TJsonMembers& TJsonMembers::Url(std::string_view name, std::string_view value) {
    Name(name);
    FText += '"';
    FText += JsonEscapeKeepSlash(value);
    FText += '"';
    return *this;
}

TJsonMembers& TJsonMembers::Integer(std::string_view name, int64_t value) {
    Name(name);
    FText += std::to_string(value);
    return *this;
}

TJsonMembers& TJsonMembers::Boolean(std::string_view name, bool value) {
    Name(name);
    FText += value ? "true" : "false";
    return *this;
}

TJsonMembers& TJsonMembers::Raw(std::string_view name, std::string_view json) {
    Name(name);
    FText += json;
    return *this;
}

}  // namespace orvik
