/*
 * Blanks JSX markup out of script text byte by byte, so that the script around it can be read with
 * its offsets unchanged. Most tests describe the text as language sections, built by a helper from
 * start offsets, and pass them to BlankJsxMarkupRanges. The last test takes the full path instead,
 * where BlankJsxMarkup gets its sections through a process-wide hook that the test installs and
 * removes.
 */
#include "codemodel/scanners/jsx_markup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orvik;

namespace {

// Sections from (scheme, start offset) pairs; each ends before the next one starts.
std::vector<TLanguageSection> Sections(std::vector<std::pair<int, int64_t>> starts, int64_t textEnd) {
    std::vector<TLanguageSection> v;
    for (size_t i = 0; i < starts.size(); ++i) {
        TLanguageSection s;
        s.SchemeIndex = starts[i].first;
        s.LanguageKind = s.SchemeIndex == -1 ? 6 : 1;
        s.StartOffset = starts[i].second;
        // End offsets are inclusive, so a section ends one byte before the next start; the last
        // one takes the end the caller gives.
        s.EndOffset = i + 1 < starts.size() ? starts[i + 1].second - 1 : textEnd;
        v.push_back(s);
    }
    return v;
}

struct BlankCase {
    std::string text;
    std::string markup;  // the markup's text; it starts at its first occurrence
    std::string expected;
};

TEST(JsxMarkupTest, BlanksMarkupAndTheSeparatorNextToIt) {
    const BlankCase cases[] = {
        {"f(a, <div>x</div>)", "<div>x</div>", "f(a              )"},      // the ',' before it
        {"x = [<a/>, b]", "<a/>", "x = [      b]"},                          // else the ',' after it
        {"render(<div/>);", "<div/>", "render        ;"},                     // else '(' and ')'
        {"x = <b>t</b>;", "<b>t</b>", "x =         ;"},                       // nothing else goes
        {"f(\n  <div>\n    hi\n  </div>\n)", "<div>\n    hi\n  </div>", "f \n       \n      \n        \n "},
    };
    for (const BlankCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        int64_t start = int64_t(text.find(c.markup));
        int64_t end = start + int64_t(c.markup.size());
        // In the first case the markup is sections 5 to 16 and script goes on at 17. With the
        // comma and the blank before it, 14 blanks stand between "f(a" and ")".
        BlankJsxMarkupRanges(text, Sections({{-1, 0}, {0, start}, {-1, end}}, int64_t(text.size())));
        EXPECT_EQ(text, c.expected);
        EXPECT_EQ(text.size(), c.text.size());
        // Line breaks inside the markup survive, which keeps line numbers right as well as
        // offsets.
        for (size_t k = 0; k < text.size(); ++k)
            if (c.text[k] == '\n' || c.text[k] == '\r') {
                EXPECT_EQ(text[k], c.text[k]);
            }
    }
}

TEST(JsxMarkupTest, NestedSchemesAreOneMarkup) {
    std::string text = "x = (<p>{a, b}</p>), y";
    int64_t p = int64_t(text.find("<p>"));
    int64_t e = int64_t(text.find("{a"));
    int64_t m = int64_t(text.find("}</")) + 1;
    int64_t js = int64_t(text.find("), y"));
    // Schemes 0, 1 and 0 follow each other without a return to -1, so bytes 5 to 17 are one
    // markup. Its neighbours are brackets, so they are blanked and the comma behind them stays.
    BlankJsxMarkupRanges(text, Sections({{-1, 0}, {0, p}, {1, e}, {0, m}, {-1, js}}, int64_t(text.size())));
    // The expression's comma is blanked as part of the markup; the '(' ')' pair around it goes.
    EXPECT_EQ(text, "x =                , y");
}

TEST(JsxMarkupTest, MarkupAtTheEndIsBlankedToTheEnd) {
    std::string text = "x = <div>a</div>";
    BlankJsxMarkupRanges(text, Sections({{-1, 0}, {0, 4}}, int64_t(text.size()) + 1));
    EXPECT_EQ(text, "x =             ");
    // Markup from the first byte with no switch back: only the empty script section before it.
    text = "<div>a</div>";
    TLanguageSection first;
    first.StartOffset = 0;
    // An end of -1 makes this section empty, so the markup starts at byte 0 and all 12 bytes are
    // blanked.
    first.EndOffset = -1;
    BlankJsxMarkupRanges(text, {first});
    EXPECT_EQ(text, std::string(12, ' '));
}

TEST(JsxMarkupTest, NoRangesChangeNothing) {
    std::string text = "f(a, b)";
    BlankJsxMarkupRanges(text, {});
    EXPECT_EQ(text, "f(a, b)");
    BlankJsxMarkupRanges(text, Sections({{-1, 0}}, 7));
    EXPECT_EQ(text, "f(a, b)");
}

TEST(JsxMarkupTest, ScanGoesThroughTheSectionsHook) {
    SetScanTextSectionsHook(nullptr);
    std::vector<TLanguageSection> ranges(1);
    std::string text = "x = <b/>;";
    EXPECT_FALSE(ScanJsxRanges(ranges, text));
    // The list starts with one entry to show that a scan without a hook empties it.
    EXPECT_TRUE(ranges.empty());
    BlankJsxMarkup(text);
    EXPECT_EQ(text, "x = <b/>;");

    std::string askedFor;
    SetScanTextSectionsHook([&](std::vector<TLanguageSection>& sections, const std::string& t,
                                const std::string& className) {
        askedFor = className;
        // The markup "<b/>" takes bytes 4 to 7, and the script goes on with the ';' at 8.
        sections = Sections({{-1, 0}, {0, 4}, {-1, 8}}, int64_t(t.size()));
        return true;
    });
    BlankJsxMarkup(text);
    // The hook refers to a local of this test, so it must be gone before the test returns.
    SetScanTextSectionsHook(nullptr);
    EXPECT_EQ(askedFor, "TqxSynJsxSyn");
    EXPECT_EQ(text, "x =     ;");
}

}  // namespace
