// The Java and Dart highlighters on the C-family base. Java: annotations, documentation comments
// and invalid characters as kinds of their own, full-length operators, only braces fold. Dart:
// triple-quoted and raw strings, annotations, and keyword codes (kept in TokenSubKind) that mark
// class declarations, import and part statements and declaration words for the Dart parser.
#pragma once

#include "editor/highlighters/c_family.h"

#include <cstdint>

namespace orvik {

class TSynJavaSyn : public TSynCBaseSyn {
    SYN_DECLARE_CLASS(TSynJavaSyn)
public:
    enum : int { tkInvalid = 49, tkDocComment = 51, tkHash = 52, tkAnnotation = 53 };
    enum : unsigned { rkDocComment = 51 };
    enum : int { ftDocComment = 51 };
    enum : int { kwLineRun = 1000 };

    TSynJavaSyn();
    std::string GetLanguageName() const override { return "Java"; }
    std::string GetSampleSource() const override;
    void ScanChar(unsigned char ch) override;
    bool ScanToken() override;
    void ScanDefault() override;
    void LoadKeywords(int arg) override;
    TSynIdentChars GetIdentChars() const override;
    TSynHighlighterAttributes* GetTokenAttribute() const override;

    void ScanOperatorEq();   // the character and a following '='
    void ScanPlusMinus();    // the character and a following same one or '='
    void ScanEqual();
    void ScanJavaLess();
    void ScanGreater();
    void ScanSingleSymbol(); // one character, no fold, no flag change
    void ScanJavaPoint();
    void ScanJavaSlash();
    void ScanJavaNumber();
    void ScanHash();
    void ScanAnnotation();

    TSynHighlighterAttributes* AnnotationAttri = nullptr;
    TSynHighlighterAttributes* DocumentAttri = nullptr;
    TSynHighlighterAttributes* InvalidAttri = nullptr;
};

// Dart range flags: an import or a part statement has not yet come to its ';'.
inline constexpr std::uint32_t rfDartImport = 0x1u;
inline constexpr std::uint32_t rfDartPart = 0x2u;

class TSynDartSyn : public TSynCBaseSyn {
    SYN_DECLARE_CLASS(TSynDartSyn)
public:
    enum : int { tkVoid = 4, tkAnnotation = 51 };
    // Keyword codes, kept in TokenSubKind of the word (the Dart parser reads them).
    enum : int {
        kwClass = 2000, kwExtends = 2001, kwImplements = 2002, kwInterface = 2003, kwAbstract = 2007,
        kwStatic = 2008, kwSuper = 2011, kwBoolean = 2012, kwNull = 2014, kwFor = 2015,
        kwDeclaration = 2301, kwImport = 2302, kwShowHide = 2303, kwPart = 2304, kwOf = 2305, kwFactory = 2306,
    };

    TSynDartSyn();
    std::string GetLanguageName() const override { return "Dart"; }
    std::string GetSampleSource() const override;
    bool IsFilterStored() const override;
    void ScanChar(unsigned char ch) override;
    void ScanDefault() override;
    void CloseLineRunBlock(bool force, bool forPreviousLine) override;
    void LoadKeywords(int arg) override;
    TSynHighlighterAttributes* GetTokenAttribute() const override;

    void ScanRawPrefix();
    void ScanDartAnnotation();
    void ScanDartSemicolon();

    TSynHighlighterAttributes* AnnotationAttri = nullptr;
};

// Offers the Java highlighter (once, at start-up). Dart is not offered in the list.
void RegisterJavaHighlighters();

}  // namespace orvik
