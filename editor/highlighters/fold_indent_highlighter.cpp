/*
 * Folds text by indentation: when a line ends, its indentation is compared with that of the next
 * line taking part, and blocks open or close to match. ScanToken reads the tokens and runs
 * IndentFoldStep at the end-of-line token; one bit per open level in RangeFlags tells a dedent how
 * many blocks to end. Open strings and comments postpone the step and keep their first indentation
 * in SavedIndent. Because a step looks at lines below, PerformScan moves its start up to an
 * earlier line.
 */
#include "editor/highlighters/fold_indent_highlighter.h"

#include "editor/highlighters/highlighter_services.h"
#include "platform/synedit/text_lines.h"

namespace orvik {

SYN_DEFINE_CLASS(TSynFoldIdentHighlighter, TSynCommonFoldHighlighter)

namespace {
// Rounds up to whole steps, so 5 columns become 8 while 4 stay 4; uneven indentation thus still
// maps to one bit per level.
int RoundUpToStep(int indent) { return (indent + IndentStep - 1) / IndentStep * IndentStep; }
bool IsStringRange(unsigned kind) { return kind >= rkDoubleQuoted && kind <= rkTripleSingle; }
}  // namespace

void TSynFoldIdentHighlighter::SetLine(const std::string& line, int lineIndex) {
    LineEndHandled = false;
    TSynCommonFoldHighlighter::SetLine(line, lineIndex);
}

bool TSynFoldIdentHighlighter::ScanToken() {
    if (IsStringRange(RangeKind)) ContinueStringRange();
    else ScanTable[(unsigned char)Line[ScanPos]]();

    if (AtLineStart && TokenKind != tkComment && TokenKind != tkSpace && TokenKind != tkTripleString &&
        (TokenKind != tkEol || LineLen == 0) && TopFoldBlockType() == ftBlockComment) {
        // The block comment ended with the line before; so did that line's indentation step,
        // which could not run while the comment was open.
        EndCodeFoldBlock();
        // Closes made here belong to the line before, so they are taken off PendingCloses: one for
        // the comment, then the indentation blocks. A result of -1 means a block opened and must
        // not be subtracted.
        --CurRange()->PendingCloses;
        if (TopFoldBlockType() == ftBracket && FLineIndex > 0) {
            const int closed = IndentFoldStep(FLineIndex - 1);
            if (closed > 0) CurRange()->PendingCloses -= closed;
        }
    }

    if (TokenKind == tkEol && !LineEndHandled) {
        LineEndHandled = true;
        const int top = TopFoldBlockType();
        if (top == ftInlineComment5 || IsStringRange(RangeKind)) {
            // The lines of an open string or comment keep the indentation of the line it began on.
            if (CurRange()->SavedIndent == 0) {
                // Stored plus one because 0 means nothing saved: 8 columns are kept as 9 and read
                // back as 8. A blank line gives -1 and saves nothing, leaving it to a later line.
                const int indent = TextIndent(Line, IndentStep);
                if (indent >= 0) CurRange()->SavedIndent = indent + 1;
            }
        } else if (top != ftCommentRun) {
            IndentFoldStep(FLineIndex);
        }
    }
    return true;
}

int TSynFoldIdentHighlighter::LineIndent(int line) const {
    if (line == FLineIndex) return TextIndent(Line, IndentStep);
    const TSynEditStrings* lines = CurrentLines();
    if (!lines || line < 0 || line >= lines->Count()) return -1;
    return TextIndent(lines->Get(line).c_str(), IndentStep);
}

bool TSynFoldIdentHighlighter::IsIndentSkipLine(const std::string& text) const {
    char first = 0;
    return GetTextIndent(text.c_str(), IndentStep, first) < 0 || IsIndentCommentChar(first);
}

int TSynFoldIdentHighlighter::IndentFoldStep(int line) {
    int indent;
    if (CurRange()->SavedIndent > 0) {
        indent = CurRange()->SavedIndent - 1;
        CurRange()->SavedIndent = 0;
    } else {
        indent = LineIndent(line);
        if (indent < 0) return 0;
    }
    const int level = RoundUpToStep(indent);

    // Stays 0 when no further line takes part, so the last indented line closes the blocks still
    // open.
    int next = 0;
    if (const TSynEditStrings* lines = CurrentLines()) {
        for (int i = line + 1; i < lines->Count(); ++i) {
            const std::string& text = lines->Get(i);
            char first = 0;
            const int n = GetTextIndent(text.c_str(), IndentStep, first);
            if (n < 0 || IsIndentCommentChar(first)) continue;
            next = RoundUpToStep(n);
            break;
        }
    }

    if (level < next) {
        // A level without a bit could never be closed by a dedent: open no block there.
        const int bit = level / IndentStep;
        if (bit >= IndentLevelCount) return 0;
        StartCodeFoldBlock(ftBracket);
        RangeFlags |= 1u << bit;
        return -1;
    }
    if (next < level) {
        int count = 0;
        // Closes the levels from the next line's own upwards: going from 8 columns to 0 with bits
        // 0 and 1 set ends two blocks, going to 4 ends only bit 1.
        for (int bit = next / IndentStep; bit < IndentLevelCount; ++bit) {
            if (RangeFlags & (1u << bit)) {
                RangeFlags &= ~(1u << bit);
                ++count;
            }
        }
        if (count > 0) {
            CloseLineRunBlock(true, false);
            for (int i = 0; i < count; ++i) EndCodeFoldBlock();
        }
        return count;
    }
    return 0;
}

int TSynFoldIdentHighlighter::PerformScan(int startIndex, int endIndex) {
    const TSynEditStrings* lines = CurrentLines();
    if (lines && startIndex > 0 && startIndex <= lines->Count()) {
        int s = startIndex - 1;
        while (s > 0 && IsIndentSkipLine(lines->Get(s))) --s;
        startIndex = s;
    }
    return TSynCommonFoldHighlighter::PerformScan(startIndex, endIndex);
}

}  // namespace orvik
