// The Windows Script File highlighter: XML whose script elements hold VBScript or JScript inside
// their CDATA sections.
#pragma once

#include "editor/highlighters/multi/language_sections.h"

#include <cstdint>

namespace orvik {

class TSynWsfSyn : public TSynMultiCommonSyn {
    SYN_DECLARE_CLASS(TSynWsfSyn)
public:
    enum : int { scVbScript = 0, scJScript = 1 };
    // Range flags of the hook.
    static constexpr std::uint32_t rfInScript = 0x1;
    static constexpr std::uint32_t rfInEndTag = 0x2;
    static constexpr std::uint32_t rfJScript = 0x10;
    static constexpr std::uint32_t rfVbScript = 0x40;

    TSynWsfSyn();
    explicit TSynWsfSyn(bool ownInstances);

protected:
    void CheckSchemeChange(int& newScheme, int& flags, int& subLineEnd) override;

private:
    void Build();
};

}  // namespace orvik
