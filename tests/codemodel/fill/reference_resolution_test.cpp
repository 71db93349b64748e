/*
 * Checks how the filler resolves references from their recorded entries, without a new parse: base
 * types, declarations on other items, imports and linked files. A test builds small stores in
 * memory, adds items and reference entries, and puts a lambda in place of a global resolver or
 * loader where the filler would ask one. It then runs the filler and looks at which records were
 * replaced, added or marked. The hooks are globals, so the fixture clears them after each test.
 */
#include "codemodel/fill/file_items_filler.h"

#include "codemodel/files/parsed_file.h"
#include "codemodel/fill/fill_hooks.h"
#include "codemodel/items/code_items.h"
#include "codemodel/items/item_aliases.h"
#include "codemodel/items/item_links.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/libraries/lang_library.h"
#include "codemodel/libraries/lib_data.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/startup/code_model_startup.h"
#include "codemodel/store/file_items_store.h"
#include "codemodel/store/reference_list.h"
#include "foundation/core/app_events.h"
#include "support/code_model_fixture.h"
#include "support/test_util.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace orvik;
using namespace orvik::test;

namespace {

// An item without base references gives a null array, which counts as zero here so that callers
// can compare numbers directly.
size_t RefCount(const TLangsVarInfRec& item) {
    TLangsRefrenceArray refs = GetItemBaseRefs(item);
    return refs ? refs->size() : 0;
}

class ReResolveTest : public CodeModelTest {
protected:
    void SetUp() override { CodeModelStartUp(); }
    // The hooks may hold lambdas that refer to locals of the finished test, so they go first.
    // Records still waiting for their deferred free are released before the base fixture tears
    // down the rest.
    void TearDown() override {
        TypeNameResolver = nullptr;
        DeclarationResolver = nullptr;
        LoadLinkedFileHook = nullptr;
        FreeDeferredObjectsNow();
        CodeModelTest::TearDown();
    }
    // The resolver finds Name among the items of Types (scope 0).
    void ResolveTypesIn(const IPtr<ILangsFileItems>& types, std::vector<std::string>* asked = nullptr) {
        // The store is captured by value and so stays alive as long as the resolver is installed.
        // The asked list is a plain pointer: the caller's vector must last until the resolver is
        // replaced.
        TypeNameResolver = [types, asked](const std::string& name, TLangsItemInfo& info, int32_t first, int32_t last,
                                          int32_t pos, TLangsLocateRec* rec, int32_t flag) {
            if (asked) asked->push_back(name);
            // These expectations fix the arguments the filler passes, so a changed call fails in
            // each test that uses this resolver.
            EXPECT_EQ(first, 0);
            EXPECT_EQ(last, -1);
            EXPECT_EQ(flag, 1);
            int32_t index;
            // A miss returns before CurLocate is written, so the filler sees false and an
            // untouched locate record.
            if (!types->FindItem(name, true, index, -1)) return false;
            SetItemRef(*info.CurLocate, index, types, 0);
            return true;
        };
    }
    // A module whose "export" has the members a, b and c.
    IPtr<ILangsFile> Module() {
        IPtr<ILangsFile> m = NewFile("/nowhere/module.js", 6);
        IPtr<ILangsFileItems> items = Items(m);
        TLangsItemInfo info;
        info.SetFileItems(items);
        items->GetLib()->InitFileItems(info);
        // These three root members are what a star import has to pick up, and the reason the style
        // four test expects exactly three new items.
        for (const char* n : {"a", "b", "c"})
            items->GetLibData()->AddRootMember(items->AddItem(n, -1, CaseOpts(), ikFunction), true);
        return m;
    }
};

TEST_F(ReResolveTest, UnchangedTextOnlyReplacesTheRecordsThatChanged) {
    IPtr<ILangsFile> types = NewFile("/nowhere/types.js", 6);
    Items(types)->AddItem("first", -1, CaseOpts(), ikVar);  // indexes that differ from those of the user
    Items(types)->AddItem("second", -1, CaseOpts(), ikVar);
    Items(types)->AddItem("Base", -1, CaseOpts(), ikFunction);
    ResolveTypesIn(Items(types));

    IPtr<ILangsFile> f = NewFile("/nowhere/user.js", 6);
    IPtr<ILangsFileItems> current = Items(f);
    current->SetSourceText("class K extends Base {} var u;");
    int32_t k = current->AddItem("K", -1, CaseOpts(), ikClass);
    int32_t u = current->AddItem("u", -1, CaseOpts(), ikVar);
    TRefItemList& refs = current->GetObject()->RefItems();
    // The re-resolve works from these entries and not from the text: K has a base type name to
    // look up, while u has a usage that leads to no change.
    AddItemTypeNames(refs, "Base", *current->GetItem(k), false);  // the first entry
    AddUsageRec(refs, current->GetItem(u), false, rkUsage);
    // Addresses from before the run. Comparing them afterwards tells a record that was replaced by
    // a new one from a record that was kept.
    TLangsVarInfRec* oldK = current->GetItem(k);
    TLangsVarInfRec* oldU = current->GetItem(u);

    int fillStates = 0;
    // The fixture serves as the key under which UnregisterAppEventObject removes the handler. That
    // has to happen before the test ends, because the handler writes to a local counter.
    RegisterAppEvent(LangsFillStateEvent(), AppEventProc(this, "s", [&](void*, bool&, int&) { ++fillStates; }));
    TLangsFillFileItemsRec request;
    // The request brings a new, empty store for the same file with the same text. The equal text
    // is what lets RunFill keep the current store and re-resolve its entries instead of parsing.
    request.Items = TILangsFileItems::Create(f);
    request.Items->SetSourceText(current->GetSourceText());
    TLangsFillFileItems filler(request);
    bool parsed = false;
    // The assignment is also the return value, so a parse would report success and be noticed
    // through the flag.
    filler.OnFill = [&](TLangsFillFileItemsRec&, TLangsFillFileItems*) { return parsed = true; };
    EXPECT_TRUE(filler.RunFill());
    UnregisterAppEventObject(this);

    EXPECT_FALSE(parsed);
    EXPECT_EQ(fillStates, 0);
    EXPECT_EQ(Items(f), current) << "the current store stays";
    EXPECT_FALSE(f->GetChanged());
    EXPECT_TRUE(current->GetObject()->ReadOnly);
    EXPECT_NE(current->GetItem(k), oldK) << "re-resolved, so replaced";
    EXPECT_EQ(current->GetItem(u), oldU) << "nothing changed, so kept";
    EXPECT_EQ(RefCount(*current->GetItem(k)), size_t(1));
    // The resolved base went into the new record only. The old one keeps its empty reference list,
    // so a reader that still holds it sees no change halfway through.
    EXPECT_EQ(RefCount(*oldK), size_t(0));
    EXPECT_EQ(oldK->Name, "K") << "a reader's old record stays readable until the deferred free";
    // One object waits, the one that keeps the old K alive; the unchanged u adds nothing to the
    // list.
    EXPECT_EQ(FreeDueObjects(), size_t(1));
}

// The same two entries go through three passes. A resolver answer with an inner scope sets the
// hiding flags, the same answer again changes nothing, and a failed lookup takes the flags away.
TEST_F(ReResolveTest, MembersDeclaredOnALocalOwnerAreHiddenAndShownAgain) {
    IPtr<ILangsFile> f = NewFile("/nowhere/decl.js", 6);
    IPtr<ILangsFileItems> items = Items(f);
    items->AddItem("first", -1, CaseOpts(), ikVar);  // a usage counts as a declaration only under a parent above 0
    int32_t owner = items->AddItem("owner", -1, CaseOpts(), ikVar);
    int32_t member = items->AddItem("m", owner, CaseOpts(), ikVar);
    items->GetItem(member)->Flags |= 0x20;  // declared on another item
    items->GetItem(member)->ParentIndex = owner;
    int32_t other = items->AddItem("o", owner, CaseOpts(), ikVar);
    items->GetItem(other)->ParentIndex = owner;
    TRefItemList& refs = items->GetObject()->RefItems();
    AddUsageRec(refs, items->GetItem(member), false, rkUsage);  // counts as a declaration
    AddUsageRec(refs, items->GetItem(other), false, rkDeclaration);
    bool resolves = true;
    std::vector<std::string> asked;
    DeclarationResolver = [&](TLangsItemInfo& info, const std::string& name, bool preserve) {
        EXPECT_FALSE(preserve);
        // Noting the item index along with the name shows that the filler asks about the owner,
        // not about the member itself.
        asked.push_back(name + "@" + std::to_string(info.CurLocate->ItemIndex));
        if (resolves) info.CurLocate->Scope = 2;  // the owner is a local of an inner scope
        return resolves;
    };
    TLangsFillFileItemsRec request;
    request.Items = items;
    TLangsFillFileItems filler(request);
    filler.ReResolveReferences(filler.Request);
    EXPECT_EQ(asked, (std::vector<std::string>{"m@" + std::to_string(owner), "o@" + std::to_string(owner)}));
    // The mask is three bits, 0x10000000, 0x8000000 and 0x1000000. Comparing with the full mask
    // requires all of them to be set, where a plain truth test would pass with one.
    EXPECT_EQ(items->GetItem(member)->Flags & 0x19000000, 0x19000000u);
    // Taken after the first pass, since a pass that changes an item may put a new record in its
    // place.
    TLangsVarInfRec* hidden = items->GetItem(member);
    filler.ReResolveReferences(filler.Request);
    EXPECT_EQ(items->GetItem(member), hidden) << "already hidden: no change, no new record";
    // The lambda reads this variable by reference, so the next pass gets a failed lookup from the
    // same resolver.
    resolves = false;
    filler.ReResolveReferences(filler.Request);
    EXPECT_EQ(items->GetItem(member)->Flags & 0x19000000, 0u);
}

TEST_F(ReResolveTest, StyleFourImportAddsAnAliasPerExportMember) {
    IPtr<ILangsFile> m = Module();
    IPtr<ILangsFile> f = NewFile("/nowhere/importer.js", 6);
    IPtr<ILangsFileItems> items = Items(f);
    items->SetSourceText("import * from './module'");
    int32_t imp = items->AddItem("*", -1, CaseOpts(), ikVar);
    // The reference carries the module file itself and the style number 4, so no path has to be
    // looked up and no loader hook is needed.
    AddItemReference(items->GetObject()->RefItems(), m, 4, "", items->GetItem(imp), false);
    int32_t before = items->Count();

    TLangsFillFileItemsRec request;
    request.Items = items;
    TLangsFillFileItems filler(request);
    filler.ReResolveReferences(filler.Request);

    // The new aliases are appended after the existing items, so the loop can start at the old
    // count. This must be an ASSERT, as the loop would otherwise index items that may not exist.
    ASSERT_EQ(items->Count(), before + 3);
    IPtr<ILangsFileItems> moduleItems = Items(m);
    for (int32_t i = before; i < before + 3; ++i) {
        TLangsVarInfRec* rec = items->GetItem(i);
        EXPECT_EQ(rec->Kind, ikAlias) << rec->Name;
        EXPECT_TRUE(rec->Flags & 0x8000000);
        TLangsVarInfRec* target = nullptr;
        IPtr<ILangsFileItems> targetItems;
        ASSERT_TRUE(GetAliasTarget(*rec, target, targetItems));
        // The alias has to lead into the module's own store; a copy of the member in the importing
        // store would fail here.
        EXPECT_EQ(targetItems, moduleItems);
        EXPECT_EQ(target->Name, rec->Name);
    }
}

TEST_F(ReResolveTest, NamedImportBindsTheExportMember) {
    IPtr<ILangsFile> m = Module();
    IPtr<ILangsFile> f = NewFile("/nowhere/named.js", 6);
    IPtr<ILangsFileItems> items = Items(f);
    int32_t imp = items->AddItem("b", -1, CaseOpts(), ikVar);
    TRefItemRec ref;
    ref.Kind = rkImport;
    // Here the style is 1 and the text names the wanted export, in contrast to the star import
    // above with style 4 and an empty text.
    ref.Value = 1;
    ref.Text = "b";
    ref.File = m;
    TLangsFillFileItemsRec request;
    request.Items = items;
    TLangsFillFileItems filler(request);
    // Binding is done on a copy, so the record inside the store stays as it was.
    TLangsVarInfRec copy = *items->GetItem(imp);
    EXPECT_TRUE(filler.BindImport(ref, copy));
    EXPECT_EQ(copy.Kind, ikAlias);
    // Only the kind differs from the successful call, so the refusal can come from nothing else.
    ref.Kind = rkUsage;
    EXPECT_FALSE(filler.BindImport(ref, copy)) << "only imports bind";
}

TEST_F(ReResolveTest, BaseTypesResolveOrAreRecordedForLater) {
    IPtr<ILangsFile> types = NewFile("/nowhere/t.js", 6);
    Items(types)->AddItem("first", -1, CaseOpts(), ikVar);
    Items(types)->AddItem("second", -1, CaseOpts(), ikVar);
    Items(types)->AddItem("A", -1, CaseOpts(), ikFunction);
    std::vector<std::string> asked;
    ResolveTypesIn(Items(types), &asked);
    IPtr<ILangsFile> f = NewFile("/nowhere/b.js", 6);
    IPtr<ILangsFileItems> items = Items(f);
    int32_t c = items->AddItem("C", -1, CaseOpts(), ikClass);
    int32_t d = items->AddItem("D", -1, CaseOpts(), ikClass);
    TLangsFillFileItemsRec request;
    request.Items = items;
    TLangsFillFileItems filler(request);
    TRefItemList& refs = *filler.RefItems;

    // The list is split by outcome: A is found and becomes a base reference of C, while B is
    // unknown and is recorded as a type name entry for a later pass.
    filler.AddItemBaseTypes(*items->GetItem(c), {"A", "B"});
    EXPECT_EQ(RefCount(*items->GetItem(c)), size_t(1));
    ASSERT_EQ(refs.Count(), 1);
    TRefItemRec rec;
    ASSERT_TRUE(refs.GetRecord(0, rec));
    EXPECT_EQ(rec.Kind, rkTypeNames);
    EXPECT_EQ(rec.Text, "B");

    // Without a resolver no name can be found, so both are kept, joined as one entry \"A,B\"
    // behind the entry for B.
    TypeNameResolver = nullptr;
    filler.AddItemBaseTypes(*items->GetItem(d), {"A", "B"});
    ASSERT_TRUE(refs.GetRecord(1, rec));
    EXPECT_EQ(rec.Text, "A,B");

    ResolveTypesIn(Items(types), &asked);
    // The earlier call has already put names into this list, and the size check below needs it
    // empty.
    asked.clear();
    std::string many;
    for (int i = 0; i < 25; ++i) many += (i ? "," : "") + std::string("N") + std::to_string(i);
    // The text holds N0 to N24 and a quoted name, 26 in all. Lookup stops after 20 names, so the
    // last one asked is N19 and the quoted name is not reached.
    filler.AddItemBaseTypesFromText(many + ",\"X,Y\"", *items->GetItem(d));
    ASSERT_EQ(asked.size(), size_t(20));
    EXPECT_EQ(asked.back(), "N19");

    filler.ReResolving = 1;
    int count = refs.Count();
    // Q is unknown too and would be recorded in a normal fill. While re-resolving, that would make
    // the list grow with each pass over it.
    filler.AddItemBaseTypes(*items->GetItem(d), {"Q"});
    EXPECT_EQ(refs.Count(), count) << "a re-resolve pass records nothing new";
}

TEST_F(ReResolveTest, LinkFileResolvesAgainstTheFolderAndMarksMissingFiles) {
    TempDir dir;
    // The temporary stream is closed at the end of this statement, so the file exists on disk
    // before the filler looks for it. Neither missing.js nor other.js is written.
    std::ofstream(dir.Path() + "/lib.js") << "var x;";
    IPtr<ILangsFile> f = NewFile(dir.Path() + "/main.js", 6);
    IPtr<ILangsFile> lib = NewFile(dir.Path() + "/lib.js", 6);
    std::vector<std::string> asked;
    LoadLinkedFileHook = [&](const std::string& name, const IPtr<ILangsFileItems>&, IPtr<ILangsFile>& file, bool link,
                             bool noParse, bool withLibs) {
        asked.push_back(name);
        EXPECT_TRUE(link);
        EXPECT_FALSE(noParse);
        EXPECT_FALSE(withLibs);
        // Only the full path gives a file. The bare name \"lib.js\" would fail, so success proves
        // that the folder of main.js was put in front.
        file = name == lib->GetFileName() ? lib : nullptr;
        return bool(file);
    };
    IPtr<ILangsFileItems> items = Items(f);
    TLangsFillFileItemsRec request;
    request.Items = items;
    TLangsFillFileItems filler(request);
    filler.StatementInfo = filler.CreateStatementInfo();
    // These positions are taken over by the link item that LinkFile adds, and are checked on it
    // below.
    filler.StatementInfo->StartPos = 4;
    filler.StatementInfo->EndPos = 9;

    IPtr<ILangsFileItems> linked;
    EXPECT_TRUE(filler.LinkFile("lib.js", true, linked, "Library"));
    EXPECT_EQ(asked.back(), dir.Path() + "/lib.js");
    EXPECT_EQ(linked, Items(lib));
    EXPECT_FALSE(filler.LinkFile("missing.js", true, linked, ""));
    EXPECT_EQ(asked.back(), "missing.js") << "a name that names no file is passed as it is";
    // The variable still held the store of lib.js from the call before, so a failed link has to
    // reset it.
    EXPECT_EQ(linked, nullptr);

    TIntArray linkItems = items->GetLinkItemIndexes();
    std::vector<TLangsVarInfRec*> recs;
    for (int32_t i = 0; i < items->Count(); ++i)
        if (items->GetItem(i)->Kind == ikLink) recs.push_back(items->GetItem(i));
    ASSERT_EQ(recs.size(), size_t(2));
    // The display name is used when one is given; the second item was linked with an empty one and
    // falls back to the file name.
    EXPECT_EQ(recs[0]->Name, "Library");
    EXPECT_EQ(recs[0]->Marker(), 0);
    EXPECT_EQ(recs[0]->Rare().ExtraText1, "lib.js");
    EXPECT_EQ(recs[0]->StartPos, 4);
    EXPECT_EQ(recs[0]->EndPos, 9);
    EXPECT_EQ(recs[1]->Name, "missing.js");
    // A link that could not be loaded still gets its item, and marker 1 sets it apart from the
    // loaded one with marker 0.
    EXPECT_EQ(recs[1]->Marker(), 1);

    asked.clear();
    filler.LinkFiles(" lib.js , other.js ", false);
    // Spaces around the names are cut off. Only lib.js exists in the folder, so it alone gets the
    // path in front.
    EXPECT_EQ(asked, (std::vector<std::string>{dir.Path() + "/lib.js", "other.js"}));
    filler.StatementInfo.reset();
}

}  // namespace
