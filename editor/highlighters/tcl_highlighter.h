// The Tcl/Tk highlighter: Tcl, Tk/Expect and Tix commands and BWidget classes in their own
// colours, the shapes of Tcl arguments (options, variables, widget paths), brace folding and
// runs of comment lines.
#pragma once

#include "editor/highlighters/common_fold_highlighter.h"

namespace orvik {

class TSynTclTkSyn : public TSynCommonFoldHighlighter {
    SYN_DECLARE_CLASS(TSynTclTkSyn)
public:
    enum : int {
        tkTclCommand = 6,
        tkTkCommand = 7,
        tkTixCommand = 8,
        tkWidgetClass = 9,
        tkOption = 51,
        tkVariable = 52,
        tkPathName = 53,
    };

    TSynTclTkSyn();

    std::string GetLanguageName() const override { return "Tcl/Tk"; }
    bool IsFilterStored() const override;
    void ScanChar(unsigned char ch) override;
    bool ScanToken() override;
    void ScanString() override;
    void LoadKeywords(int arg) override;
    TSynHighlighterAttributes* GetTokenAttribute() const override;

    // Scan routines.
    void ScanVariable();
    void ScanDash();
    void ScanPoint();
    void ScanTclNumber();

    // The base "Non-reserved keyword" attribute under its Tcl name.
    TSynHighlighterAttributes* SecondKeyAttri = nullptr;
    TSynHighlighterAttributes* TixKeyAttri = nullptr;
    TSynHighlighterAttributes* WidgetKeyAttri = nullptr;
    TSynHighlighterAttributes* OptionsAttri = nullptr;
    TSynHighlighterAttributes* VariableAttri = nullptr;
    TSynHighlighterAttributes* PathAttri = nullptr;
};

// Registers the Tcl/Tk highlighter with the placeable highlighters.
void RegisterTclTkHighlighters();

}  // namespace orvik
