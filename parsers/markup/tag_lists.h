// The process-wide HTML tag lists: the tags that never have content (void tags) and those whose
// closing tag may be left out, chosen by document type. A change swaps the whole pair, so a scan
// that took the pair in force when it started keeps reading it safely.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace orvik {

// Names framed by #1 on both sides, in upper case.
struct THtmlTagLists {
    int DocType = 10;
    std::string VoidTags;
    std::string OptionalCloseTags;
    // UpperName is the tag name in upper case, unframed.
    bool IsVoid(std::string_view upperName) const;
    bool IsOptionalClose(std::string_view upperName) const;
};

// The pair in force.
std::shared_ptr<const THtmlTagLists> CurrentHtmlTagLists();
// 1010 chooses the WSF lists, 1110 the WSC lists, anything else the HTML lists; nothing happens
// when DocType is the current one.
void SetHtmlDocType(int docType);
int GetHtmlDocType();
// Name (any case) is in the current void-tag list.
bool IsVoidTag(std::string_view name);

// Upper case of a tag name: ASCII in place, the UTF-8 case mapping for other names.
void ToUpperTagName(std::string_view name, std::string& upper);
// True when the framed Name (upper case) is one of the names of a #1-framed list.
bool InFramedList(const std::string& list, std::string_view upperName);

}  // namespace orvik
