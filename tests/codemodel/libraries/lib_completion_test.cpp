// What the completion resolver asks of every library model: chosen completion entries, a module's
// exports, the word of a string argument, special call kinds and module names from other modules.
#include "codemodel/completion/completion_request.h"
#include "codemodel/items/code_items.h"
#include "codemodel/items/item_aliases.h"
#include "codemodel/items/member_access_paths.h"
#include "codemodel/libraries/lang_library.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/startup/code_model_startup.h"
#include "foundation/core/app_events.h"
#include "foundation/lists/string_lists.h"
#include "support/code_model_fixture.h"

#include <gtest/gtest.h>

using namespace orvik;
using namespace orvik::test;

namespace {

// Checks what a completion lookup asks of a library model and of the data the model keeps for a
// file. TKindLib creates TKindData for its stores, and the two answer for different call
// positions, 1 and 2, so a test can tell whose answer came through. A TLangsItemInfo carries the
// state: a test points it at a store, sets by hand what a scan would leave there, makes the call
// and reads the outcome from its Locate, Path or Context fields. Linked files have to be in place
// before the record is pointed at the store.
class TKindData : public TCustomLangLibData {
public:
    using TCustomLangLibData::TCustomLangLibData;
    bool GetSpecialContext(TLangsItemInfo&, int32_t pos, uint8_t& kind) override {
        // Writes 0 on a miss too, so the caller is not left with an old kind.
        kind = pos == 1 ? 7 : 0;
        return pos == 1;
    }
    bool FillModuleNames(TCodeCompletionRec& request, const std::string& folder) override {
        // The folder goes into the entry so that the test can see which folder was passed.
        request.List().Add("own:" + folder);
        return true;
    }
};

class TKindLib : public TCustomLangLib {
public:
    std::unique_ptr<TCustomLangLibData> CreateLibData(ILangsFileItems* items) override {
        return std::make_unique<TKindData>(items);
    }
    bool ResolveSpecialCall(TLangsItemInfo&, int32_t pos, uint8_t& kind) override {
        // Position 1 is declined here, so a 7 found there can come from the data alone.
        kind = pos == 2 ? 9 : 0;
        return pos == 2;
    }
};

class LibCompletionTest : public CodeModelTest {
protected:
    IPtr<ILangsFileItems> Prepared(const IPtr<ILangsFile>& file, TCustomLangLib* lib) {
        IPtr<ILangsFileItems> items = Items(file);
        // Attached first, so that InitFileItems works on data created by this model.
        items->AddLib(lib, true);
        TLangsItemInfo info;
        info.SetFileItems(items);
        lib->InitFileItems(info);
        return items;
    }
};

TEST_F(LibCompletionTest, ChosenEntriesPointTheLookupRecord) {
    IPtr<ILangsFile> own = NewFile("/nowhere/own.js");
    IPtr<ILangsFile> other = NewFile("/nowhere/other.js");
    IPtr<ILangsFileItems> items = Items(own), otherItems = Items(other);
    int32_t mine = items->AddItem("mine", -1, nullptr, ikVar);
    int32_t target = otherItems->AddItem("target", -1, nullptr, ikFunction);
    int32_t alias = otherItems->AddItem("alias", -1, nullptr, ikVar);
    // The alias points at a function in its own store. Choosing it should therefore end at the
    // target's index, not at the alias.
    ASSERT_TRUE(MakeItemAliasByIndex(otherItems.get(), *otherItems->GetItem(alias), target, otherItems));
    items->LinkFile(other, true);
    TLangsItemInfo info;
    info.SetFileItems(items);
    // The table below relies on this numbering: scope 0 is the own store and scope 1 the linked
    // one.
    ASSERT_EQ(info.IndexOfLinkedFile(otherItems), 1);
    TCustomLangLib* lib = items->GetLib();

    EXPECT_FALSE(lib->SelectEntry(info, nullptr));
    struct Case {
        const char* what;
        TCodeCompletionListData entry;
        // When this is false, the columns after it are not compared.
        bool selected;
        IPtr<ILangsFileItems> items;
        int32_t index, scope;
    } cases[] = {
        {"a plain word", {cePlainWord, nullptr, 5, "w"}, true, items, -1, -1},
        {"an item of the own store", {ceStoreItem, nullptr, mine, ""}, true, items, mine, 0},
        {"an index the store does not hold", {ceStoreItem, nullptr, 999, ""}, false, nullptr, 0, 0},
        {"an item of a linked store", {ceLinkedItem, otherItems, target, ""}, true, otherItems, target, 1},
        {"an alias is followed", {ceLinkedItem2, otherItems, alias, ""}, true, otherItems, target, 1},
        {"an unknown kind", {3, otherItems, target, ""}, false, nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        // Clears what the previous case left behind, so an old result cannot pass for a new one.
        // Scope starts at -1, the value that the plain word is expected to keep.
        ClearLangsLocateRec(info.Locate);
        info.Locate.Scope = -1;
        EXPECT_EQ(lib->SelectEntry(info, &c.entry), c.selected) << c.what;
        if (!c.selected) continue;
        // The record holds the address of the entry itself, not of a copy, so the entry has to
        // stay alive while the record is in use.
        EXPECT_EQ(info.Locate.Entry, &c.entry) << c.what;
        EXPECT_EQ(info.Locate.Items, c.items) << c.what;
        EXPECT_EQ(info.Locate.ItemIndex, c.index) << c.what;
        EXPECT_EQ(info.Locate.Scope, c.scope) << c.what;
    }
}

TEST_F(LibCompletionTest, ModuleExportsOrTheNamedModule) {
    TCustomLangLib* lib = GetLangsLibList()->GetLib<TCustomLangLib>();
    IPtr<ILangsFile> caret = NewFile("/nowhere/caret.js");
    IPtr<ILangsFile> plain = NewFile("/nowhere/plain.js");
    IPtr<ILangsFile> modules = NewFile("/nowhere/modules.js");
    IPtr<ILangsFileItems> plainItems = Prepared(plain, lib);
    IPtr<ILangsFileItems> moduleItems = Items(modules);
    bool found;
    // The call needs somewhere to report whether the module was already there; the test has no use
    // for that answer.
    int32_t fs = moduleItems->FindOrAddModule("fs", CaseOpts(), found);
    IPtr<ILangsFileItems> items = Items(caret);
    // Both stores are linked because the choice needs a scope for the store. The unlinked store at
    // the end is refused.
    items->LinkFile(plain, true);
    items->LinkFile(modules, true);
    TLangsItemInfo info;
    info.SetFileItems(items);
    // This store was prepared and has an "export" item, so the module name plays no part. The next
    // store was not prepared, and there the name picks the item.
    EXPECT_TRUE(lib->SelectModuleExports(info, plainItems, "anything"));
    EXPECT_EQ(info.Locate.ItemIndex, plainItems->GetLibData()->ExportIndex);
    EXPECT_FALSE(info.Locate.Value) << "\"export\" is no function";
    EXPECT_TRUE(lib->SelectModuleExports(info, moduleItems, "fs"));
    EXPECT_EQ(info.Locate.Items, moduleItems);
    EXPECT_EQ(info.Locate.ItemIndex, fs);
    EXPECT_FALSE(lib->SelectModuleExports(info, moduleItems, "path"));
    IPtr<ILangsFileItems> unlinked = Items(NewFile("/nowhere/unlinked.js"));
    EXPECT_FALSE(lib->SelectModuleExports(info, unlinked, "fs")) << "no scope for a store the lookup does not see";
}

TEST_F(LibCompletionTest, StringArgumentWordAndItsPlace) {
    IPtr<ILangsFileItems> items = Items(NewFile("/nowhere/s.js"));
    // Counting from 0, the opening quote is at 8, the word runs from 9 to 16, and its end position
    // is therefore 17.
    items->SetSourceText("require(\"fs-extra\", 1)");
    TLangsItemInfo info;
    info.SetFileItems(items);
    info.MoveTo(9);  // right after the opening quote
    // The position is at the start of the word, so the caret values given here are the ones
    // expected back as the word's place.
    info.CaretX = 10;
    info.CaretY = 3;
    items->GetLib()->PrepareStringArgCompletion(info);
    EXPECT_EQ(info.Flags & 1, 1u);
    EXPECT_EQ(info.ContextName, "fs-extra");
    EXPECT_EQ(info.ContextPos, 9);
    EXPECT_EQ(info.ContextEnd, 17);
    EXPECT_EQ(info.ContextX, 10);
    EXPECT_EQ(info.ContextY, 3);
}

TEST_F(LibCompletionTest, SpecialCallKindsFromTheDataThenTheModel) {
    auto* lib = GetLangsLibList()->GetLib<TKindLib>();
    IPtr<ILangsFileItems> items = Prepared(NewFile("/nowhere/k.js"), lib);
    TLangsItemInfo info;
    info.SetFileItems(items);
    // No lookup runs here, so the located store is filled in by hand.
    info.Locate.Items = items;
    // Three segments give the positions 0, 1 and 2, one for each outcome: the data answers, the
    // model answers, nobody answers.
    info.Path->AssignCommaText("a,b,c");
    for (int i = 0; i < 3; ++i) info.Path->SetSegmentItem(i, "", 0, 0, nullptr);  // the records a scan makes
    uint8_t kind = 0;
    EXPECT_TRUE(lib->ResolveCallKind(info, 1));
    EXPECT_TRUE(info.Path->GetSegmentCallKind(1, kind));
    EXPECT_EQ(kind, 7) << "the data's answer";
    // The data declines position 2, so the question goes on to the model.
    EXPECT_TRUE(lib->ResolveCallKind(info, 2));
    EXPECT_TRUE(info.Path->GetSegmentCallKind(2, kind));
    EXPECT_EQ(kind, 9) << "the model's answer";
    // Both the data and the model decline position 0, and the call reports failure.
    EXPECT_FALSE(lib->ResolveCallKind(info, 0));
}

TEST_F(LibCompletionTest, ModuleNamesFromTheDataAndFromOtherModules) {
    auto* lib = GetLangsLibList()->GetLib<TKindLib>();
    IPtr<ILangsFile> f = NewFile("/src/app/main.js");
    IPtr<ILangsFileItems> items = Prepared(f, lib);
    TLangsItemInfo info;
    info.SetFileItems(items);
    // Its address is the key for the event handler: the handler is registered and removed with the
    // same pointer.
    int tag = 0;
    RegisterAppEvent(LangsModuleNamesEvent(), AppEventProc(&tag, "names", [](void* data, bool&, int&) {
        // The event hands the request over as an untyped pointer, so the handler has to cast it
        // back to the type that was sent.
        static_cast<TCodeCompletionRec*>(data)->List().Add("event");
    }));
    TCodeCompletionRec request;
    EXPECT_TRUE(items->GetLibData()->CompleteModuleNames(info, request));
    // Removed before the last check, which expects no names from anywhere. It also has to happen
    // before the tag goes out of scope.
    UnregisterAppEventObject(&tag);
    // The data's names come before those of the event, and the folder is that of /src/app/main.js.
    EXPECT_EQ(request.List().GetCommaText(), "own:/src/app,event");
    TCodeCompletionRec empty;
    TLangsItemInfo plainInfo;
    IPtr<ILangsFileItems> plainItems = Items(NewFile("/src/plain.js"));
    plainInfo.SetFileItems(plainItems);
    EXPECT_FALSE(plainItems->GetLibData()->CompleteModuleNames(plainInfo, empty));
}

}  // namespace
