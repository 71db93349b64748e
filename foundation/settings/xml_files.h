// XML routines over pugixml: reading an XML file in any of the program's encodings, writing one
// back, finding elements, collecting attribute values and adding elements.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "foundation/core/base.h"

namespace orvik {

class IFPStringListUTF8;

// Parse flags that keep everything a file holds, for documents the program writes back.
inline constexpr unsigned XmlParseKeepAll = pugi::parse_full;

// Reads FileName as text (encoding found by mark or content) and parses it as UTF-8 with Flags.
// A converted text has the encoding of its XML declaration set to "utf-8" first. False (Doc nil)
// when the file is missing, unreadable or not well-formed; with ReportError the reason is shown,
// and Error (when given) receives it.
bool LoadXmlDocument(std::unique_ptr<pugi::xml_document>& doc, const std::string& fileName, unsigned flags,
                     bool reportError, std::string* error = nullptr);
// Writes Doc as UTF-8 (indented with tabs) through an atomic replace; false when it could not be
// written, shown with ReportError.
bool SaveXmlDocument(const pugi::xml_document& doc, const std::string& fileName, bool reportError);

// Text is the content of an XML file that was converted to UTF-8: when it begins with an XML
// declaration that names an encoding, that value becomes "utf-8"; nothing else changes.
std::string SetXmlDeclarationUTF8(const std::string& text);

// The child elements of Node named Name (exactly), in document order; true when any.
bool GetChildElements(const pugi::xml_node& node, const char* name, std::vector<pugi::xml_node>& elements);
// The first child node named Name when it is an element; an empty node and false otherwise.
bool FindChildElement(const pugi::xml_node& node, const char* name, pugi::xml_node& element);
// The first child element TagName of Parent whose attribute AttrName equals AttrValue (letter case
// counts); with Recursive also inside children whose first child is an element, depth first.
bool FindElementByAttribute(const pugi::xml_node& parent, const char* tagName, const char* attrName,
                            bool recursive, pugi::xml_node& element, const std::string& attrValue);
// The non-empty values of AttrName on Element and every element below it, sorted with letter case
// ignored and without duplicates; true when any (List nil when false).
bool CollectXmlAttributeValues(const char* attrName, IPtr<IFPStringListUTF8>& list, const pugi::xml_node& element);
// Appends a new element TagName to Parent and sets Names[i] to Values[i] for each pair, skipping
// empty values.
pugi::xml_node XmlAddChildElement(pugi::xml_node parent, const char* tagName, const std::vector<std::string>& names,
                                  const std::vector<std::string>& values);

// Number format settings with '.' as the decimal separator, for files that store numbers.
struct TFormatSettings {
    char DecimalSeparator = '.';
    char ThousandSeparator = ',';
};
extern const TFormatSettings DotFormatSettings;

}  // namespace orvik
