// Set-up of the caret-question tests: file models with stores built through the store API, a lookup
// context at a marked caret with its statement scanned, and the resolver's hooks installed.
#pragma once

#include "codemodel/items/code_items.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/resolver/item_captions.h"
#include "codemodel/resolver/resolver_hooks.h"
#include "codemodel/scanners/caret_context.h"
#include "tests/codemodel/resolver/resolver_fixture.h"

#include <cctype>
#include <memory>
#include <string>

namespace orvik::test {

class CaretTest : public ResolverTest {
protected:
    // Adds an item at source position Pos; its index.
    static int32_t Add(const IPtr<ILangsFile>& f, const std::string& name, uint8_t kind, int32_t pos = 0,
                       int32_t parent = -1, uint32_t flags = 0) {
        int32_t index = Items(f)->AddItem(name, parent, OptsOf(f), kind, flags);
        Items(f)->GetItem(index)->StartPos = pos;
        Items(f)->GetItem(index)->EndPos = pos + int32_t(name.size());
        return index;
    }
    // A lookup context at the caret of F: the statement Marked (caret at its '|') starts at StmtPos
    // in the source; the word at the caret is the word that ends at the caret.
    static std::unique_ptr<TLangsItemInfo> At(const IPtr<ILangsFile>& f, std::string marked, int32_t stmtPos = 0,
                                              TCustomLangOpts* opts = nullptr) {
        size_t bar = marked.find('|');
        marked.erase(bar, 1);
        size_t start = bar;
        while (start > 0 && (std::isalnum(static_cast<unsigned char>(marked[start - 1])) || marked[start - 1] == '_'))
            --start;
        auto ii = std::make_unique<TLangsItemInfo>();
        ii->SetFileItems(Items(f));
        ii->MoveTo(stmtPos + int32_t(start));
        if (opts) ii->Opts = opts;
        ii->LineText = marked;
        ii->LineStart = stmtPos;
        ii->CaretCol = int32_t(start);
        ii->CaretLineText = marked.substr(start, bar - start);
        ClearDefInfo(ii->DefInfo);
        ii->CaretCol = int32_t(bar);  // the scanner reads up to the caret
        ScanCaretContext(*ii);
        ii->CaretCol = int32_t(start);
        return ii;
    }
};

}  // namespace orvik::test
