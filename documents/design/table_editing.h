// Table commands of the design view: rows, columns and cells inserted, deleted, merged and split,
// through the element handles of the design-editing interface or by editing the table's markup.
// None catches errors: a member the current element lacks reaches the caller as EDesignError.
#pragma once

#include "documents/design/design_browser.h"

#include <optional>
#include <string>

namespace orvik {

void WBInsertTableRow(IDesignBrowser* browser, int offset);
void WBInsertTableColumn(IDesignBrowser* browser, int offset);
void WBInsertTableCell(IDesignBrowser* browser, int offset, IHTMLElementPtr& newCell);
void WBDeleteTableRow(IDesignBrowser* browser);
void WBDeleteTableColumn(IDesignBrowser* browser);
void WBDeleteTableCell(IDesignBrowser* browser);
void WBMergeTableCells(IDesignBrowser* browser);
void WBSplitTableCell(IDesignBrowser* browser);

// The row's table: its parent, or the parent's parent when that is a TBODY.
IHTMLElementPtr GetRowTable(const IHTMLElement* row);
// The cell's 1-based grid columns (row spans not counted).
void GetCellColumns(int& firstCol, int& lastCol, const IHTMLElement* cell);

// Column spans of one row's cells, in order (what FindCellAtColumn walks).
using TRowSpans = std::vector<int>;
// Index of the cell that begins at FirstCol (ByEnd false) or ends at LastCol (ByEnd true); -1 when
// none.
int FindCellAtColumn(int firstCol, int lastCol, bool byEnd, const TRowSpans& spans);
int FindCellAtColumn(int firstCol, int lastCol, bool byEnd, const IHTMLElement* row);
// The tags of the text only: each piece from a "<" to the next ">" (a later "<" restarts it).
std::u16string StripToTags(const std::u16string& html);
// A number or a number with "%" divided by Divisor, four decimals at most; other widths unchanged.
void HalveSize(const std::optional<std::u16string>& width, std::optional<std::u16string>& result, int divisor);
// A + B when both are numbers with the same unit; else A.
void AddSizes(const std::optional<std::u16string>& a, const std::optional<std::u16string>& b,
              std::optional<std::u16string>& sum);

// Where the markup edits look: the N-th (from 1) occurrence of a row or cell tag at or after From,
// header cells counted like data cells for cells; npos when there are fewer. Exposed for tests.
size_t FindNthTag(const std::u16string& text, const std::u16string& tag, size_t from, int n);

}  // namespace orvik
