// Extra carets: Scintilla's multiple selections, added with the keyboard (a column of carets above
// or below an anchor), at the line ends of a selection, or toggled with Alt+click. They move together.
// While extra carets exist, trailing spaces of the lines they leave are trimmed.
#pragma once

namespace orvik {

class TSourceEditor;

enum TSynPluginMultiCaretMode {
    mcmNoCarets,
    mcmMoveAllCarets,
    mcmCancelOnCaretMove,
};

// A text point: Line 1-based, Col 1-based byte column; Col below 1 means none.
struct TLogicalPoint {
    int Line = 0;
    int Col = 0;
};

class TqxSynPluginMultiCaret {
public:
    explicit TqxSynPluginMultiCaret(TSourceEditor& editor);

    TSynPluginMultiCaretMode ActiveMode() const { return FActiveMode; }
    // Switching to a mode with carets turns trailing-space trimming on, back to none restores it.
    void SetActiveMode(TSynPluginMultiCaretMode mode);
    TSynPluginMultiCaretMode DefaultMode = mcmMoveAllCarets;

    int Offset() const { return FOffset; }
    TLogicalPoint Anchor() const { return FAnchor; }
    int ExtraCaretCount() const;

    void AddCaretVertical(bool up);
    void AddCaretsAtLineEnds();
    // Adds a caret at Pos, or removes the one standing there; the main caret stays.
    void ToggleCaretAt(int pos);
    // Removes every extra caret and clears the anchor.
    void ClearCarets();
    void UpdateAnchor();
    // The mode that the carets left call for.
    void UpdateMode();

private:
    // Index of the extra caret standing (empty) at Pos; -1 when none.
    int FindCaret(int pos) const;
    void AddCaret(int pos);
    void RemoveCaret(int index);
    void ScrollToLine(int line);

    TSourceEditor& FEditor;
    TSynPluginMultiCaretMode FActiveMode = mcmNoCarets;
    bool FTrimWasOn = false;
    int FOffset = 0;
    TLogicalPoint FAnchor;
};

}  // namespace orvik
