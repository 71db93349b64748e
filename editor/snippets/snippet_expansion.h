// Expanding a snippet body for insertion at a typed prefix: the indentation of the following lines,
// the caret mark "|", and the "$" placeholders of the JSON form ("$0", "$1".."$9", "${n:default}",
// "${n|choices|}", "${NAME}" for an environment variable). The result is the text to insert, a
// caret point and the edit cells; the editor side puts them into the document.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvik {

// A point or range in the inserted text: Line counts from 0 within the body; columns are 0-based
// byte offsets in that line. On the body's first line they are relative to the token's start.
struct TSnippetCell {
    int Group = 0;  // 1..9
    int Line = 0;
    int StartCol = 0;
    int EndCol = 0;  // exclusive
    bool FirstInGroup = false;
};

struct TSnippetCaret {
    bool Set = false;
    int Line = 0;
    int Col = 0;
};

// The result of ScanSnippetPlaceholders over a body's lines.
struct TSnippetPlaceholders {
    bool Found = false;  // at least one placeholder was replaced
    TSnippetCaret FinalCaret;
    std::vector<TSnippetCell> Cells;
};

// Replaces the placeholders of Lines in place. An environment variable's value is inserted as plain
// text; defaults and choices are scanned again.
TSnippetPlaceholders ScanSnippetPlaceholders(std::vector<std::string>& lines);

// The start of the token that ends at Caret in Line (a byte offset): characters above the space
// that are not in EndOfTokenChr.
int SnippetTokenStart(std::string_view line, int caret, std::string_view endOfTokenChr);

// The indentation for the lines after the first: the characters of Line before TokenStart, tabs
// and characters below "!" kept, every other character a space; spaces make up a line shorter
// than TokenStart.
std::string BuildSnippetIndent(std::string_view line, int tokenStart);

struct TSnippetInsertion {
    std::string Text;  // lines joined by CR LF, without a trailing line break
    TSnippetCaret Caret;
    bool Placeholders = false;  // hand Text, Caret and Cells to the template editing
    std::vector<TSnippetCell> Cells;
};

// Prepares Body for insertion: Indent before every line after the first (with two lines or more);
// with Placeholders the "$" placeholders are expanded, otherwise (or when none were found) the
// first "|" is the caret mark.
TSnippetInsertion PrepareSnippetInsertion(std::string_view body, std::string_view indent, bool placeholders);

}  // namespace orvik
