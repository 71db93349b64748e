// Set-up of the listing tests: file models with stores built through the store API, linked as the
// completion scope of a lookup context, the resolver's hooks, and a completion list that carries
// entry records the way the popup's list does.
#pragma once

#include "codemodel/completion/completion_formatters.h"
#include "codemodel/completion/completion_request.h"
#include "codemodel/items/code_items.h"
#include "codemodel/items/item_links.h"
#include "codemodel/listing/assigned_values.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/resolver/resolver_hooks.h"
#include "codemodel/scanners/caret_context.h"
#include "foundation/lists/string_lists.h"

#include "../../support/code_model_fixture.h"

#include <memory>
#include <new>
#include <string>
#include <vector>

namespace orvik::test {

// A list whose records are TCodeCompletionListData, like the completion popup's.
class TEntryDataList : public TDataStringList {
public:
    TEntryDataList() : TDataStringList(int(sizeof(TCodeCompletionListData))) {}
    ~TEntryDataList() override {
        for (auto& item : FItems)
            if (item.FData) static_cast<TCodeCompletionListData*>(item.FData)->~TCodeCompletionListData();
    }

protected:
    void DoInitData(void* data) override { new (data) TCodeCompletionListData(); }
    void DoFreeData(void* data) override { static_cast<TCodeCompletionListData*>(data)->~TCodeCompletionListData(); }
};

class ListingTest : public CodeModelTest {
protected:
    // Entry texts "kind|name|type" and "name|type", so that a test reads them back.
    void SetUp() override {
        InstallResolverHooks();
        InstallAssignedValueHooks();
        FormatCompletionItemExProc = [](const std::string& kind, const std::string& name, const std::string& type,
                                        const std::string&) { return kind + "|" + name + "|" + type; };
        FormatCompletionItemProc = [](const std::string& name, const std::string& type, const void*) {
            return name + "|" + type;
        };
    }
    void TearDown() override {
        SetDefaultCompletionFormatters();
        RemoveAssignedValueHooks();
        RemoveResolverHooks();
        CodeModelTest::TearDown();
    }
    static TCustomLangOpts* OptsOf(const IPtr<ILangsFile>& f) {
        return GetLangsOptsList()->GetOpts(f->GetHighlighterKind());
    }
    static int32_t Add(const IPtr<ILangsFile>& f, const std::string& name, uint8_t kind, int32_t parent = -1,
                       uint32_t flags = 0) {
        return Items(f)->AddItem(name, parent, OptsOf(f), kind, flags);
    }
    static TLangsVarInfRec* Rec(const IPtr<ILangsFile>& f, int32_t index) { return Items(f)->GetItem(index); }
    static void Link(const IPtr<ILangsFile>& from, const IPtr<ILangsFile>& to) { Items(from)->LinkFile(to, true); }
    static std::unique_ptr<TLangsItemInfo> Info(const IPtr<ILangsFile>& f, int32_t pos = 0) {
        auto ii = std::make_unique<TLangsItemInfo>();
        ii->SetFileItems(Items(f));
        ii->MoveTo(pos);
        return ii;
    }
    // The statement text with the caret at '|' (at the end without one), scanned into the context.
    static void Statement(TLangsItemInfo& ii, std::string text) {
        size_t bar = text.find('|');
        if (bar != std::string::npos) text.erase(bar, 1);
        ii.LineText = text;
        ii.CaretCol = int32_t(bar == std::string::npos ? text.size() : bar);
        ClearDefInfo(ii.DefInfo);
        ScanCaretContext(ii);
    }
    // The names of the entries (the text between the name marks, or the whole line).
    static std::vector<std::string> Names(TStringListUTF8& list) {
        std::vector<std::string> names;
        for (int i = 0; i < list.Count(); ++i) names.push_back(NameOf(list.Get(i)));
        return names;
    }
    static std::string NameOf(const std::string& line) {
        size_t a = line.find('|');
        if (a == std::string::npos) return line.substr(0, line.find_first_of(" ("));  // a COM entry
        size_t b = line.find('|', a + 1);
        if (b == std::string::npos) return line.substr(0, a);
        return line.substr(a + 1, b - a - 1);
    }
    static bool Has(TStringListUTF8& list, const std::string& name) {
        for (const std::string& n : Names(list))
            if (n == name) return true;
        return false;
    }
    static int CountOf(TStringListUTF8& list, const std::string& name) {
        int n = 0;
        for (const std::string& s : Names(list)) n += s == name;
        return n;
    }
};

}  // namespace orvik::test
