// The colours kept in "hl.ini" per highlighter class: every attribute of the highlighter and four
// line colours, with a cache of the line colours per class; and the editor values shared by every
// editor of the process (current line, matched text, undo after save).
#pragma once

#include <string>

#include "platform/synedit/highlighter_attributes.h"

namespace orvik {

class TSynCustomHighlighter;
struct TSynHighlighterClass;

struct THighlightLineColors {
    TColor LineBg = clNone;
    TColor LineFg = clNone;
    TColor MatchedBg = clNone;
    TColor MatchedFg = clNone;
};

// One per process, main thread. CurrLineBk is 0 until the first "Editor" section is read.
struct TEditorSharedValues {
    bool UndoAfterSave = true;
    TColor CurrLineBk = 0;
    TColor CurrLineFg = 0;  // nothing sets it; kept for the settings file
    TColor MatchedBg = 0xE6E6E6;
    TColor MatchedFg = 0;
};
TEditorSharedValues& EditorSharedValues();

// The full name of "hl.ini" in the common folder (made on first use, created folder).
std::string GetHighlighterIniFileName();
// Clears the "hl.ini" name, the line-colour cache and the shared values (program end; tests).
void FinalizeHighlighterColors();

// The class whose section holds the line colours: a multi highlighter's default highlighter's.
const TSynHighlighterClass* LineColorsClass(const TSynCustomHighlighter& highlighter);

// Loads every attribute of Highlighter and the line colours of its class from the file; fills
// Colors when given and the cache entry of the class.
void ReadHighlightAllColors(const std::string& iniFileName, TSynCustomHighlighter& highlighter,
                            THighlightLineColors* colors);
// True with the cached colours; otherwise reads them from "hl.ini" and returns false.
bool GetHighlightAllColors(THighlightLineColors& colors, TSynCustomHighlighter& highlighter);
// Saves every attribute and the line colours (a colour that is not set removes its key) in the
// section they are read from; the colours go into the cache entry of that class.
void SaveHighlighterSettings(const std::string& iniFileName, TSynCustomHighlighter& highlighter,
                             const THighlightLineColors& colors);
// Loads one attribute of Highlighter from the file.
void LoadHighlighterAttribute(const std::string& iniFileName, TSynCustomHighlighter& highlighter,
                              TSynHighlighterAttributes& attribute);

}  // namespace orvik
