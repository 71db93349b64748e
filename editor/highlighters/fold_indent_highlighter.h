// The indentation-folding highlighter base: a line whose next line (skipping blank lines and
// comment lines) is indented deeper opens a block, which closes after the last line indented
// deeper than the line that opened it.
#pragma once

#include "editor/highlighters/common_fold_highlighter.h"

#include <cstdint>
#include <string>

namespace orvik {

// Indentation levels 0..40 columns (step 4), one open-block bit each in the range flags.
inline constexpr int IndentStep = 4;
inline constexpr int IndentLevelCount = 11;
inline constexpr std::uint32_t rfIndentLevels = (1u << IndentLevelCount) - 1;

class TSynFoldIdentHighlighter : public TSynCommonFoldHighlighter {
    SYN_DECLARE_CLASS(TSynFoldIdentHighlighter)
public:
    bool ScanToken() override;
    void SetLine(const std::string& line, int lineIndex) override;
    // A line's blocks depend on the lines below it: a rescan starts at the nearest earlier line
    // that takes part in the indentation.
    int PerformScan(int startIndex, int endIndex) override;

    // The indentation step of line Line: -1 when a block opened, else the number of blocks closed.
    int IndentFoldStep(int line);
    // True for a line the indentation step looks past (blank, or a comment line).
    bool IsIndentSkipLine(const std::string& text) const;
    // Comment lines begin (after their indentation) with such a character; '#' in the base.
    virtual bool IsIndentCommentChar(char c) const { return c == '#'; }

    std::uint32_t IndentLevels() const { return RangeFlags & rfIndentLevels; }
    bool LineEndHandled = false;

private:
    int LineIndent(int line) const;
};

}  // namespace orvik
