// The YAML highlighter: a small state machine kept per line (key, value, block scalar, quoted
// string over lines, directive, document marker) moved from line to line by each line's
// indentation and first characters. It opens no fold blocks.
#pragma once

#include "editor/highlighters/common_fold_highlighter.h"

namespace orvik {

class TSynYAMLSyn : public TSynCommonFoldHighlighter {
    SYN_DECLARE_CLASS(TSynYAMLSyn)
public:
    // The low half of RangeKind.
    enum : unsigned {
        ysKey = 0,
        ysValue = 1,
        ysBlockHeader = 2,
        ysBlockText = 3,
        ysDoubleQuoted = 4,
        ysSingleQuoted = 5,
        ysDirective = 6,
        ysDocMarker = 7,
        // Block scalar lines before its first text line (blank lines after the header): the
        // high half still holds the header line's indentation.
        ysBlockStart = 8,
    };
    // Token kinds of the language.
    enum : int {
        ykKey = 6,
        ykAnchor = 51,
        ykDirective = 52,
        ykNumber = 53,
        ykTag = 54,
        ykText = 55,
        ykDocMarker = 56,
    };
    static constexpr unsigned MaxIndent = 0xFFFF;

    TSynYAMLSyn();

    std::string GetLanguageName() const override { return "YAML"; }
    bool IsFilterStored() const override;
    bool ScanToken() override;
    void ScanLineStart(const std::string& line, int lineIndex) override;
    TSynHighlighterAttributes* GetTokenAttribute() const override;
    TSynHighlighterAttributes* GetEndOfLineAttribute() const override;
    TSynHighlighterAttributes* GetDefaultAttribute(int index) const override;

    unsigned State() const { return RangeKind & 0xFFFF; }
    // The current line's indentation, or the block's inside a block scalar.
    unsigned Indent() const { return RangeKind >> 16; }

    TSynHighlighterAttributes* DocDelimiterAttri = nullptr;
    TSynHighlighterAttributes* NumericValueAttri = nullptr;
    TSynHighlighterAttributes* TagAttri = nullptr;
    TSynHighlighterAttributes* TextValueAttri = nullptr;
    TSynHighlighterAttributes* DirectiveAttri = nullptr;
    TSynHighlighterAttributes* AnchorAttri = nullptr;
    TSynHighlighterAttributes* ErrorAttri = nullptr;

private:
    void SetState(unsigned state) { RangeKind = (RangeKind & 0xFFFF0000u) | state; }
    void SetIndent(unsigned indent);
    void ScanKeyPosition();
    void ScanValuePosition();
    void ScanDash();
    void ScanKey();
    void ScanPlainValue();
    void ScanComment();
    void ScanToLineEnd(int kind);
    void ScanUpToBlank(int kind);
    void ScanDoubleQuoted(bool opening);
    void ScanSingleQuoted(bool opening);
};

// Registers the YAML highlighter with the placeable highlighters.
void RegisterYAMLHighlighters();

}  // namespace orvik
