// The editor's command numbers (the keystroke table, the command dispatch and the handlers that
// watch commands use them) and its option flags. Numbers below 100 move the caret; adding
// ecSelection gives the selecting form, and the ecColSel... forms select a column block.
#pragma once

#include <cstdint>

namespace orvik {

using TSynEditorCommand = int;

enum : TSynEditorCommand {
    ecNone = 0,
    ecLeft = 1,
    ecRight = 2,
    ecUp = 3,
    ecDown = 4,
    ecWordLeft = 5,
    ecWordRight = 6,
    ecLineStart = 7,
    ecLineEnd = 8,
    ecPageUp = 9,
    ecPageDown = 10,
    ecPageLeft = 11,
    ecPageRight = 12,
    ecPageTop = 13,
    ecPageBottom = 14,
    ecEditorTop = 15,
    ecEditorBottom = 16,

    ecSelection = 100,
    ecSelLeft = ecLeft + ecSelection,
    ecSelRight = ecRight + ecSelection,
    ecSelUp = ecUp + ecSelection,
    ecSelDown = ecDown + ecSelection,
    ecSelWordLeft = ecWordLeft + ecSelection,
    ecSelWordRight = ecWordRight + ecSelection,
    ecSelLineStart = ecLineStart + ecSelection,
    ecSelLineEnd = ecLineEnd + ecSelection,
    ecSelPageUp = ecPageUp + ecSelection,
    ecSelPageDown = ecPageDown + ecSelection,
    ecSelPageTop = ecPageTop + ecSelection,
    ecSelPageBottom = ecPageBottom + ecSelection,
    ecSelEditorTop = ecEditorTop + ecSelection,
    ecSelEditorBottom = ecEditorBottom + ecSelection,
    ecSelectAll = 199,

    ecScrollUp = 211,
    ecScrollDown = 212,
    ecScrollLeft = 213,
    ecScrollRight = 214,

    ecColSelUp = 221,
    ecColSelDown = 222,
    ecColSelLeft = 223,
    ecColSelRight = 224,
    ecColSelPageDown = 225,
    ecColSelPageBottom = 226,
    ecColSelPageUp = 227,
    ecColSelPageTop = 228,
    ecColSelLineStart = 229,
    ecColSelLineEnd = 230,
    ecColSelEditorTop = 231,
    ecColSelEditorBottom = 232,

    ecMatchBracket = 250,
    // Go to bookmark 0..9 and toggle bookmark 0..9.
    ecGotoMarker0 = 301,
    ecGotoMarker9 = 310,
    ecToggleMarker0 = 361,
    ecToggleMarker9 = 370,

    // Fold to level 1..9, unfold all, fold and unfold at the caret.
    ecFoldLevel1 = 371,
    ecFoldLevel9 = 379,
    ecUnfoldAll = 380,
    ecFoldCurrent = 381,
    ecUnFoldCurrent = 382,

    ecDeleteLastChar = 501,
    ecDeleteChar = 502,
    ecDeleteWord = 503,
    ecDeleteLastWord = 504,
    ecDeleteBOL = 505,
    ecDeleteEOL = 506,
    ecDeleteLine = 507,
    ecClearAll = 508,
    ecLineBreak = 509,
    ecInsertLine = 510,
    ecChar = 511,  // carries the typed character (UTF-8)

    ecUndo = 601,
    ecRedo = 602,
    ecCut = 603,
    ecCopy = 604,
    ecPaste = 605,
    ecBlockIndent = 610,
    ecBlockUnindent = 611,
    ecTab = 612,
    ecShiftTab = 613,

    ecSynPSyncroEdStart = 19010,  // sync-edit of the words in the selection (Ctrl+J)
};

// Editor options (bit numbers of the option word). Only some map onto the widget; the others are
// kept so that settings and callers see what they set.
enum TSynEditorOption : int {
    eoAutoIndent = 0,
    eoBracketHighlight = 1,
    eoEnhanceHomeKey = 2,
    eoGroupUndo = 3,
    eoHalfPageScroll = 4,
    eoHideRightMargin = 5,
    eoKeepCaretX = 6,
    eoNoCaret = 7,
    eoNoSelection = 8,
    eoPersistentCaret = 9,
    eoScrollByOneLess = 10,
    eoScrollPastEof = 11,
    eoScrollPastEol = 12,
    eoScrollHintFollows = 13,
    eoShowScrollHint = 14,
    eoShowSpecialChars = 15,
    eoSmartTabs = 16,
    eoTabIndent = 17,
    eoTabsToSpaces = 18,
    eoTrimTrailingSpaces = 19,
    eoAltSetsColumnMode = 20,
    eoDragDropEditing = 21,
    eoRightMouseMovesCursor = 22,
    eoDoubleClickSelectsLine = 23,
    eoShowCtrlMouseLinks = 24,
};
using TSynEditorOptions = std::uint32_t;

enum TSynEditorOption2 : int {
    eoCaretSkipTab = 0,
    eoCaretSkipsSelection = 1,
    eoFoldedCopyPaste = 2,
    eoOverwriteBlock = 3,
    eoPersistentBlock = 4,
};
using TSynEditorOptions2 = std::uint32_t;

enum TSynEditorMouseOption : int {
    emUseMouseActions = 0,
    emAltSetsColumnMode = 1,
    emDragDropEditing = 2,
    emRightMouseMovesCursor = 3,
    emDoubleClickSelectsLine = 4,
    emShowCtrlMouseLinks = 5,
};
using TSynEditorMouseOptions = std::uint32_t;

constexpr std::uint32_t OptBit(int option) { return std::uint32_t(1) << option; }

}  // namespace orvik
