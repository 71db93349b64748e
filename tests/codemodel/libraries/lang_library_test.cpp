// Library models: the registry (one instance per class, exact classes, defaults, masks), preparing
// a store for a fill with the predefined items built once and copied by position, and new items
// moved under the module root.
#include "codemodel/items/code_items.h"
#include "codemodel/items/encoded_texts.h"
#include "codemodel/libraries/lang_library.h"
#include "codemodel/lookup/item_info.h"
#include "foundation/lists/containers.h"
#include "support/code_model_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace orvik;
using namespace orvik::test;

namespace {

// Checks a registry that hands out library models by class, and the way such a model prepares a
// store of code items. The registry tests build a TLangsLibList of their own. The store tests use
// the shared GetLangsLibList(), so those with predefined items take different TPredefLib<N>
// classes and start with untouched counters. Prepare() carries a file through the needed order:
// attach the model, point a TLangsItemInfo at the store, then call InitFileItems.
// AddLibDefinitions counts its calls, which tells a fresh build from a copy, and
// ExpectStandardLayout() reads the outcome by fixed positions.
std::atomic<int> g_slowCreated{0};

// A model whose construction takes a while, so two first requests overlap.
class TSlowLib : public TCustomLangLib {
public:
    TSlowLib() {
        // The sleep comes before the count, so a second request can arrive while the first
        // instance is still being built; a second construction would leave the count at 2.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        ++g_slowCreated;
    }
};
// The child derives from the parent so that a lookup by base class can be told from one by exact
// class; the third class is unrelated to both.
class TParentLib : public TCustomLangLib {};
class TChildLib : public TParentLib {};
class TOtherLib : public TCustomLangLib {};

TEST(LangsLibListTest, OneInstancePerClassAlsoWhenTwoThreadsAskFirst) {
    g_slowCreated = 0;  // counts this list's models only, also when the test runs again
    TLangsLibList list;
    std::promise<void> go;
    // A shared_future lets both threads wait on the same signal, which a plain future does not
    // allow.
    std::shared_future<void> start = go.get_future().share();
    std::atomic<TCustomLangLib*> seen[2] = {nullptr, nullptr};
    // The slot is captured by value because it is a parameter that ends with this call. The list,
    // the array and the start signal are captured by reference and have to outlive both threads.
    auto ask = [&](int slot) {
        return std::make_unique<TAnonymousThread>(nullptr, nullptr, false, false, [&, slot](TAnonymousThread*, void*) {
            start.wait();
            seen[slot] = list.GetLib<TSlowLib>();
        });
    };
    auto a = ask(0), b = ask(1);
    // Given after both thread objects exist, so that neither thread can reach GetLib before the
    // other has been created.
    go.set_value();
    // Both threads have to be finished before the counter and the two slots are read below.
    a.reset();
    b.reset();
    EXPECT_EQ(g_slowCreated.load(), 1);
    ASSERT_NE(seen[0].load(), nullptr);
    EXPECT_EQ(seen[0].load(), seen[1].load());
    EXPECT_EQ(list.GetLib<TSlowLib>(), seen[0].load());
}

TEST(LangsLibListTest, FindLibWantsTheExactClass) {
    TLangsLibList list;
    // Left without a value on purpose: FindLib has to write it, and the last check expects nullptr
    // after a miss.
    TCustomLangLib* lib;
    EXPECT_FALSE(list.FindLib(LibClassOf<TChildLib>(), lib)) << "not made yet";
    // GetLib makes the missing instance, while FindLib just looks, as the failed search before
    // this line shows.
    TChildLib* child = list.GetLib<TChildLib>();
    EXPECT_TRUE(list.FindLib(LibClassOf<TChildLib>(), lib));
    EXPECT_EQ(lib, child);
    EXPECT_FALSE(list.FindLib(LibClassOf<TParentLib>(), lib)) << "a parent class of the instance";
    EXPECT_EQ(lib, nullptr);
}

TEST(LangsLibListTest, DefaultOfAFileTypeIsSetOnce) {
    TLangsLibList list;
    TCustomLangLib* lib;
    EXPECT_FALSE(list.FindDefaultLib(40, lib));
    list.SetDefaultLib(40, LibClassOf<TParentLib>());
    ASSERT_TRUE(list.FindDefaultLib(40, lib));
    // Setting the default for type 40 by class is enough: the instance found here is the same one
    // that GetLib returns for that class.
    EXPECT_EQ(lib, list.GetLib<TParentLib>());
    EXPECT_EQ(lib->DefaultFileType, 40);
    list.SetDefaultLib(40, LibClassOf<TOtherLib>());  // another class: nothing happens
    ASSERT_TRUE(list.FindDefaultLib(40, lib));
    EXPECT_EQ(lib, list.GetLib<TParentLib>());
    EXPECT_FALSE(list.FindLib(LibClassOf<TOtherLib>(), lib)) << "the other class was not even made";
}

// Classes can be registered by name without an instance being made first. TChildLib is not found
// although its parent is registered, since the name itself has to be in the list.
TEST(LangsLibListTest, RegisteredClassesAreFoundByName) {
    TLangsLibList list;
    list.RegisterLibClass(LibClassOf<TOtherLib>());
    list.RegisterLibClass(LibClassOf<TParentLib>());
    TLangLibClass cls;
    ASSERT_TRUE(list.FindLibClass("TParentLib", cls));
    EXPECT_EQ(cls, LibClassOf<TParentLib>());
    EXPECT_FALSE(list.FindLibClass("TChildLib", cls));
}

TEST(LibInfoTest, FirstRegisteredMaskWinsAndTheFolderPlaysNoPart) {
    TLibInfo info;
    info.AddFileMask(LibClassOf<TParentLib>(), "jquery*.js");
    info.AddFileMask(LibClassOf<TOtherLib>(), "*.min.js");
    struct Case {
        const char* name;
        TLangLibClass cls;
    } cases[] = {
        {"/libs/jquery-3.1.min.js", LibClassOf<TParentLib>()},  // both match: the first registered
        {"/web/app.min.js", LibClassOf<TOtherLib>()},
        {"/jquery-dir/app.js", nullptr},                         // only the folder would match
        {"/libs/JQUERY.JS", LibClassOf<TParentLib>()},           // masks ignore case
    };
    for (const Case& c : cases) {
        // Starts as a class that no mask names, so a miss has to overwrite it with nullptr to
        // pass.
        TLangLibClass cls = LibClassOf<TChildLib>();
        EXPECT_EQ(info.GetLibClassForFile(c.name, cls), c.cls != nullptr) << c.name;
        EXPECT_EQ(cls, c.cls) << c.name;
    }
}

// The result is the reverse of a plain number comparison: 3 against 5 gives 1, so a sort that uses
// it places 5 before 3.
TEST(LangLibTest, CompareItemOrderPutsLargerIndexesFirst) {
    TCustomLangLib* lib = GetLangsLibList()->GetLib<TCustomLangLib>();
    EXPECT_EQ(lib->CompareItemOrder(3, 5), 1);
    EXPECT_EQ(lib->CompareItemOrder(5, 3), -1);
    EXPECT_EQ(lib->CompareItemOrder(4, 4), 0);
}

// ---- preparing stores ----

class TEnabledData : public TCustomLangLibData {
public:
    using TCustomLangLibData::TCustomLangLibData;
    // Turns the data on as part of the fill. The tests below that use PrepareNewItem on a prepared
    // store depend on this, as they do not call SetEnabled themselves.
    void BeginFill() override { SetEnabled(true); }
};

// A model with predefined items: "Math" with its member "PI", and "parseInt". Its hooks let a test
// hold the first fill inside AddLibDefinitions.
template <int N>
class TPredefLib : public TCustomLangLib {
public:
    // Atomic because one test runs two fills of the same model on different threads.
    std::atomic<int> AddLibDefinitionsCalls{0};
    // Empty unless a test sets it. The function object has no lock of its own, so set it before
    // the threads start and clear it after they have ended.
    std::function<void()> InsideAddLibDefinitions;

