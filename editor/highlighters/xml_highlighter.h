// The XML highlighter: elements, attributes and namespace attributes, attribute values, entity
// references, text, comments, CDATA sections, processing instructions and DOCTYPE declarations.
#pragma once

#include "editor/highlighters/xml_highlighter_base.h"

namespace orvik {

// A scanner for XML built on three separate sets of numbers: token kinds choose the colour, range
// kinds hold the state between tokens, and fold types name the blocks. Next, ScanToken and the
// routines below share TokenKind, TokenStart, ScanPos and RangeKind, so a routine must leave both
// the kind of its token and the range for the next one in order.
class TSynXMLSyn : public TSynCustomXmlHighlighter {
    SYN_DECLARE_CLASS(TSynXMLSyn)
public:
    // Token kinds (besides comment 0, spaces 16 and symbol 20).
    static constexpr int tkSingleValue = 50;
    static constexpr int tkSingleValueEntity = 51;
    static constexpr int tkAttributeName = 52;
    static constexpr int tkCData = 53;
    static constexpr int tkElementName = 54;
    static constexpr int tkTextEntity = 55;
    // The text from an attribute name through the opening quote of its value, such as =" in one
    // token.
    static constexpr int tkValueSymbol = 56;
    static constexpr int tkProcessingInstruction = 57;
    static constexpr int tkDoubleValue = 58;
    static constexpr int tkDoubleValueEntity = 59;
    static constexpr int tkText = 60;
    static constexpr int tkNsSingleValue = 61;
    static constexpr int tkNsSingleValueEntity = 62;
    static constexpr int tkNsAttributeName = 63;
    static constexpr int tkNsValueSymbol = 64;
    static constexpr int tkNsDoubleValue = 65;
    static constexpr int tkNsDoubleValueEntity = 66;
    static constexpr int tkDocType = 67;

    // Range kinds.
    enum : unsigned {
        // Token and range kinds overlap in number but not in meaning: 60 is tkText there and
        // rkDoubleValue here. A new range kind needs a case in ScanByRange, which otherwise resets
        // it to text.
        rkText = 0,
        rkComment = 1,
        rkSingleValue = 50,
        rkSingleValueEntity = 51,
        rkAttributeName = 52,
        rkCData = 53,
        // Also set after a '/' that follows an attribute without a quoted value; a name read in
        // this range opens or closes no fold block.
        rkDeclarationName = 54,
        rkEndTagName = 55,
        rkStartTagName = 56,
        rkTextEntity = 57,
        rkAfterAttributeName = 58,
        rkProcessingInstruction = 59,
        rkDoubleValue = 60,
        rkDoubleValueEntity = 61,
        rkNsSingleValue = 62,
        rkNsSingleValueEntity = 63,
        rkAfterNsAttributeName = 64,
        rkNsDoubleValue = 65,
        rkNsDoubleValueEntity = 66,
        rkDocType = 67,
        // Between '[' and ']' of a DOCTYPE, where '>' does not end the declaration.
        rkDocTypeSubset = 68,
    };

    // Fold types.
    static constexpr int ftElement = 0;
    static constexpr int ftComment = 2;
    static constexpr int ftCData = 5;
    static constexpr int ftDocType = 6;
    static constexpr int ftProcessingInstruction = 7;
    static constexpr int ftRoot = 8;

    TSynXMLSyn();

    TSynHighlighterAttributes* ProcessingInstructionAttri = nullptr;
    TSynHighlighterAttributes* DocTypeAttri = nullptr;
    TSynHighlighterAttributes* ElementAttri = nullptr;
    TSynHighlighterAttributes* AttributeAttri = nullptr;
    TSynHighlighterAttributes* NamespaceAttributeAttri = nullptr;
    TSynHighlighterAttributes* AttributeValueAttri = nullptr;
    TSynHighlighterAttributes* NamespaceAttributeValueAttri = nullptr;
    TSynHighlighterAttributes* EntityRefAttri = nullptr;
    TSynHighlighterAttributes* CDATAAttri = nullptr;
    TSynHighlighterAttributes* TextAttri = nullptr;

    std::string GetLanguageName() const override { return "XML document"; }
    TSynIdentChars GetIdentChars() const override;
    TSynHighlighterAttributes* GetTokenAttribute() const override;
    TSynHighlighterAttributes* GetDefaultAttribute(int index) const override;
    int RootFoldBlockType() const override { return ftRoot; }
    void ScanChar(unsigned char ch) override;
    void Next() override;
    bool ScanToken() override;

    void ScanLess();
    void ScanGreater();
    // Runs the routine of the current range kind.
    void ScanByRange();

private:
    void ScanText();
    void ScanTextEntity();
    void ScanName();
    void ScanAttributeName();
    void ScanAfterAttributeName();
    void ScanValue();
    void ScanValueEntity();
    void ScanComment();
    void ScanProcessingInstruction();
    void ScanCData();
    void ScanDocType();
    void CloseBlockIfInnermost(int foldType);
    bool IsNameChar(unsigned char c) const;
    // Holds the last element name passed to OpenTag or CloseTag; as a member it can reuse its
    // storage from tag to tag.
    std::string FNameBuf;
};

void RegisterXMLHighlighter();

}  // namespace orvik
