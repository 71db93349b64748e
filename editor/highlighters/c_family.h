// The base of the highlighters for languages with C syntax: braces and brackets that fold, line
// and block comments, compound operators, hexadecimal numbers, member names after a point, and a
// guess of which identifiers are type names.
#pragma once

#include "editor/highlighters/common_fold_highlighter.h"

#include <cstdint>

namespace orvik {

// Range flags of the C-family highlighters.
inline constexpr std::uint32_t rfTypeNameNext = 0x100000u;   // the next identifiers are type names
inline constexpr std::uint32_t rfNoTypeGuess = 0x200000u;    // no guess from two identifiers in a row
inline constexpr std::uint32_t rfAfterPoint = 0x1000000u;    // the next word is a member name
inline constexpr std::uint32_t rfMemberName = 0x2000000u;    // the member name is being scanned
inline constexpr std::uint32_t rfAfterReserved = 0x4000000u; // the last word was a reserved word (kind 6)
inline constexpr std::uint32_t rfAfterTypeName = 0x8000000u; // the last word was a type name

class TSynCBaseSyn : public TSynCommonFoldHighlighter {
    SYN_DECLARE_CLASS(TSynCBaseSyn)
public:
    enum : int { tkTypeName = 3 };

    TSynCBaseSyn();
    void ScanChar(unsigned char ch) override;
    bool ScanToken() override;
    int KeywordKind(const char* text, int& length) override;
    TSynHighlighterAttributes* GetTokenAttribute() const override;
    // Asked after an identifier that is no keyword; Next points past the spaces after it.
    virtual bool IsTypeIdentifier(bool hadSpace, const char* next);

    // Scan routines.
    void ScanPercent();
    void ScanAmpersand();
    void ScanStar();
    void ScanBar();
    void ScanOpenBracket();
    void ScanCloseBracket();
    void ScanSemicolon();
    void ScanPoint();
    void ScanSlash();
    void ScanCNumber();

    TSynHighlighterAttributes* IdentTypeAttri = nullptr;

protected:
    bool InLine(const char* p) const { return p >= Line && p <= Line + LineLen; }
};

}  // namespace orvik
