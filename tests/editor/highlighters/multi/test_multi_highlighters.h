// Small multi-language highlighters for the tests: one with a marker scheme ("<%" and "%>", the
// JavaScript highlighter over the plain-text default) and one whose hook switches: '[' enters the
// JavaScript scheme, which sees the line only up to the next ']', and ']' leaves it again.
#pragma once

#include "editor/highlighters/multi/language_sections.h"

namespace orvik::mltest {

inline constexpr int kTextKind = 1;
inline constexpr int kScriptKind = 6;

class TTestMarkerMultiSyn : public TSynMultiCommonSyn {
    SYN_DECLARE_CLASS(TTestMarkerMultiSyn)
public:
    TTestMarkerMultiSyn();
    explicit TTestMarkerMultiSyn(bool ownInstances);

private:
    void Build();
};

class TTestHookMultiSyn : public TSynMultiCommonSyn {
    SYN_DECLARE_CLASS(TTestHookMultiSyn)
public:
    TTestHookMultiSyn();
    explicit TTestHookMultiSyn(bool ownInstances);
    // Set: a '|' in the script makes the hook step the script highlighter twice itself and keep
    // it (flag 2), so the '|' is skipped.
    bool SkipBars = false;
    // Set: a ')' outside the script leaves a scheme although none was entered (an empty stack).
    bool LeaveOnParen = false;

protected:
    void CheckSchemeChange(int& newScheme, int& flags, int& subLineEnd) override;

private:
    void Build();
    int NextChar(char c, int from) const;
};

}  // namespace orvik::mltest
