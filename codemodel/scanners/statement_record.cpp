// The statement-scan record.
#include "codemodel/scanners/statement_record.h"

#include "codemodel/lookup/item_info.h"
#include "codemodel/store/file_items_intf.h"

#include <algorithm>
#include <climits>

namespace orvik {

// Both ends of a statement scan meet here. GetCaretSource turns a lookup context into text, caret
// and readable range, and SetCaretStatement copies the finished statement back into the context.
// In between, a record can be emptied of results while its scan inputs survive, and its
// documentation is parsed from the offsets the scan left in it.
void ResetStatementRec(TGetLangStringInfoRec& rec) {
    TGetLangStringInfoRec fresh;
    fresh.Pos = rec.Pos;
    fresh.Len = rec.Len;
    fresh.CaretPos = rec.CaretPos;
    fresh.SkipEmpty = rec.SkipEmpty;
    fresh.Options = rec.Options;
    rec = std::move(fresh);
}

void ParseInlineDoc(std::string_view text, TGetLangStringInfoRec& rec) {
    if (rec.DocStart < 0 || rec.DocLen <= 0 || size_t(rec.DocStart) >= text.size()) {
        rec.Doc = TInlineDoc();
        return;
    }
    ParseInlineDoc(text.substr(size_t(rec.DocStart), size_t(rec.DocLen)), rec.Doc);
}

bool GetCaretSource(const TLangsItemInfo& info, TCaretSource& source) {
    source = TCaretSource();
    if (!info.FileItems) return false;
    source.Keep = info.FileItems->GetSharedSourceText();
    if (!source.Keep || source.Keep->empty()) return false;
    source.Text = *source.Keep;
    const int32_t size = int32_t(std::min<size_t>(source.Text.size(), size_t(INT32_MAX - 1)));
    source.Caret = std::clamp(info.CaretPos, 0, size);
    source.RangeEnd = size;
    if (info.RangeEnd > 0) {
        // A language range's end is its last byte; the readers stop before RangeEnd.
        source.RangeStart = std::clamp(info.RangeStart, 0, size);
        // The inclusive end becomes exclusive: 10 to 19 in a 100-byte text reads as 10 up to but
        // not including 20. The lower bound turns an inverted range into an empty one.
        source.RangeEnd = std::clamp(info.RangeEnd + 1, source.RangeStart, size);
    }
    return true;
}

bool SetCaretStatement(TLangsItemInfo& info, const TGetLangStringInfoRec& rec, int32_t caretCol) {
    const bool result = !rec.Text.empty();
    info.LineText = rec.Text;
    info.LineStart = rec.StartPos;
    info.CaretCol = result ? caretCol : 0;
    // Comes after result is fixed: an empty statement then leaves one blank with caret column 1,
    // yet still returns false.
    if (info.BeyondLineEnd > 0) {
        info.LineText += ' ';
        ++info.CaretCol;
    }
    return result;
}

}  // namespace orvik
