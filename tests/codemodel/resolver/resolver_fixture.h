// Set-up of the resolver tests: file models with stores built through the store API, linked as
// the completion scope of a lookup context, and the resolver's hooks installed.
#pragma once

#include "codemodel/items/code_items.h"
#include "codemodel/items/item_aliases.h"
#include "codemodel/items/item_links.h"
#include "codemodel/items/member_access_paths.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/resolver/item_captions.h"
#include "codemodel/fill/fill_hooks.h"
#include "codemodel/resolver/resolver_hooks.h"

#include "../../support/code_model_fixture.h"

#include <memory>

namespace orvik::test {

class ResolverTest : public CodeModelTest {
protected:
    void SetUp() override { InstallResolverHooks(); }
    void TearDown() override {
        RemoveResolverHooks();
        CommonOptsTest = nullptr;
        CodeModelTest::TearDown();
    }
    static TCustomLangOpts* OptsOf(const IPtr<ILangsFile>& f) {
        return GetLangsOptsList()->GetOpts(f->GetHighlighterKind());
    }
    // Adds an item to the store of F; its index.
    int32_t Add(const IPtr<ILangsFile>& f, const std::string& name, uint8_t kind, int32_t parent = -1,
                uint32_t flags = 0, const std::string& typeName = std::string()) {
        int32_t index = Items(f)->AddItem(name, parent, OptsOf(f), kind, flags);
        Items(f)->GetItem(index)->TypeName = typeName;
        return index;
    }
    static TLangsVarInfRec* Rec(const IPtr<ILangsFile>& f, int32_t index) { return Items(f)->GetItem(index); }
    static void Link(const IPtr<ILangsFile>& from, const IPtr<ILangsFile>& to) { Items(from)->LinkFile(to, true); }
    static void AddBase(const IPtr<ILangsFile>& f, int32_t cls, const IPtr<ILangsFile>& baseFile, int32_t base) {
        AddItemBaseRef(*Rec(f, cls), Items(f).get(), Items(baseFile), base);
    }
    // A lookup context at the caret of F (its completion scope: F, then the files it links).
    static std::unique_ptr<TLangsItemInfo> Info(const IPtr<ILangsFile>& f, int32_t pos = 0) {
        auto ii = std::make_unique<TLangsItemInfo>();
        ii->SetFileItems(Items(f));
        ii->MoveTo(pos);
        return ii;
    }
    static std::string LocatedName(TLangsItemInfo& ii) {
        return ii.CurLocate->Rec ? ii.CurLocate->Rec->Name : std::string("<none>");
    }
};

}  // namespace orvik::test
