// The CSS scanner: tells what a position in a style sheet is in (a selector, a property name, a
// value, the file name of an "@import"), and reports selectors cut off at the end of a sheet.
// Positions are 0-based byte offsets, spans end-exclusive.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/core/base_classes.h"

namespace orvik {

// CssKind values.
enum : uint8_t { ckSelector = 1, ckPropName = 2, ckPropValue = 3, ckImport = 4 };
// WordKind values.
enum : uint16_t { wkPlain = 0, wkClass = 2, wkId = 3, wkPseudo = 5 };

class TCssParser : public TCustomParser {
public:
    using TCustomParser::TCustomParser;

    size_t SelectorStart = 0, SelectorEnd = 0;
    // The first byte of the whole selector (SelectorStart is the word at the position).
    size_t SelectorFirst = 0;
    size_t PropStart = 0, PropEnd = 0;
    size_t TokenStart = 0, TokenEnd = 0;  // the word at the position
    std::string Selector;
    std::string Value;
    std::string PropName;
    uint8_t CssKind = 0;
    std::string AtWord;  // the text before the latest separator of a selector
    uint16_t WordKind = wkPlain;

    // True and the context of Pos (0 .. length); false for a position past the text.
    bool GetContextAtPos(std::string_view buf, size_t pos);

protected:
    void Parse() override;

private:
    void Clear();
    // The readers leave P at npos when they end the text at "{", "}", "<", ">" or reach Limit.
    void ReadSelector(size_t& p, size_t limit, std::string& s);
    void ReadProperty(size_t& p, size_t limit, std::string& name);
    void ReadValue(size_t& p, size_t limit, std::string& value);
    void ReadDeclPart(size_t& p, size_t limit, std::string& text, bool value);
    size_t FImportStart = 0;
};

}  // namespace orvik
