// Go to definition: from a name to its declaration, from a file reference or a "data-main"
// attribute to the file, between an opening and its closing tag, and to the definition's node in
// the code explorer. Every jump is recorded in the navigation history.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvik {

struct TLangsItemInfo;

bool CanGotoDefinition(TLangsItemInfo& context);
void GotoDefinition(TLangsItemInfo& context);
// Opens the definition's file and selects its node in the code explorer; nothing while the check
// timer is off.
void GotoDefinitionTree(TLangsItemInfo& context);

// What the caret stands on in HTML text (0-based offsets): a tag name (Closing for "</name"), or
// the value of an attribute.
struct THtmlCaretToken {
    enum TKind { tkNone, tkTagName, tkAttrValue } Kind = tkNone;
    std::string TagName;
    bool Closing = false;
    size_t TokenStart = 0, TokenEnd = 0;
    std::string AttrName, AttrValue;
};
THtmlCaretToken ScanHtmlToken(std::string_view text, size_t caret);

// Installs these into the text frame's link hooks and the navigation site.
void InstallGotoDefinition();

}  // namespace orvik
