// A JSON object's members written in order as compact text: strings escaped (JsonEscapeString),
// numbers and Booleans as JSON, and the blanks after colons and commas as the caller asks, since
// peers and their logs read messages whose spacing is fixed per method.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvik {

class TJsonMembers {
public:
    // Blanks after the colons and after the separating commas (each member may change the colon's).
    explicit TJsonMembers(bool colonBlank = false, bool commaBlank = false)
        : FColonBlank(colonBlank), FCommaBlank(commaBlank) {}

    // A string, JSON-escaped.
    TJsonMembers& String(std::string_view name, std::string_view value);
    // A string whose "/" stays as it stands (URLs as the peer reported them); the rest is escaped.
    TJsonMembers& Url(std::string_view name, std::string_view value);
    TJsonMembers& Integer(std::string_view name, int64_t value);
    TJsonMembers& Boolean(std::string_view name, bool value);
    // A value that is JSON text already (an object or array the caller wrote).
    TJsonMembers& Raw(std::string_view name, std::string_view json);
    // The blank after the colons of the members that follow.
    TJsonMembers& ColonBlank(bool on) {
        FColonBlank = on;
        return *this;
    }

    bool Empty() const { return FText.empty(); }
    // The members without braces.
    const std::string& Text() const { return FText; }
    // The members between braces.
    std::string Object() const { return "{" + FText + "}"; }

private:
    void Name(std::string_view name);
    std::string FText;
    bool FColonBlank;
    bool FCommaBlank;
};

// The inside of a JSON string with "/" kept as it stands.
std::string JsonEscapeKeepSlash(std::string_view s);

}  // namespace orvik
