// The lines of a Scintilla document as the highlighters' line source: the text exists once, in
// the document; a line is copied into a terminated scratch buffer while it is scanned. Lines are
// Scintilla's (CR, LF and CR LF all break), and the range lists follow its line inserts and
// deletes.
#pragma once

#include <array>
#include <string>

#include "platform/synedit/text_lines.h"

class QsciScintillaBase;

namespace orvik {

class TScintillaLines : public TSynEditStrings {
public:
    explicit TScintillaLines(QsciScintillaBase& editor);
    ~TScintillaLines() override;

    int Count() const override;
    // The line without its break, in one of a few scratch buffers (valid until a few more lines
    // were read).
    const std::string& Get(int index) const override;
    TSynLineBreakStyle GetTextLineBreakStyle() const override;

    // A change of the document (from its modification notice): Position and LinesAdded as
    // Scintilla reports them, after the change.
    void TextInserted(long position, long linesAdded);
    void TextDeleted(long position, long linesAdded);
    // The whole text was replaced: every line is new.
    void TextReplaced();
    // While the text cannot change (a styling pass), Count answers this number without asking
    // the editor; a negative number asks again.
    void HoldCount(int count) { FHeldCount = count; }

private:
    QsciScintillaBase& FEditor;
    mutable std::array<std::string, 4> FScratch;
    mutable std::size_t FNext = 0;
    int FHeldCount = -1;
};

}  // namespace orvik
