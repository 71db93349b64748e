// Painting item texts on a recording canvas (10 pixels per character).
#include "editor/completion/completion_item_text.h"
#include "editor/completion/completion_painter.h"
#include "support/recording_canvas.h"

#include <gtest/gtest.h>

namespace orvik {
namespace {

using test::TRecordingCanvas;

// "var" starts at 2 and ends at 32, so the mark can move the pen on to 55. The name is drawn with
// the space of its end mark, six characters or 60 pixels, which puts "Number" at 115.
TEST(CompletionPainter, NameBoldBetweenItsMarksAtTheFirstColumn) {
    TRecordingCanvas c;
    PaintCompletionItem(c, 0, 7, {55, 150}, false, FormatCompletionItemEx("var", "alpha", "Number", ""));
    // An ASSERT, because the lines below index Drawn and need all three pieces to exist.
    ASSERT_EQ(c.Texts(), "var|alpha |Number");
    EXPECT_EQ(c.Drawn[0].X, 2);  // the left margin
    // The row starts with no style at all, although the canvas came in italic.
    EXPECT_EQ(c.Drawn[0].Style, 0u);
    EXPECT_EQ(c.Drawn[1].X, 55);  // the column mark moved right
    EXPECT_EQ(c.Drawn[1].Style, fsBold);
    EXPECT_EQ(c.Drawn[2].X, 55 + 60);  // behind the name and the space of its end
    EXPECT_EQ(c.Drawn[2].Style, 0u);
    for (const auto& d : c.Drawn) {
        EXPECT_EQ(d.Y, 7);
        EXPECT_EQ(d.Color, clBlack);
    }
    // The canvas gets its colour and style back.
    EXPECT_EQ(c.Color, 0x123456);
    EXPECT_EQ(c.Style, fsItalic);
}

// When the widest kind text does not fit, the first position moves to margin + text + one space
// and the others shift by the same amount. With 12 pixels per character that is 2 + 96 + 12 = 110,
// a shift of 55, so 150 becomes 205. With 5 pixels the need is 47, below 55, and nothing moves.
TEST(CompletionPainter, ColumnsFitTheWidestKindTextOfTheFont) {
    const std::vector<std::string> items = {
        FormatCompletionItemEx("property", "activeElement", "Element", ""),
        FormatCompletionItemEx("function", "map", "", "desc"),
        FormatCompletionItemEx("keyword", "return", "", ""),
        FormatCompletionItemEx("var", "x", "", ""),
        FormatCompletionItem("plain", "", ""),
    };
    // The views point into the strings of items, so items must stay unchanged while texts is in
    // use.
    std::vector<std::string_view> texts(items.begin(), items.end());
    struct Case {
        int CharWidth;
        std::vector<int> Want;
    };
    // Narrow: 8 characters of 5 pixels fit before 55. Wide: "property" and a space need 2 + 80 + 10.
    for (const Case& c : {Case{5, {55, 150}}, Case{10, {92, 187}}, Case{12, {110, 205}}}) {
        SCOPED_TRACE(c.CharWidth);
        TRecordingCanvas canvas;
        canvas.CharWidth = c.CharWidth;
        const std::vector<int> fitted = FitCompletionColumns(canvas, {55, 150}, texts);
        EXPECT_EQ(fitted, c.Want);
        EXPECT_EQ(canvas.Style, fsItalic) << "the canvas keeps its style";
        // Every row leaves at least a space between its kind and its name.
        for (const std::string& item : items) {
            TRecordingCanvas row;
            row.CharWidth = c.CharWidth;
            PaintCompletionItem(row, 0, 0, fitted, false, item);
            // Rows without a kind text have no gap to measure, and fewer than two pieces would
            // make the index below run past the end.
            if (row.Drawn.size() < 2 || !CompletionItemHasKindText(item)) continue;
            const int kindEnd = row.Drawn[0].X + row.TextWidth(row.Drawn[0].Text);
            EXPECT_GE(row.Drawn[1].X - kindEnd, c.CharWidth) << item;
        }
    }
    // No positions, or no kind texts: unchanged.
    TRecordingCanvas canvas;
    EXPECT_TRUE(FitCompletionColumns(canvas, {}, texts).empty());
    EXPECT_EQ(FitCompletionColumns(canvas, {55, 150}, {std::string_view(items[4])}), (std::vector<int>{55, 150}));
}

// A column mark moves the pen to the right or not at all. "property" ends at 82, already past 55,
// so the name follows there with no gap.
TEST(CompletionPainter, KindTextWiderThanTheColumnNeverMovesBack) {
    TRecordingCanvas c;
    PaintCompletionItem(c, 0, 0, {55, 150}, false, FormatCompletionItemEx("property", "x", "", ""));
    ASSERT_EQ(c.Texts(), "property|x ");
    EXPECT_EQ(c.Drawn[1].X, 2 + 80);  // right behind the kind text
}

// Every mark uses up one position, even if that does not move the pen. With 30, 20 and 100, "b"
// goes to 30 and ends at 40; the 20 lies behind that, so "c" stays at 40; the third mark still
// takes 100 for "d".
TEST(CompletionPainter, ColumnMarksBeyondThePositionsMoveNothing) {
    struct Case {
        std::vector<int> Columns;
        std::vector<int> WantX;
    } cases[] = {
        {{30}, {2, 30, 40, 50}},  // the second and third marks find no position
        {{}, {2, 12, 22, 32}},    // no positions: every mark is ignored
        {{30, 20, 100}, {2, 30, 40, 100}},
    };
    // The literals are split after \x04 because C is a hex digit and would be read as part of the
    // escape.
    const std::string item = std::string("a") + "\x04" "Cb\x04" "Cc\x04" "Cd";
    for (const auto& cs : cases) {
        TRecordingCanvas c;
        PaintCompletionItem(c, 0, 0, cs.Columns, false, item);
        ASSERT_EQ(c.Texts(), "a|b|c|d");
        for (size_t i = 0; i < cs.WantX.size(); ++i) EXPECT_EQ(c.Drawn[i].X, cs.WantX[i]) << i;
    }
}

TEST(CompletionPainter, SelectedRowStartsWhiteAndColourCodesOverride) {
    TRecordingCanvas c;
    // The length 19 is given because the text holds a zero byte, at which a plain literal would
    // end. Changing the text means counting again.
    PaintCompletionItem(c, 0, 0, {}, true, std::string("one\x01\x10\x20\x30two\x02\xff\x00\x01three", 19));
    ASSERT_EQ(c.Texts(), "one|two|three");
    EXPECT_EQ(c.Drawn[0].Color, clWhite);
    // The three bytes after the code fill the colour from its lowest byte up: 10, 20, 30 give
    // 0x302010. The codes \x01 and \x02 both set the text colour this way.
    EXPECT_EQ(c.Drawn[1].Color, 0x302010);
    EXPECT_EQ(c.Drawn[2].Color, 0x0100ff);
    TRecordingCanvas plain;
    PaintCompletionItem(plain, 0, 0, {}, false, "one");
    EXPECT_EQ(plain.Drawn[0].Color, clBlack);
}

// A capital letter switches a style on, the small one switches it off, and styles add up. An
// unknown letter such as X is consumed without effect, yet it still ends the piece of text before
// it.
TEST(CompletionPainter, StyleLetters) {
    TRecordingCanvas c;
    PaintCompletionItem(c, 0, 0, {}, false, "a\x03Ib\x03Uc\x03id\x03Xe\x03uf");
    ASSERT_EQ(c.Texts(), "a|b|c|d|e|f");
    const TFontStyles want[] = {0, fsItalic, fsItalic | fsUnderline, fsUnderline, fsUnderline, 0};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(c.Drawn[i].Style, want[i]) << i;
}

// The tail continues where the head ended, 2 + 40, as if the description were not there. A
// description with no second separator hides everything up to the end of the text.
TEST(CompletionPainter, DescriptionIsSkippedTheTailIsDrawn) {
    TRecordingCanvas c;
    PaintCompletionItem(c, 0, 0, {}, false, "head\x05the description\x05tail");
    ASSERT_EQ(c.Texts(), "head|tail");
    EXPECT_EQ(c.Drawn[1].X, 2 + 40);
    TRecordingCanvas open;
    PaintCompletionItem(open, 0, 0, {}, false, FormatCompletionItem("n", "T", "never shown"));
    EXPECT_EQ(open.Texts(), "n |T");
}

// Each text ends inside a code, before all of its bytes are there. The text before the code is
// still drawn, nothing of the code is, and the canvas gets its colour and style back on this path
// too.
TEST(CompletionPainter, CodeCutShortEndsThePainting) {
    const std::string cases[] = {
        "abc\x01", "abc\x01\x10", "abc\x02\x10\x20", "abc\x03", "abc\x04", std::string("abc\x01\x10\x20", 6),
    };
    for (const auto& text : cases) {
        TRecordingCanvas c;
        PaintCompletionItem(c, 0, 0, {40}, false, text);
        EXPECT_EQ(c.Texts(), "abc") << text.size();
        EXPECT_EQ(c.Color, 0x123456);
        EXPECT_EQ(c.Style, fsItalic);
    }
    // A full colour code at the very end is applied and draws nothing more.
    TRecordingCanvas full;
    // The letters x, y and z are taken as the three colour bytes, so they are not drawn although
    // they are printable.
    PaintCompletionItem(full, 0, 0, {}, false, "abc\x01xyz");
    EXPECT_EQ(full.Texts(), "abc");
    TRecordingCanvas empty;
    PaintCompletionItem(empty, 5, 0, {}, false, "");
    EXPECT_TRUE(empty.Drawn.empty());
}

}  // namespace
}  // namespace orvik
