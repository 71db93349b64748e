/*
 * Edits the table around the selected element: inserts and deletes rows, columns and cells, and
 * merges and splits cells. Inserting a row and inserting or deleting a column work on the table's
 * markup as text: tag positions are searched, the string is changed and the whole table is
 * replaced through setOuterHTML. The other operations call the table, row and cell elements
 * directly. Columns count from 1 and include column spans, while row and cell indexes start at 0.
 * The deletions also remove a table left without rows.
 */
#include "documents/design/table_editing.h"

#include "documents/design/design_editing.h"
#include "documents/design/design_json.h"
#include "foundation/system/urls_and_programs.h"
#include "foundation/text/strings.h"
#include "foundation/text/wide_strings.h"

#include <cstdlib>

namespace orvik {

namespace {

const std::u16string kNewCellHtml = u"<TD></TD>";

std::u16string Upper(std::u16string s) {
    for (auto& c : s) c = WideUpCase(c);
    return s;
}

bool IsTag(const IHTMLElement* e, const char16_t* tag) { return e && Upper(e->tagName()) == tag; }
bool IsCell(const IHTMLElement* e) { return IsTag(e, u"TD") || IsTag(e, u"TH"); }

// P is the place just after a tag name. Without this check a search for TH would also stop at
// THEAD, and one for TR at TRACK.
bool NameEnds(const std::u16string& text, size_t p) {
    if (p >= text.size()) return true;
    const char16_t c = text[p];
    return c == u'>' || c == u'/' || c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f';
}

// The table's markup with upper-case tag names.
std::u16string TableText(const IHTMLElement* table) {
    std::u16string text = table->outerHTML();
    UpperCaseHtmlTagNames(text);
    return text;
}

// Position of the next row start tag at or after From; npos when none.
size_t NextRow(const std::u16string& text, size_t from) {
    for (size_t p = text.find(u"<TR", from); p != std::u16string::npos; p = text.find(u"<TR", p + 1))
        if (NameEnds(text, p + 3)) return p;
    return std::u16string::npos;
}

// Position of the next cell start tag ("<TD" or "<TH") at or after From, before Limit.
size_t NextCell(const std::u16string& text, size_t from, size_t limit) {
    for (size_t p = text.find(u'<', from); p != std::u16string::npos && p < limit; p = text.find(u'<', p + 1)) {
        if (p + 3 <= text.size() && text[p + 1] == u'T' && (text[p + 2] == u'D' || text[p + 2] == u'H') &&
            NameEnds(text, p + 3))
            return p;
    }
    return std::u16string::npos;
}

// The end of the cell whose start tag is at P: just after its "</TD>" or "</TH>"; npos when none.
size_t CellEnd(const std::u16string& text, size_t p, size_t limit) {
    const size_t d = text.find(u"</TD>", p), h = text.find(u"</TH>", p);
    // npos is the largest size_t, so the minimum picks the end tag that exists when the other is
    // missing.
    const size_t e = std::min(d, h);
    if (e == std::u16string::npos || e >= limit) return std::u16string::npos;
    return e + 5;
}

// The end of the row whose start tag is at P: the position of its "</TR>", else the next row's
// start, else the end of the text.
size_t RowClose(const std::u16string& text, size_t p) {
    const size_t close = text.find(u"</TR>", p);
    const size_t next = NextRow(text, p + 1);
    // An end tag beyond the next row's start belongs to a later row, so this row is then bounded
    // by that start.
    if (close != std::u16string::npos && (next == std::u16string::npos || close < next)) return close;
    return next != std::u16string::npos ? next : text.size();
}

// Start of the (N+1)-th cell of the row at RowPos (N from 0); npos when fewer.
size_t NthCellInRow(const std::u16string& text, size_t rowPos, int n) {
    // With the row's end as the limit, a short row yields npos and not a cell of the next row.
    const size_t limit = RowClose(text, rowPos);
    size_t p = rowPos;
    for (int i = 0; i <= n; ++i) {
        p = NextCell(text, i == 0 ? p : p + 1, limit);
        if (p == std::u16string::npos) return p;
    }
    return p;
}

// Start of the (N+1)-th row (N from 0); npos when fewer.
size_t NthRow(const std::u16string& text, int n) {
    size_t p = 0;
    for (int i = 0; i <= n; ++i) {
        p = NextRow(text, i == 0 ? 0 : p + 1);
        if (p == std::u16string::npos) return p;
    }
    return p;
}

int CountRows(const std::u16string& text) {
    int n = 0;
    for (size_t p = NextRow(text, 0); p != std::u16string::npos; p = NextRow(text, p + 1)) ++n;
    return n;
}

// Column spans of every row of a table, in one call.
std::vector<TRowSpans> TableSpans(const IHTMLElement* table) {
    // The answer is an array of rows, each an array of spans: [[1,2],[3]] gives two rows, both
    // three columns wide.
    const auto j = HandleAnswer(table, "el", "tableSpans");
    std::vector<TRowSpans> rows;
    for (int i = 0; i < j.Count(); ++i) {
        const TDesignJson r = j.Item(i);
        TRowSpans spans;
        for (int k = 0; k < r.Count(); ++k) spans.push_back(int(r.Item(k).AsInteger()));
        rows.push_back(std::move(spans));
    }
    return rows;
}

std::u16string FormatSize(TCurrency value, const std::string& unit) {
    return UTF8ToWide(FloatToStrWithSep('.', CurrencyToDouble(value)) + unit);
}

}  // namespace

// N counts from 1 here, unlike in NthRow: 1 gives the first match at or after From, and 0 gives
// From itself. A tag other than the row tag searches for cells of either kind, across row ends.
size_t FindNthTag(const std::u16string& text, const std::u16string& tag, size_t from, int n) {
    if (tag == u"<TR") {
        size_t p = from;
        for (int i = 0; i < n; ++i) {
            p = NextRow(text, i == 0 ? p : p + 1);
            if (p == std::u16string::npos) return p;
        }
        return p;
    }
    size_t p = from;
    for (int i = 0; i < n; ++i) {
        p = NextCell(text, i == 0 ? p : p + 1, text.size());
        if (p == std::u16string::npos) return p;
    }
    return p;
}

// Climbs over a TBODY, THEAD or TFOOT if there is one, so a row placed directly in the table works
// too. Row must not be nil.
IHTMLElementPtr GetRowTable(const IHTMLElement* row) {
    IHTMLElementPtr table = row->parentElement();
    if (table && IsTag(table.get(), u"TBODY")) table = table->parentElement();
    // THEAD and TFOOT rows belong to the table the same way.
    if (table && (IsTag(table.get(), u"THEAD") || IsTag(table.get(), u"TFOOT"))) table = table->parentElement();
    return table;
}

// Adds up the spans of the cells to the left. With spans 1, 2, 1 and the cell at index 1, the sum
// is 1, so the first column is 2 and the last 2 + 2 - 1 = 3.
void GetCellColumns(int& firstCol, int& lastCol, const IHTMLElement* cell) {
    const int index = cell->cellIndex();
    IHTMLElementPtr row = cell->parentElement();
    if (!row) throw EDesignError("The cell has no row");
    const auto cells = row->cells();
    int sum = 0;
    for (int i = 0; i < index && i < int(cells.size()); ++i) sum += cells[i]->colSpan();
    firstCol = sum + 1;
    lastCol = firstCol + cell->colSpan() - 1;
}

// Looks for a cell whose first column, or with ByEnd whose last column, is exactly the given one.
// With spans 1, 2, 1 the cells start at 1, 2 and 4: first column 2 gives index 1, while 3 lies
// inside a span and gives -1.
int FindCellAtColumn(int firstCol, int lastCol, bool byEnd, const TRowSpans& spans) {
    int sum = 0;
    for (int i = 0; i < int(spans.size()); ++i) {
        const int first = sum + 1;
        sum += spans[i];
        const int last = sum;
        if (!byEnd) {
            if (first == firstCol) return i;
            if (first > firstCol) return -1;
        } else {
            if (last == lastCol) return i;
            if (last > lastCol) return -1;
        }
    }
    return -1;
}

int FindCellAtColumn(int firstCol, int lastCol, bool byEnd, const IHTMLElement* row) {
    TRowSpans spans;
    for (const auto& c : row->cells()) spans.push_back(c->colSpan());
    return FindCellAtColumn(firstCol, lastCol, byEnd, spans);
}

// Keeps what stands between angle brackets, attributes included, and drops the text. A second
// opening bracket before a closing one starts the tag anew.
std::u16string StripToTags(const std::u16string& html) {
    std::u16string result;
    size_t start = std::u16string::npos;
    for (size_t i = 0; i < html.size(); ++i) {
        if (html[i] == u'<') {
            start = i;
        } else if (html[i] == u'>' && start != std::u16string::npos) {
            result.append(html, start, i - start + 1);
            start = std::u16string::npos;
        }
    }
    return result;
}

// Result starts as a copy of the width, so a missing width, a zero divisor or a parsed value of
// -10000 leaves the size as it was.
void HalveSize(const std::optional<std::u16string>& width, std::optional<std::u16string>& result, int divisor) {
    result = width;
    if (!width || divisor == 0) return;
    std::string unit;
    const TCurrency value = ParseValueWithUnit(unit, "%", WideToUTF8(*width));
    if (value == -10000) return;
    // Four decimals, ties to even.
    TCurrency q = value / divisor, r = value % divisor;
    // Division cuts toward zero, so the remainder decides about one step away from it. For 3 / 2,
    // q and r are 1; twice equals the divisor and q is odd, so q becomes 2. For 1 / 2, q is 0,
    // which is even, and stays.
    if (r != 0) {
        const TCurrency twice = 2 * (r < 0 ? -r : r), d = divisor < 0 ? -divisor : divisor;
        // Taken from the operands, because a q of 0 has lost the sign.
        const bool negative = (value < 0) != (divisor < 0);
        if (twice > d || (twice == d && (q % 2) != 0)) q += negative ? -1 : 1;
    }
    result = FormatSize(q, unit);
}

// Adds sizes of the same unit: 30% and 20% make 50%. When B is missing, a value parses to -10000
// or the units differ, the sum is simply A.
void AddSizes(const std::optional<std::u16string>& a, const std::optional<std::u16string>& b,
              std::optional<std::u16string>& sum) {
    sum = a;
    if (!a || !b) return;
    std::string unitA, unitB;
    const TCurrency va = ParseValueWithUnit(unitA, "%", WideToUTF8(*a));
    const TCurrency vb = ParseValueWithUnit(unitB, "%", WideToUTF8(*b));
    if (va == -10000 || vb == -10000 || unitA != unitB) return;
    sum = FormatSize(va + vb, unitA);
}

// ---- Operations ------------------------------------------------------------------------------

void WBInsertTableRow(IDesignBrowser* browser, int offset) {
    // Offset 0 inserts above the selected row, 1 below it. With the whole table selected, its last
    // row stands in for the selected one.
    IHTMLElementPtr current = WBGetSelectedElement(browser);
    if (!current) return;
    std::u16string tag = Upper(current->tagName());
    int rowIndex = -1;
    if (tag == u"TD" || tag == u"TH") {
        current = current->parentElement();
        tag = u"TR";
    }
    if (tag == u"TR") {
        rowIndex = current->rowIndex();
        current = GetRowTable(current.get());
        if (!current) return;
        tag = u"TABLE";
    }
    if (tag != u"TABLE") return;
    std::u16string text = TableText(current.get());
    const auto rows = current->rows();
    if (rows.empty()) return;
    if (rowIndex < 0) rowIndex = int(rows.size()) - 1;
    if (rowIndex >= int(rows.size())) return;
    std::u16string rowText = rows[rowIndex]->outerHTML();
    UpperCaseHtmlTagNames(rowText);
    // The new row repeats the tags and attributes of the current one, so its cell count, spans and
    // widths match.
    const std::u16string templ = StripToTags(rowText);
    const int index = rowIndex + offset;
    size_t place;
    // No row starts at this index, so the end tags give the place. With 3 rows, the last one
    // selected and offset 1, index is 3 and the new row follows the third end tag.
    if (index > int(rows.size()) - 1) {
        // Directly after the index-th "</TR>".
        place = std::u16string::npos;
        size_t p = 0;
        for (int i = 0; i < index; ++i) {
            p = text.find(u"</TR>", i == 0 ? 0 : p + 1);
            if (p == std::u16string::npos) break;
        }
        if (p != std::u16string::npos && index > 0) place = p + 5;
    } else {
        place = NthRow(text, index);
    }
    if (place == std::u16string::npos) return;
    text.insert(place, templ);
    current->setOuterHTML(text);
}

// Offset 0 puts the new column to the left of the selected cell, 1 to its right. With the table
// selected, the cells go to the start or the end of the rows.
void WBInsertTableColumn(IDesignBrowser* browser, int offset) {
    IHTMLElementPtr current = WBGetSelectedElement(browser);
    if (!current) return;
    const std::u16string tag = Upper(current->tagName());
    int firstCol = 0, lastCol = 0;
    bool haveColumn = false;
    IHTMLElementPtr table;
    if (tag == u"TD" || tag == u"TH") {
        GetCellColumns(firstCol, lastCol, current.get());
        haveColumn = true;
        IHTMLElementPtr row = current->parentElement();
        table = GetRowTable(row.get());
    } else if (tag == u"TABLE") {
        table = current;
    } else {
        return;
    }
    if (!table) return;
    std::u16string text = TableText(table.get());
    const std::vector<TRowSpans> spans = TableSpans(table.get());
    // The column is used only if every row has a cell edge there. With offset 1 and a selected
    // cell ending at column 1, a row with spans 2, 1 has no such edge, so all rows get the new
    // cell at their end; with offset 0 the fallback is their start.
    bool determined = haveColumn;
    if (determined)
        for (const auto& row : spans)
            if (FindCellAtColumn(firstCol, lastCol, offset == 1, row) < 0) {
                determined = false;
                break;
            }
    bool inserted = false;
    for (int r = 0; r < int(spans.size()); ++r) {
        // Searched anew for each row, because the insertions so far have shifted the text.
        const size_t rowPos = NthRow(text, r);
        if (rowPos == std::u16string::npos) break;
        const int count = int(spans[r].size());
        const int index =
            determined ? FindCellAtColumn(firstCol, lastCol, offset == 1, spans[r]) + offset : (offset == 1 ? count : 0);
        size_t place = std::u16string::npos;
        // The new cell goes in front of the one at this index, or else after the row's last cell.
        // A row without cells has index and count 0 and is skipped.
        if (index < count) {
            place = NthCellInRow(text, rowPos, index);
        } else if (index > 0) {
            const size_t cell = NthCellInRow(text, rowPos, index - 1);
            if (cell != std::u16string::npos) place = CellEnd(text, cell, RowClose(text, rowPos));
        }
        if (place == std::u16string::npos) continue;
        text.insert(place, kNewCellHtml);
        inserted = true;
    }
    if (inserted) table->setOuterHTML(text);
}

void WBInsertTableCell(IDesignBrowser* browser, int offset, IHTMLElementPtr& newCell) {
    newCell = nullptr;
    IHTMLElementPtr cell = WBGetSelectedElement(browser);
    if (!cell) return;
    const int index = cell->cellIndex();
    IHTMLElementPtr row = cell->parentElement();
    if (!row) throw EDesignError("The cell has no row");
    newCell = row->insertCell(index + offset);
    // The new cell takes over the selected cell's width, if that one has a width.
    if (const auto w = cell->width(); w && newCell) newCell->setWidth(w);
}

void WBDeleteTableRow(IDesignBrowser* browser) {
    IHTMLElementPtr current = WBGetSelectedElement(browser);
    if (!current) return;
    if (IsCell(current.get())) current = current->parentElement();
    if (!IsTag(current.get(), u"TR")) return;
    // Looked up while the row is still in the table; once deleted, it has no parent to climb from.
    IHTMLElementPtr table = GetRowTable(current.get());
    if (!table) return;
    table->deleteRow(current->rowIndex());
    // Empty markup removes the table element itself.
    if (table->rows().empty()) table->setOuterHTML(std::u16string());
}

void WBDeleteTableCell(IDesignBrowser* browser) {
    IHTMLElementPtr cell = WBGetSelectedElement(browser);
    if (!cell) return;
    const int index = cell->cellIndex();
    IHTMLElementPtr row = cell->parentElement();
    if (!row) throw EDesignError("The cell has no row");
    row->deleteCell(index);
    // The row goes only when it has lost its last cell. It is still in the table at that point, so
    // its rowIndex can be used below.
    if (!row->cells().empty()) return;
    IHTMLElementPtr table = GetRowTable(row.get());
    if (!table) return;
    table->deleteRow(row->rowIndex());
    if (table->rows().empty()) table->setOuterHTML(std::u16string());
}

// Removes the cells that lie wholly within the selected cell's columns. If that cell covers 2 to
// 3, a row with spans 1, 1, 1, 1 loses its second and third cell, while one with spans 1, 3 keeps
// both, as its second cell reaches column 4.
void WBDeleteTableColumn(IDesignBrowser* browser) {
    IHTMLElementPtr cell = WBGetSelectedElement(browser);
    if (!cell) return;
    int firstCol = 0, lastCol = 0;
    GetCellColumns(firstCol, lastCol, cell.get());
    IHTMLElementPtr row = cell->parentElement();
    IHTMLElementPtr table = GetRowTable(row.get());
    if (!table) return;
    std::u16string text = TableText(table.get());
    const std::vector<TRowSpans> spans = TableSpans(table.get());
    // From the end to the start, so that the places still to be handled stay valid.
    for (int r = int(spans.size()) - 1; r >= 0; --r) {
        const size_t rowPos = NthRow(text, r);
        if (rowPos == std::u16string::npos) continue;
        int sum = 0;
        std::vector<std::pair<int, int>> cols;
        for (int s : spans[r]) {
            cols.push_back({sum + 1, sum + s});
            sum += s;
        }
        for (int c = int(cols.size()) - 1; c >= 0; --c) {
            if (cols[c].first < firstCol) break;
            if (cols[c].second > lastCol) continue;
            const size_t start = NthCellInRow(text, rowPos, c);
            if (start == std::u16string::npos) continue;
            // The row's end is computed again, as each erasure moves it.
            const size_t end = CellEnd(text, start, RowClose(text, rowPos));
            if (end == std::u16string::npos) continue;
            text.erase(start, end - start);
        }
        const size_t close = RowClose(text, rowPos);
        // A row without cells is cut out through the 5 characters of its end tag. RowClose may
        // also have returned the next row's start or the end of the text, hence the comparison.
        if (NextCell(text, rowPos, close) == std::u16string::npos && close < text.size() &&
            text.compare(close, 5, u"</TR>") == 0)
            text.erase(rowPos, close + 5 - rowPos);
    }
    if (CountRows(text) > 0)
        table->setOuterHTML(text);
    else
        table->setOuterHTML(std::u16string());
}

void WBMergeTableCells(IDesignBrowser* browser) {
    IHTMLTxtRangePtr range = WBSelectionRange(browser);
    if (!range) return;
    // Markup and text must both be read before WBSelectionClear deletes the content.
    const std::u16string html = Upper(range->htmlText());
    const std::u16string plain = range->text();
    WBSelectionClear(browser);
    IHTMLElementPtr target = WBGetSelectedElement(browser);
    if (!target) return;
    const int index = target->cellIndex();
    IHTMLElementPtr row = target->parentElement();
    if (!row) throw EDesignError("The cell has no row");
    // The TD start tags in the selected markup tell how many cells to join. With 3 and index 1,
    // the loop handles cells 3 and 2; with 0 or 1 it does nothing.
    const int count = WideStrCount(u"<TD", html.c_str());
    const auto cells = row->cells();
    // From right to left, so that a deletion does not shift the cells still to come and their
    // indexes keep matching the vector taken before.
    for (int i = index + count - 1; i >= index + 1; --i) {
        if (i >= int(cells.size())) continue;
        const IHTMLElementPtr& c = cells[i];
        target->setColSpan(target->colSpan() + c->colSpan());
        std::optional<std::u16string> sum;
        AddSizes(target->width(), c->width(), sum);
        target->setWidth(sum);
        row->deleteCell(i);
    }
    // Puts back the text saved at the start; formatting inside the merged cells is not kept.
    target->setInnerText(plain);
}

void WBSplitTableCell(IDesignBrowser* browser) {
    IHTMLElementPtr cell = WBGetSelectedElement(browser);
    if (!cell) return;
    const int index = cell->cellIndex();
    IHTMLElementPtr row = cell->parentElement();
    if (!row) throw EDesignError("The cell has no row");
    IHTMLElementPtr added = row->insertCell(index + 1);
    // A spanning cell gives up one column to the new cell: 3 becomes 2 + 1 and the row stays as
    // wide. With span 1 the row grows by one column.
    const int span = cell->colSpan();
    if (span > 1) cell->setColSpan(span - 1);
    std::optional<std::u16string> half;
    HalveSize(cell->width(), half, 2);
    // Both cells get half, so 50% becomes 25% each. A width that HalveSize leaves unchanged goes
    // to both as it is.
    cell->setWidth(half);
    if (added) added->setWidth(cell->width());
}

}  // namespace orvik
