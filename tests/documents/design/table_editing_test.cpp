// Table commands of the design view on small tables in a live page, and their text helpers.
#include "documents/design/table_editing.h"
#include "documents/design/design_editing.h"
#include "documents/support/design_page.h"

#include <gtest/gtest.h>

#include <functional>

namespace orvik {
namespace {

using test::DesignPageTest;

// Runs the row, column and cell commands on tiny tables and compares the outcome as one short
// string per table. Setup loads a table and places the caret or selects the whole table, the
// command under test acts on that selection, and Grid reads the table back from the page. The
// helpers for sizes, column search and tag stripping are tested first on plain values, because
// they need no page. Tables are loaded afresh for each case, so one case can't affect the next.
std::u16string W(const char* s) { return UTF8ToWide(s); }

// ---- Helpers without a page ------------------------------------------------------------------

TEST(TableHelpersTest, HalveSize) {
    struct TCase {
        std::optional<std::u16string> Width;
        int Divisor;
        std::optional<std::u16string> Result;
    };
    // Only plain numbers and percentages are divided; "10px", "abc" and a missing width come back
    // unchanged. Results have at most four decimals and no trailing zeros: 1 / 3 gives 0.3333, and
    // 101 / 2 gives 50.5. Halves in the last place go to the even digit: 0.00005 becomes 0 and
    // 0.00015 becomes 0.0002.
    const TCase cases[] = {
        {u"50%", 2, u"25%"},     {u"101", 2, u"50.5"},   {u"10px", 2, u"10px"}, {std::nullopt, 2, std::nullopt},
        {u"1", 3, u"0.3333"},    {u"0.0001", 2, u"0"},   {u"0.0003", 2, u"0.0002"}, {u"abc", 2, u"abc"},
        {u"100", 4, u"25"},
    };
    for (const auto& c : cases) {
        std::optional<std::u16string> result;
        HalveSize(c.Width, result, c.Divisor);
        EXPECT_EQ(result, c.Result) << (c.Width ? WideToUTF8(*c.Width) : "(empty)");
    }
}

TEST(TableHelpersTest, AddSizes) {
    struct TCase {
        std::optional<std::u16string> A, B, Sum;
    };
    // Sizes are added only when both are plain numbers or both are percentages. In other cases the
    // first one wins: 100 and 50% give 100, and 5 with a missing width gives 5. A missing first
    // width stays missing, even if the second is there.
    const TCase cases[] = {
        {u"100", u"50", u"150"}, {u"100", u"50%", u"100"}, {u"25%", u"25%", u"50%"},
        {u"1.5", u"2.25", u"3.75"}, {u"10px", u"10px", u"10px"}, {std::nullopt, u"5", std::nullopt},
        {u"5", std::nullopt, u"5"},
    };
    for (const auto& c : cases) {
        std::optional<std::u16string> sum;
        AddSizes(c.A, c.B, sum);
        EXPECT_EQ(sum, c.Sum);
    }
}

TEST(TableHelpersTest, FindCellAtColumn) {
    struct TCase {
        TRowSpans Spans;
        int First, Last;
        bool ByEnd;
        int Index;
    };
    // Columns count from 1 and cell indexes from 0. With ByEnd false a cell must start at First;
    // with true it must end at Last. For spans {2, 1} the first cell covers columns 1 to 2 and the
    // second column 3, so no cell starts at 2 (-1), but cell 0 ends at 2. A column beyond the row,
    // or an empty row, also gives -1.
    const TCase cases[] = {
        {{1, 1, 1}, 2, 2, false, 1}, {{1, 1, 1}, 3, 3, true, 2},   {{2, 1}, 2, 2, false, -1},
        {{2, 1}, 1, 2, true, 0},     {{1, 2}, 2, 3, false, 1},     {{1, 2}, 2, 2, true, -1},
        {{1, 1}, 5, 5, false, -1},   {{}, 1, 1, false, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindCellAtColumn(c.First, c.Last, c.ByEnd, c.Spans), c.Index);
}

TEST(TableHelpersTest, StripToTags) {
    // Text between tags is dropped and the tags keep their attributes. A lone "<" followed by a
    // space doesn't open a tag, and no missing end tag is added.
    const std::pair<const char*, const char*> cases[] = {
        {"<TR class=\"a\"><TD>x</TD><TD width=\"5\">yy</TD></TR>", "<TR class=\"a\"><TD></TD><TD width=\"5\"></TD></TR>"},
        {"text only", ""},
        {"a < b <TD>c", "<TD>"},
        {"<B>unclosed", "<B>"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(StripToTags(W(in)), W(out)) << in;
}

// ---- On a page -------------------------------------------------------------------------------

class TableEditTest : public DesignPageTest {
protected:
    // Loads a table and puts a caret into the cell with the id (or selects the table with "table").
    void Setup(const std::string& table, const std::string& at) {
        // Each call replaces the page, so handles from an earlier Setup are no longer valid.
        Load("<html><body>" + table + "</body></html>");
        // "table" is a keyword here, not an id: it selects the element with the id "t", so every
        // table passed with it needs that id.
        if (at == "table")
            SelectWhole("t");
        else
            Js("const c = document.getElementById('" + at +
               "'); const r = document.createRange(); r.selectNodeContents(c); r.collapse(true);"
               "getSelection().removeAllRanges(); getSelection().addRange(r); return 0;");
    }
    // The table as rows of cell texts: "a,b|c,d"; empty when it is gone.
    std::string Grid() {
        // A cell is written as "h:" for a TH, its text, "/" and the colSpan if above 1, "@" and
        // the width, then "." and the class. A TD "a" spanning two columns with width 30 reads
        // "a/2@30", and an empty cell leaves nothing between the commas. Attributes of rows don't
        // show.
        return Unquote(Js("const t = document.querySelector('table'); if (!t) return '';"
                          "return Array.from(t.rows).map(r => Array.from(r.cells).map(c => "
                          "(c.tagName === 'TH' ? 'h:' : '') + c.textContent + (c.colSpan > 1 ? '/' + c.colSpan : '') +"
                          "(c.getAttribute('width') ? '@' + c.getAttribute('width') : '') + "
                          "(c.className ? '.' + c.className : '')).join(',')).join('|');"));
    }
};

TEST_F(TableEditTest, OperationsAsATable) {
    const std::string t22 =
        "<table id=\"t\"><tr class=\"r\"><td id=\"a\" class=\"k\">a</td><td id=\"b\">b</td></tr>"
        "<tr><td id=\"c\">c</td><td id=\"d\">d</td></tr></table>";
    // The first row has a over columns 1 to 2 and b in column 3; the second has one cell for each
    // column. So there is no cell border between columns 1 and 2 in the first row, which the cases
    // without a boundary rely on.
    const std::string tSpan =
        "<table id=\"t\"><tr><td id=\"a\" colspan=\"2\">a</td><td id=\"b\">b</td></tr>"
        "<tr><td id=\"c\">c</td><td id=\"d\">d</td><td id=\"e\">e</td></tr></table>";
    const std::string tHead =
        "<table id=\"t\"><tr><th id=\"h1\">H1</th><th id=\"h2\">H2</th></tr>"
        "<tr><td id=\"c\">c</td><td id=\"d\">d</td></tr></table>";
    struct TCase {
        const char* Name;
        // A reference, so the table strings above must outlive the cases.
        const std::string& Table;
        const char* At;
        std::function<void(IDesignBrowser*)> Run;
        const char* Grid;
    };
    // An insert takes 0 for before and 1 for after. Before d means column 2, but no cell of the
    // first row starts there, so both rows get the new cell at the start. After c means behind
    // column 1, where no cell of the first row ends, so both get it at the end. Deleting from a
    // takes columns 1 to 2, which removes a, c and d and leaves "b|e". Deleting from c takes
    // column 1 only; a reaches into column 2 and stays with its span.
    const TCase cases[] = {
        {"row after the last", t22, "c", [](IDesignBrowser* b) { WBInsertTableRow(b, 1); }, "a.k,b|c,d|,"},
        {"row before the first keeps attributes, no content", t22, "a",
         [](IDesignBrowser* b) { WBInsertTableRow(b, 0); }, ".k,|a.k,b|c,d"},
        {"row with the table selected goes after the last", t22, "table",
         [](IDesignBrowser* b) { WBInsertTableRow(b, 1); }, "a.k,b|c,d|,"},
        {"column after a cell", t22, "a", [](IDesignBrowser* b) { WBInsertTableColumn(b, 1); }, "a.k,,b|c,,d"},
        {"column before a cell", t22, "b", [](IDesignBrowser* b) { WBInsertTableColumn(b, 0); }, "a.k,,b|c,,d"},
        {"column without a boundary in one row goes to the start", tSpan, "d",
         [](IDesignBrowser* b) { WBInsertTableColumn(b, 0); }, ",a/2,b|,c,d,e"},
        {"column without a boundary in one row goes to the end", tSpan, "c",
         [](IDesignBrowser* b) { WBInsertTableColumn(b, 1); }, "a/2,b,|c,d,e,"},
        {"column with the table selected appends", t22, "table",
         [](IDesignBrowser* b) { WBInsertTableColumn(b, 1); }, "a.k,b,|c,d,"},
        {"column with the table selected prepends", t22, "table",
         [](IDesignBrowser* b) { WBInsertTableColumn(b, 0); }, ",a.k,b|,c,d"},
        {"delete the column of a colSpan-2 cell", tSpan, "a", [](IDesignBrowser* b) { WBDeleteTableColumn(b); },
         "b|e"},
        {"delete a column keeps a cell reaching beyond it", tSpan, "c",
         [](IDesignBrowser* b) { WBDeleteTableColumn(b); }, "a/2,b|d,e"},
        {"delete a row", t22, "c", [](IDesignBrowser* b) { WBDeleteTableRow(b); }, "a.k,b"},
        {"delete a cell", t22, "a", [](IDesignBrowser* b) { WBDeleteTableCell(b); }, "b|c,d"},
        {"header row: column after", tHead, "h1", [](IDesignBrowser* b) { WBInsertTableColumn(b, 1); },
         "h:H1,,h:H2|c,,d"},
        {"header row: column before the second", tHead, "d", [](IDesignBrowser* b) { WBInsertTableColumn(b, 0); },
         "h:H1,,h:H2|c,,d"},
        {"header row: delete a column", tHead, "h2", [](IDesignBrowser* b) { WBDeleteTableColumn(b); }, "h:H1|c"},
        {"header row: row after the header", tHead, "h1", [](IDesignBrowser* b) { WBInsertTableRow(b, 1); },
         "h:H1,h:H2|h:,h:|c,d"},
        {"insert a cell after", t22, "a",
         [](IDesignBrowser* b) {
             IHTMLElementPtr cell;
             WBInsertTableCell(b, 1, cell);
             // Inside a lambda, a failed ASSERT leaves only the lambda; the loop goes on and
             // compares the grid as well.
             ASSERT_TRUE(cell);
             cell->setInnerText(u"new");
         },
         "a.k,new,b|c,d"},
    };
    for (const auto& c : cases) {
        Setup(c.Table, c.At);
        c.Run(B());
        EXPECT_EQ(Grid(), c.Grid) << c.Name;
    }
}

TEST_F(TableEditTest, LastRowCellOrColumnRemovesTheTable) {
    // The paragraph behind the table shows that the table goes as a whole and its surroundings
    // stay.
    const std::string t1 = "<table id=\"t\"><tr><td id=\"a\">a</td></tr></table><p>after</p>";
    const std::function<void(IDesignBrowser*)> ops[] = {
        [](IDesignBrowser* b) { WBDeleteTableRow(b); },
        [](IDesignBrowser* b) { WBDeleteTableCell(b); },
        [](IDesignBrowser* b) { WBDeleteTableColumn(b); },
    };
    for (const auto& op : ops) {
        Setup(t1, "a");
        op(B());
        EXPECT_EQ(Grid(), "");
        EXPECT_EQ(BodyHtml(), "<p>after</p>");
    }
}

TEST_F(TableEditTest, MergeCellsOfARow) {
    struct TCase {
        const char* Widths[3];
        const char* Grid;
    };
    // Widths are added from left to right by the rules of AddSizes: 100 + 50 + 50 gives 200. In
    // the second case 100 and 50% stay 100, and the missing third width changes nothing.
    const TCase cases[] = {
        {{"100", "50", "50"}, "one two three/3@200,rest"},
        {{"100", "50%", nullptr}, "one two three/3@100,rest"},
    };
    for (const auto& c : cases) {
        std::string row;
        const char* names[] = {"one", "two", "three"};
        for (int i = 0; i < 3; ++i)
            row += std::string("<td id=\"c") + std::to_string(i) + "\"" +
                   (c.Widths[i] ? std::string(" width=\"") + c.Widths[i] + "\"" : "") + ">" + names[i] + "</td>";
        Load("<html><body><table id=\"t\"><tr>" + row + "<td>rest</td></tr></table></body></html>");
        // The selection runs from the start of the first cell's text to offset 5, the end of
        // "three". The fourth cell is outside it and must come through unmerged.
        Js("const r = document.createRange(); r.setStart(document.getElementById('c0').firstChild, 0);"
           "r.setEnd(document.getElementById('c2').firstChild, 5);"
           "getSelection().removeAllRanges(); getSelection().addRange(r); return 0;");
        WBMergeTableCells(B());
        std::string grid = Grid();
        // The merged text keeps the cells' text in order (the separator is the engine's).
        for (char& ch : grid)
            if (ch == '\t' || ch == '\n') ch = ' ';
        EXPECT_EQ(grid, c.Grid);
    }
}

TEST_F(TableEditTest, SplitCellHalvesTheWidth) {
    // Both halves get the same width, by the rules of HalveSize, and the new cell is empty. A
    // colSpan of 3 can't be halved evenly: the old cell keeps 2 columns and the new one gets 1,
    // while the width 60 is still split into 30 and 30.
    const std::pair<const char*, const char*> cases[] = {
        {" width=\"50%\"", "a@25%,@25%,b"},
        {" width=\"101\"", "a@50.5,@50.5,b"},
        {" width=\"10px\"", "a@10px,@10px,b"},
        {"", "a,,b"},
        {" colspan=\"3\" width=\"60\"", "a/2@30,@30,b"},
    };
    for (const auto& [attrs, grid] : cases) {
        Setup(std::string("<table id=\"t\"><tr><td id=\"a\"") + attrs + ">a</td><td>b</td></tr></table>", "a");
        WBSplitTableCell(B());
        EXPECT_EQ(Grid(), grid) << attrs;
    }
}

TEST_F(TableEditTest, CellOperationOnANonCellRaisesAndChangesNothing) {
    Load("<html><body><p id=\"p\">text</p><table id=\"t\"><tr><td>a</td></tr></table></body></html>");
    // The selection is in a paragraph, although the page does have a table. The commands must not
    // fall back to that table, which the comparison of the whole body proves.
    SelectNode("p");
    const std::string before = BodyHtml();
    IHTMLElementPtr cell;
    EXPECT_THROW(WBInsertTableCell(B(), 1, cell), EDesignError);
    EXPECT_THROW(WBSplitTableCell(B()), EDesignError);
    EXPECT_EQ(BodyHtml(), before);
}

TEST_F(TableEditTest, OldCellHandlesDieWhenTheTableIsWrittenAgain) {
    Setup("<table id=\"t\"><tr><td id=\"a\">a</td></tr></table>", "a");
    IHTMLElementPtr a;
    ASSERT_TRUE(WBGetElementById(B(), u"a", a));
    // Inserting a row writes the table's markup anew, so the cell elements are replaced by others
    // with the same ids. Code that holds a cell across a table command has to look it up again, as
    // done below.
    WBInsertTableRow(B(), 1);
    EXPECT_THROW(a->innerText(), EDesignError);
    IHTMLElementPtr again;
    ASSERT_TRUE(WBGetElementById(B(), u"a", again));
    EXPECT_EQ(again->innerText(), u"a");
}

TEST_F(TableEditTest, GetCellColumnsAndGetRowTable) {
    Load("<html><body><table id=\"t\"><tbody><tr><td id=\"a\" colspan=\"2\">a</td><td id=\"b\" colspan=\"3\">b</td>"
         "<td id=\"c\">c</td></tr></tbody></table></body></html>");
    // Columns follow from the spans before the cell: a covers 1 to 2, b with span 3 covers 3 to 5,
    // and c is column 6.
    const std::tuple<const char16_t*, int, int> cases[] = {{u"a", 1, 2}, {u"b", 3, 5}, {u"c", 6, 6}};
    for (const auto& [id, first, last] : cases) {
        IHTMLElementPtr cell;
        ASSERT_TRUE(WBGetElementById(B(), id, cell));
        int f = 0, l = 0;
        GetCellColumns(f, l, cell.get());
        EXPECT_EQ(f, first);
        EXPECT_EQ(l, last);
        // The cell's parent is the row, and a TBODY lies between it and the table, so one step up
        // from the row would not be enough.
        IHTMLElementPtr table = GetRowTable(cell->parentElement().get());
        ASSERT_TRUE(table);
        EXPECT_EQ(table->tagName(), u"TABLE");
        // Reverses the step above: searching the row for the cell's first column must lead back to
        // its own index. The third cell has index 2 though it stands in column 6.
        EXPECT_EQ(FindCellAtColumn(first, last, false, cell->parentElement().get()), cell->cellIndex());
    }
}

}  // namespace
}  // namespace orvik
