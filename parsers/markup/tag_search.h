// Searches over HTML text: the start tag with a given attribute value, and the opening or closing
// tag that matches a tag of a given name. Positions are 0-based byte offsets.
#pragma once

#include <string>
#include <string_view>

namespace orvik {

struct TGetTagSelStartInfo {
    std::string TagName;
    std::string AttrName;
    std::string AttrValue;
};

// The offset of the "<" of the first start tag named TagName whose attribute AttrName has exactly
// the value AttrValue (all compared case-sensitively); 0 when there is none, so callers select
// from the start of the text.
size_t GetTagSelStart(const std::string& text, const std::string& tagName, const std::string& attrName,
                      const std::string& attrValue);

// Backwards from Pos: the opening tag of TagName that matches, nested pairs of the same name (any
// case) skipped. StartPos is its "<", EndPos the offset after its ">".
bool FindOpeningTag(size_t& startPos, size_t& endPos, const std::string& tagName, std::string_view buf,
                    size_t pos);
// Forwards from Pos: the matching closing tag, same rules.
bool FindClosingTag(size_t& startPos, size_t& endPos, const std::string& tagName, std::string_view buf,
                    size_t pos);

}  // namespace orvik
