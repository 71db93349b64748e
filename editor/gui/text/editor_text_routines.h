// The routines through which the edit commands, document frames and tools work on a source editor:
// character positions and caret points, word bounds, the next non-blank character, comments, HTML
// tags, wrapping, replacing text as one undo step, the caret line in view, the token at a point and
// the choice between tabs and spaces.
//
// A point is (X, Y): X the 1-based column and Y the 1-based line. Columns and character positions
// count UTF-8 bytes and never fall inside a character; a character position is 1-based over the
// whole text with each line break counting its own length (the editor's byte offset plus one).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "foundation/core/helpers.h"

namespace orvik {

class TSourceEditor;
class TSynCustomHighlighter;
class TSynHighlighterAttributes;
class TSynLexerAdapter;

// ---- Questions to the highlighter in force ---------------------------------------------------
// Set, these take the place of the highlighter layer's answers (the language kind and highlighter
// at a point; the token attribute from the lexer adapter's styles, or, without an adapter, from a
// scan of the lines by the highlighter). The JSX comment kind comes only from its hook.
struct TEditorTextHooks {
    // The language kind at the caret.
    std::function<std::uint8_t(TSourceEditor&)> LanguageKindAtCaret;
    // The highlighter in force at (X, Y); null when none.
    std::function<TSynCustomHighlighter*(TSourceEditor&, int x, int y)> HighlighterAt;
    // The attribute of the token at (X, Y); null when none.
    std::function<TSynHighlighterAttributes*(TSourceEditor&, int x, int y)> TokenAttrAt;
    // In a JSX or TSX file: 4 inside the markup scheme at the caret, 6 elsewhere; -1 in other files.
    std::function<int(TSourceEditor&)> JsxCommentKindAtCaret;
};
TEditorTextHooks& EditorTextHooks();

// ---- Positions ----
int CaretXYToCharPos(TSourceEditor& editor, const TPoint& point);
TPoint CharPosToCaretXY(TSourceEditor& editor, int charPos);
void CharRangeToCaretPoints(TSourceEditor& editor, TPoint& startPoint, TPoint& endPoint, int startPos, int endPos);
// A screen column (tabs expanded) to a character column, X limited to the line length plus one.
// A line outside the text leaves the point as it is.
TPoint PhysicalToLogicalClamped(TSourceEditor& editor, const TPoint& screenPoint);
// The ASCII character at the screen point; '\0' outside the line or for any other character.
char CharAtPoint(TSourceEditor& editor, const TPoint& screenPoint);
bool IsCaretPastLineEnd(TSourceEditor& editor);
TPoint CaretXY(TSourceEditor& editor);
void SetCaretXY(TSourceEditor& editor, const TPoint& point);

// ---- Words (Delimiters: UTF-8 characters, matched as whole characters; blanks always end words) ----
// The start of the word at Point: the column after the nearest delimiter before it, 1 when none.
TPoint GetWordStartXY(TSourceEditor& editor, const TPoint& point, const std::string& delimiters);
// The first delimiter at or after Point.X, or the line length plus one.
TPoint GetWordEndXY(TSourceEditor& editor, const TPoint& point, const std::string& delimiters);
// The editor's own word bounds at Point and the text between them; false outside the text.
bool GetWordAtPoint(TSourceEditor& editor, const TPoint& point, int& startX, int& endX, std::string& word);
void SelectWordAtCaret(TSourceEditor& editor);
void SelectWordOrDeleteSelection(TSourceEditor& editor);

// ---- Character search (a space for none) ----
char NextNonBlankCharInLine(TSourceEditor& editor, const TPoint& point, bool skipCurrent);
// Point becomes the character's position; none found: a space and Point.X = 0.
char FindCharInLinesForward(TSourceEditor& editor, TPoint& point, bool skipCurrent);
// Point becomes the character's position; none found: a space, Point unchanged.
char FindCharInLinesBackward(TSourceEditor& editor, TPoint& point, bool skipCurrent);
char NextCharFromCaret(TSourceEditor& editor, bool skipCurrent);

// ---- Comments ----
// The markers of the language at the caret; empty strings for none. Always true.
bool GetCommentMarkers(TSourceEditor& editor, std::string& lineMarker, std::string& blockStart, std::string& blockEnd);
// The markers of a language kind.
void CommentMarkersOfKind(int kind, std::string& lineMarker, std::string& blockStart, std::string& blockEnd);
void CommentSelection(TSourceEditor& editor, bool preferBlock);
void UncommentSelection(TSourceEditor& editor);
void AddLinePrefix(TSourceEditor& editor, const std::string& prefix, bool alignToIndent);
bool RemoveLinePrefix(TSourceEditor& editor, const std::string& prefix);
void RemoveBlockCommentAtCaret(TSourceEditor& editor, const std::string& blockStart, const std::string& blockEnd);
void RemoveBlockMarkers(TSourceEditor& editor, const std::string& blockStart, const std::string& blockEnd);
void ExtendSelectionToLines(TSourceEditor& editor);
// The attribute is a comment of Highlighter (its comment attribute; Python: also documentation strings).
bool IsCommentAttri(TSynCustomHighlighter* highlighter, const TSynHighlighterAttributes* attr);

// ---- Tags, wrapping, indentation ----
void InsertHtmlTag(TSourceEditor& editor, const std::string& name, const std::string& attributes, bool selfClosing,
                   bool withClosingTag);
void WrapSelection(TSourceEditor& editor, const std::string& before, const std::string& after, bool keepInner);
// Text's lines joined with the document's line break, every line after the first indented by the
// column of the selection start (or caret) minus one.
std::string IndentFollowingLines(TSourceEditor& editor, const std::string& text);

// ---- Replacing text ----
// As one undo step, or unrecorded (the undo history is then emptied: it cannot skip a change).
void ReplaceEditorSelection(TSourceEditor& editor, const std::string& text, bool asUndoBlock);
void ReplaceAllEditorText(TSourceEditor& editor, const std::string& text, bool asUndoBlock);
// Deletes Count lines from Line (1-based) as one edit.
void DeleteEditorLines(TSourceEditor& editor, int line, int count);

// ---- View and tokens ----
int TopLine(TSourceEditor& editor);  // 1-based
int LinesInWindow(TSourceEditor& editor);
void CenterCaretLine(TSourceEditor& editor);
bool IsLineVisible(TSourceEditor& editor, int line);
TSynHighlighterAttributes* GetTokenAttrAt(TSourceEditor& editor, const TPoint& point);
// The highlighter's symbol attribute, or a scheme marker that counts as a symbol (the braces of a
// JSX expression).
bool IsSymbolTokenAt(TSourceEditor& editor, const TPoint& point);

// IsSymbolTokenAt for many points of one editor in a row (a bracket search after each key): the
// styles are read straight from the editor, each style is judged once and the last line asked
// about is kept. Valid while the text and the highlighter stay as they are.
class TSymbolTokenTest {
public:
    explicit TSymbolTokenTest(TSourceEditor& editor);
    bool operator()(int x, int y);

private:
    TSourceEditor& FEditor;
    TSynLexerAdapter* FAdapter = nullptr;  // null: every point goes to IsSymbolTokenAt
    long FStyledEnd = 0;
    signed char FAnswers[256];  // by style: -1 not judged yet
    int FLine = 0;              // 1-based; 0: none kept
    long FLineStart = -1;       // -1: the line does not exist
    long FLineLength = 0;
    const char* FLineText = nullptr;
};

// ---- Tabs ----
void AutoDetectTabsOption(TSourceEditor& editor);

}  // namespace orvik