    // The answer does not depend on the store passed in, so two stores of this model get the same
    // kind and name and can share one set of predefined items.
    bool GetSharedDefinitions(ILangsFileItems*, uint8_t& kind, std::string& name) override {
        kind = 0;
        name.clear();
        return true;
    }
    std::unique_ptr<TCustomLangLibData> CreateLibData(ILangsFileItems* items) override {
        return std::make_unique<TEnabledData>(items);
    }
    void AddLibDefinitions(TLangsItemInfo& info) override {
        // Counted before the hook runs, so a fill held inside the hook is already included.
        ++AddLibDefinitionsCalls;
        if (InsideAddLibDefinitions) InsideAddLibDefinitions();
        // The order of these calls fixes the positions the layout check expects: after the four
        // standard items, "Math" is 4, "PI" is 5 and "parseInt" is 6. "Math" has to come first
        // because its index is the parent of "PI".
        int32_t math = info.FileItems->AddItem("Math", -1, info.Opts, ikVar, 0x4);
        info.FileItems->AddItem("PI", math, info.Opts, ikConst);
        info.FileItems->AddItem("parseInt", -1, info.Opts, ikFunction, 0x4);
    }
};

class InitFileItemsTest : public CodeModelTest {
protected:
    template <class L>
    IPtr<ILangsFileItems> Prepare(const IPtr<ILangsFile>& file) {
        IPtr<ILangsFileItems> items = Items(file);
        L* lib = GetLangsLibList()->GetLib<L>();
        // The model has to be attached before InitFileItems, so that the store's data is the kind
        // this model creates.
        items->AddLib(lib, true);
        TLangsItemInfo info;
        info.SetFileItems(items);
        lib->InitFileItems(info);
        return items;
    }
    // Computes the expected root name from the file's id. Two files therefore expect different
    // names, and a root copied unchanged from another store would fail the layout check.
    static std::string RootName(const IPtr<ILangsFile>& file) {
        std::string name;
        EncodeItemRef('m', file->GetId(), name);
        return name;
    }
    static int32_t IndexOf(const IPtr<ILangsFileItems>& items, const std::string& name) {
        for (int32_t i = 0; i < items->Count(); ++i)
            if (items->GetItem(i)->Name == name) return i;
        return -1;
    }
    // Every item from the root on: its name, its parent and its kind in the order of the store.
    static void ExpectStandardLayout(const IPtr<ILangsFile>& file, const IPtr<ILangsFileItems>& items) {
        // Guards the reads up to index 7 below. A failed ASSERT leaves just this helper, so the
        // calling test carries on.
        ASSERT_GE(items->Count(), 8);
        EXPECT_EQ(items->GetItem(0)->Name, RootName(file));
        EXPECT_EQ(items->GetItem(0)->Kind, ikVar);
        EXPECT_EQ(items->GetItem(1)->Name, "export");
        EXPECT_EQ(items->GetItem(1)->Kind, ikExport);
        EXPECT_EQ(items->GetItem(1)->ValueType, vtObject);
        EXPECT_EQ(items->GetItem(2)->Name, "default");
        EXPECT_EQ(items->GetItem(3)->Flags & ifAnonymousHolder, uint32_t(ifAnonymousHolder));
        EXPECT_EQ(items->GetItem(4)->Name, "Math");
        EXPECT_EQ(items->GetItem(5)->Name, "PI");
        EXPECT_EQ(items->GetItem(5)->ParentIndex, 4);
        EXPECT_EQ(items->GetItem(6)->Name, "parseInt");
        // Seven items are cached, at 0 to 6, so this eighth one lies beyond what is copied.
        EXPECT_EQ(items->GetItem(7)->Name, "");
        EXPECT_EQ(items->Count(), 8);
        TCustomLangLibData* data = items->GetLibData();
        EXPECT_EQ(data->ModuleIndex, 0);
        EXPECT_EQ(data->ExportIndex, 1);
        EXPECT_EQ(data->DefaultIndex, 2);
        // Items that the file itself adds start after the prepared ones, here at index 8.
        EXPECT_EQ(data->FirstOwnIndex, items->Count());
        // One entry fewer than the eight items: the numbers cover indexes 0 to 6.
        EXPECT_EQ(data->SequenceNumbers.size(), size_t(7));
        EXPECT_FALSE(data->Initialising);
    }
};

TEST_F(InitFileItemsTest, StandardItemsThenPredefinedItemsBuiltOnceAndCopied) {
    // Each number N gives a separate class, and so a separate instance with its own cache and call
    // count.
    auto* lib = GetLangsLibList()->GetLib<TPredefLib<1>>();
    IPtr<ILangsFile> a = NewFile("/nowhere/a.js");
    IPtr<ILangsFile> b = NewFile("/nowhere/b.js");
    IPtr<ILangsFileItems> first = Prepare<TPredefLib<1>>(a);
    ExpectStandardLayout(a, first);
    EXPECT_EQ(lib->AddLibDefinitionsCalls.load(), 1);
    EXPECT_EQ(first->GetItem(4)->Flags & 1, 1u) << "predefined";

    IPtr<ILangsFileItems> second = Prepare<TPredefLib<1>>(b);
    ExpectStandardLayout(b, second);
    EXPECT_EQ(lib->AddLibDefinitionsCalls.load(), 1) << "the second store copies the cache";
    EXPECT_EQ(lib->GetCachedItemCount(), 7);
    // The copied items are filed: the global index finds them in the second store.
    TIntArray globals = second->GetGlobalIndex(nullptr);
    // Index 6 is "parseInt", a top-level item that reached this store by copying.
    EXPECT_NE(std::find(globals.begin(), globals.end(), 6), globals.end());
}

TEST_F(InitFileItemsTest, ModelWithoutPredefinedItemsGivesTheStandardItemsOnly) {
    IPtr<ILangsFile> f = NewFile("/nowhere/plain.js");
    IPtr<ILangsFileItems> items = Prepare<TCustomLangLib>(f);
    ASSERT_EQ(items->Count(), 4);
    EXPECT_EQ(items->GetItem(0)->Name, RootName(f));
    EXPECT_EQ(items->GetItem(0)->Flags, 0x18000000u) << "data not enabled";
    EXPECT_EQ(items->GetItem(1)->StartPos, 1);
    // With four standard items and nothing predefined, the file's own items start at 4 instead of
    // 8.
    EXPECT_EQ(items->GetLibData()->FirstOwnIndex, 4);
}

TEST_F(InitFileItemsTest, NewTopLevelItemsGoUnderTheRootOfEnabledData) {
    IPtr<ILangsFile> f = NewFile("/nowhere/mod.js");
    IPtr<ILangsFileItems> items = Prepare<TPredefLib<2>>(f);
    TCustomLangLib* lib = items->GetLib();
    struct Case {
        const char* what;
        uint8_t kind;
        uint32_t flags;
        // 0 in this column stands for the store's root and is compared with ModuleIndex below; -2
        // means that the parent is left as it was passed.
        int32_t parent;
        uint32_t flagsAfter;
    } cases[] = {
        {"a variable", ikVar, 0, 0, 0x808000},
        {"a class", ikClass, 0, -2, 0},
        {"a link item", ikLink, 0, -2, 0},
        {"flag 4 set", ikVar, 0x4, -2, 0x4},
    };
    for (const Case& c : cases) {
        int32_t parent = -2;
        uint32_t flags = c.flags;
        // Parent and flags are both read and rewritten by the call, so they are set afresh for
        // every case.
        lib->PrepareNewItem(items.get(), parent, c.kind, flags);
        EXPECT_EQ(parent, c.parent == 0 ? items->GetLibData()->ModuleIndex : c.parent) << c.what;
        EXPECT_EQ(flags, c.flagsAfter) << c.what;
    }
    int32_t parent = -1;  // no parent at all stays
    uint32_t flags = 0;
    lib->PrepareNewItem(items.get(), parent, ikVar, flags);
    EXPECT_EQ(parent, -1);
}

TEST_F(InitFileItemsTest, FirstFillsOnTwoThreadsBuildTheCacheOnceAndFileTheirOwnItems) {
    auto* lib = GetLangsLibList()->GetLib<TPredefLib<3>>();
    IPtr<ILangsFile> a = NewFile("/nowhere/t1.js");
    IPtr<ILangsFile> b = NewFile("/nowhere/t2.js");
    IPtr<ILangsFile> other = NewFile("/nowhere/t3.js");
    IPtr<ILangsFileItems> otherItems = Items(other);
    otherItems->AddLib(GetLangsLibList()->GetLib<TPredefLib<3>>(), true);
    // This store does not go through InitFileItems, so its data is switched on by hand; otherwise
    // its new items would not be moved under the root.
    otherItems->GetLibData()->SetEnabled(true);

    // While one store is being prepared, another store's new items are still moved under its root.
    std::promise<void> inside, release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> once{false};
    lib->InsideAddLibDefinitions = [&] {
        // A promise can be set just once and throws on a second try. Should the definitions be
        // built twice, the later call returns here and the call count below reports it.
        if (once.exchange(true)) return;
        inside.set_value();
        released.wait();
    };
    IPtr<ILangsFileItems> stores[2];
    auto fill = [&](int slot, const IPtr<ILangsFile>& file) {
        // The file is captured by value, so the thread holds its own reference after this lambda
        // has returned.
        return std::make_unique<TAnonymousThread>(nullptr, nullptr, false, false, [&, slot, file](TAnonymousThread*, void*) {
            stores[slot] = Prepare<TPredefLib<3>>(file);
        });
    };
    auto first = fill(0, a);
    // Makes sure the first fill is inside AddLibDefinitions before the second one starts.
    inside.get_future().wait();
    auto second = fill(1, b);  // waits for the cache
    int32_t parent = -2;
    uint32_t flags = 0;
    // Runs while the first fill is still held. If this call waited for that fill, the test would
    // hang, because the release comes later on this same thread.
    lib->PrepareNewItem(otherItems.get(), parent, ikVar, flags);
    EXPECT_EQ(parent, otherItems->GetLibData()->ModuleIndex);
    EXPECT_EQ(flags, 0x808000u);
    // Has to come before the threads are waited for, as the first one cannot end without it.
    release.set_value();
    first.reset();
    second.reset();
    // The hook refers to local variables of this test, and the model can outlive them.
    lib->InsideAddLibDefinitions = nullptr;

    EXPECT_EQ(lib->AddLibDefinitionsCalls.load(), 1);
    ExpectStandardLayout(a, stores[0]);
    ExpectStandardLayout(b, stores[1]);
}

TEST_F(InitFileItemsTest, ItemListOwnerGroupsMembersOfTheRoot) {
    IPtr<ILangsFile> f = NewFile("/nowhere/owner.js");
    IPtr<ILangsFileItems> items = Prepare<TPredefLib<4>>(f);
    TCustomLangLib* lib = items->GetLib();
    // Parent -2 lets the enabled data move "run" under the root, which makes it a member that the
    // group check can list.
    int32_t fn = items->AddItem("run", -2, nullptr, ikFunction);
    int32_t owner = 0;
    EXPECT_FALSE(lib->GetItemListOwner(items.get(), *items->GetItem(0), 0, owner)) << "the root is not listed";
    EXPECT_TRUE(lib->GetItemListOwner(items.get(), *items->GetItem(fn), 0, owner));
    EXPECT_EQ(owner, -4);
    // Index 5 is "PI". Its parent is "Math" at 4, so the owner is a real item index and not a
    // negative group number.
    EXPECT_TRUE(lib->GetItemListOwner(items.get(), *items->GetItem(5), 0, owner));
    EXPECT_EQ(owner, 4) << "a member of Math is listed under Math";
}

}  // namespace
