// The statement-scan record.
#include "codemodel/scanners/statement_record.h"

namespace orvik {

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

}  // namespace orvik
