// XML routines.
#include "foundation/settings/xml_files.h"

#include <sstream>

#include "foundation/core/helpers.h"
#include "foundation/core/types.h"
#include "foundation/files/atomic_file.h"
#include "foundation/files/encodings.h"
#include "foundation/files/files.h"
#include "foundation/lists/string_lists.h"
#include "foundation/text/strings.h"

namespace orvik {

const TFormatSettings DotFormatSettings{};

namespace {

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Walks the tree depth first, so the recursion goes as deep as the elements are nested. pugixml
// gives "" for a missing attribute, so a missing and an empty value are both skipped by the one
// test.
void CollectValues(const pugi::xml_node& element, const char* attrName, TStringListUTF8& list) {
    const char* value = element.attribute(attrName).value();
    if (*value) list.AddIfMissing(value);
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element) CollectValues(child, attrName, list);
}

}  // namespace

// Steps through the name="value" pairs of the declaration until it meets encoding. With
// version="1.0" encoding="windows-1251" the first round passes over version, the second swaps
// windows-1251 for utf-8. Anything that does not fit the pattern ends the walk with the text
// unchanged.
std::string SetXmlDeclarationUTF8(const std::string& text) {
    // Only a declaration at the very start is one; "?>" further on may be text or an instruction.
    if (text.compare(0, 5, "<?xml") != 0 || text.size() < 6 || !IsXmlSpace(text[5])) return text;
    const size_t end = text.find("?>");
    if (end == std::string::npos) return text;
    size_t pos = 5;
    while (pos < end) {
        while (pos < end && IsXmlSpace(text[pos])) ++pos;
        size_t nameStart = pos;
        while (pos < end && !IsXmlSpace(text[pos]) && text[pos] != '=') ++pos;
        const std::string_view name(text.data() + nameStart, pos - nameStart);
        while (pos < end && IsXmlSpace(text[pos])) ++pos;
        // White space before "?>" ends here too: the name is then empty and pos has reached end.
        if (pos >= end || text[pos] != '=') return text;
        ++pos;
        while (pos < end && IsXmlSpace(text[pos])) ++pos;
        if (pos >= end || (text[pos] != '"' && text[pos] != '\'')) return text;
        const char quote = text[pos];
        const size_t valueStart = pos + 1;
        const size_t valueEnd = text.find(quote, valueStart);
        // The quote is searched for in the whole text, so a hit beyond end belongs to the
        // document's body and the declaration's value was never closed.
        if (valueEnd == std::string::npos || valueEnd > end) return text;
        // The first part ends with the opening quote and the last part starts with the closing
        // one, so the file's own quote style stays.
        if (name == "encoding")
            return text.substr(0, valueStart) + "utf-8" + text.substr(valueEnd);
        pos = valueEnd + 1;
    }
    return text;
}

// Doc is emptied first and filled only after a successful parse, so a failed call never leaves the
// previous document or half a tree in it. Each failure is thrown as an exception, so that the
// handler below fills Error and shows the box in one place.
bool LoadXmlDocument(std::unique_ptr<pugi::xml_document>& doc, const std::string& fileName, unsigned flags,
                     bool reportError, std::string* error) {
    doc.reset();
    if (error) error->clear();
    try {
        if (!CheckFileExists(fileName)) throw Exception(FormatText(rs_errfilenotfound, {fileName}));
        std::string encoding;
        std::string text = LoadTextFileUTF8(encoding, fileName, false);
        // The parser is told the encoding and does not look at the declaration. The declaration is
        // corrected for documents that keep it as a node, since SaveXmlDocument writes UTF-8 and
        // would otherwise put the old encoding name above it.
        if (encoding != "utf8") text = SetXmlDeclarationUTF8(text);
        auto parsed = std::make_unique<pugi::xml_document>();
        pugi::xml_parse_result result = parsed->load_buffer(text.data(), text.size(), flags, pugi::encoding_utf8);
        if (!result)
            throw Exception(fileName + ": " + result.description() + " (offset " +
                            std::to_string(result.offset) + ")");
        doc = std::move(parsed);
        return true;
    } catch (const std::exception& e) {
        if (error) *error = GetExceptionMessage(e);
        if (reportError) ShowExceptionBox(e);
        return false;
    }
}

// The document is first written to memory as a whole, so the file is touched only once the
// complete text exists.
bool SaveXmlDocument(const pugi::xml_document& doc, const std::string& fileName, bool reportError) {
    std::ostringstream out;
    // With format_default pugixml adds a standard declaration when the document has none of its
    // own.
    doc.save(out, "\t", pugi::format_default, pugi::encoding_utf8);
    std::string error;
    if (WriteFileAtomic(fileName, out.str(), &error)) return true;
    if (reportError) ReportFileError(TFileMessage::SaveFailed, fileName);
    return false;
}

bool GetChildElements(const pugi::xml_node& node, const char* name, std::vector<pugi::xml_node>& elements) {
    elements.clear();
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element && std::string_view(child.name()) == name) elements.push_back(child);
    return !elements.empty();
}

// Processing instructions have names as well, so the type is tested after the lookup; if a kept
// <?item?> stands before <item>, the result is empty.
bool FindChildElement(const pugi::xml_node& node, const char* name, pugi::xml_node& element) {
    pugi::xml_node child = node.child(name);
    element = child.type() == pugi::node_element ? child : pugi::xml_node();
    return bool(element);
}

// A missing attribute reads as "", so an empty AttrValue also matches elements that lack the
// attribute. An element is tested before its own children, and Element is emptied when nothing
// matches.
bool FindElementByAttribute(const pugi::xml_node& parent, const char* tagName, const char* attrName,
                            bool recursive, pugi::xml_node& element, const std::string& attrValue) {
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) continue;
        if (std::string_view(child.name()) == tagName && attrValue == child.attribute(attrName).value()) {
            element = child;
            return true;
        }
        // Only the first child decides whether to descend: <a><b/></a> is searched inside,
        // <a>text<b/></a> is not.
        if (recursive && child.first_child().type() == pugi::node_element &&
            FindElementByAttribute(child, tagName, attrName, true, element, attrValue))
            return true;
    }
    element = pugi::xml_node();
    return false;
}

bool CollectXmlAttributeValues(const char* attrName, IPtr<IFPStringListUTF8>& list, const pugi::xml_node& element) {
    IPtr<IFPStringListUTF8> result = NewStringListUTF8(true, false);
    if (element) CollectValues(element, attrName, *result->Instance());
    list = result->Count() > 0 ? result : nullptr;
    return bool(list);
}

// Pairs stop at the shorter list: names a, b, c with values "1", "" set only a="1". On an empty
// Parent pugixml appends nothing, and the result is an empty node.
pugi::xml_node XmlAddChildElement(pugi::xml_node parent, const char* tagName, const std::vector<std::string>& names,
                                  const std::vector<std::string>& values) {
    pugi::xml_node element = parent.append_child(tagName);
    const size_t n = std::min(names.size(), values.size());
    for (size_t i = 0; i < n; ++i)
        if (!values[i].empty()) element.append_attribute(names[i].c_str()).set_value(values[i].c_str());
    return element;
}

}  // namespace orvik
