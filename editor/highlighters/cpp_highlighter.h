// A small C, C++ and C# highlighter on the C-family base: the reserved words of the three
// languages and the '#' directives at the start of a line.
#pragma once

#include "editor/highlighters/c_family.h"

namespace orvik {

class TSynCppSyn : public TSynCBaseSyn {
    SYN_DECLARE_CLASS(TSynCppSyn)
public:
    TSynCppSyn();
    std::string GetLanguageName() const override { return "C++"; }
    void ScanChar(unsigned char ch) override;
    void LoadKeywords(int arg) override;

    // '#' followed by a directive name, when only spaces stand before it: one token of kind 2.
    void ScanHash();
};

}  // namespace orvik
