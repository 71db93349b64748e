/*
 * Drives a TLangsItemInfo lookup context through position moves, a forced language, a scope change
 * and a reset, and reads its public fields after each step. The page fixture supplies script
 * ranges of kind 6 inside a file of kind 2, so a move can change the language, the range bounds
 * and the linked files. The steps within a test build on each other, because the context keeps its
 * caret, forced language and linked files between calls. Further tests cover who owns a pushed
 * path, the busy guard across two threads, and how subscribed contexts react when a store is
 * swapped or emptied.
 */
#include "codemodel/lookup/item_info.h"

#include "codemodel/files/parsed_file.h"
#include "codemodel/items/code_items.h"
#include "codemodel/items/member_access_paths.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/store/file_items_store.h"
#include "foundation/lists/string_lists.h"
#include "foundation/threads/thread.h"
#include "support/code_model_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using namespace orvik;
using namespace orvik::test;

namespace {

// A markup language (kind 2) for pages with script ranges.
class TPageOpts : public TCustomLangOpts {
public:
    TPageOpts() { LangKind = 2; }
};

// Only the tests that call MakePage get the page, and the members below stay null in the others.
// Page and Script are plain pointers, so the tests compare options by identity, not by content.
class ItemInfoTest : public CodeModelTest {
protected:
    // A page whose script ranges are 10..20 and 30..40, linked to a script definition file.
    void MakePage() {
        // The options list takes over the object through the unique_ptr, and Page is just a
        // pointer to it.
        Page = GetLangsOptsList()->Add(std::make_unique<TPageOpts>());
        Script = CaseOpts();
        PageFile = NewFile("/nowhere/page.html", 2);
        DefFile = NewFile("/nowhere/defs.js", 6);
        // DefFile is marked as a definition file before it is linked, since the tests rely on it
        // being left out of the page's own linked files and listed for script positions.
        DefFile->SetDefinition(true);
        PageItems = Items(PageFile);
        PageItems->AddLangRange(6, 10, 20, 0);
        PageItems->AddLangRange(6, 30, 40, 0);
        PageItems->LinkFile(DefFile, true);
    }
    TCustomLangOpts* Page = nullptr;
    TCustomLangOpts* Script = nullptr;
    IPtr<ILangsFile> PageFile, DefFile;
    IPtr<ILangsFileItems> PageItems;
};

TEST_F(ItemInfoTest, WithoutStoreTheDefaultsApply) {
    TLangsItemInfo info;
    // Moving without a store is allowed: there are no ranges to resolve 5 against, so the kind
    // stays 0 and the default options stay in place.
    info.MoveTo(5);
    EXPECT_EQ(info.LangKind, 0);
    EXPECT_EQ(info.Opts, GetLangsOptsList()->Default);
    EXPECT_TRUE(info.LinkedFiles.empty());
    EXPECT_FALSE(info.CaseSensitive);
    EXPECT_EQ(info.CurLocate, &info.Locate);
    IPtr<ILangsFileItems> items;
    EXPECT_FALSE(info.GetLinkedFile(0, items));
    EXPECT_EQ(info.IndexOfLinkedFile(nullptr), -1);
}

TEST_F(ItemInfoTest, MovingIntoAScriptRangeSwitchesTheLanguage) {
    MakePage();
    TLangsItemInfo info;
    info.SetFileItems(PageItems);
    EXPECT_EQ(info.LangKind, 2);
    EXPECT_EQ(info.Opts, Page);
    ASSERT_EQ(info.LinkedFiles.size(), size_t(1)) << "a script definition file is no page's";
    EXPECT_EQ(info.RangeStart, 0);

    // 15 lies within 10..20, so the kind goes from 2 to 6 and the linked files are rebuilt.
    // DefFile now appears at index 1, behind one entry.
    info.MoveTo(15);
    EXPECT_EQ(info.LangKind, 6);
    EXPECT_EQ(info.Opts, Script);
    EXPECT_TRUE(info.CaseSensitive);
    ASSERT_EQ(info.LinkedFiles.size(), size_t(2));
    EXPECT_EQ(info.IndexOfLinkedFile(Items(DefFile)), 1);
    EXPECT_EQ(info.RangeStart, 10);
    EXPECT_EQ(info.RangeEnd, 20);

    // Another range of the same language: only the bounds change.
    info.LinkedFiles.pop_back();
    // The entry popped above serves as a marker: a rebuild would bring the count back to 2, so a
    // count of 1 shows that the list was left alone.
    info.MoveTo(35);
    EXPECT_EQ(info.RangeStart, 30);
    EXPECT_EQ(info.RangeEnd, 40);
    EXPECT_EQ(info.Opts, Script);
    EXPECT_EQ(info.LinkedFiles.size(), size_t(1)) << "not rebuilt for the same language";

    // A position of -1 means "stay where you are": the caret remains at 35, but the linked files
    // are built again even though the language is the same.
    info.RefreshAt(-1);
    EXPECT_EQ(info.CaretPos, 35);
    EXPECT_EQ(info.LinkedFiles.size(), size_t(2)) << "a refresh rebuilds them";

    // 25 falls in the gap between 20 and 30, so the page's own language returns and both bounds go
    // back to 0.
    info.MoveTo(25);
    EXPECT_EQ(info.LangKind, 2);
    EXPECT_EQ(info.RangeStart, 0);
    EXPECT_EQ(info.RangeEnd, 0);
}

TEST_F(ItemInfoTest, ForcedLanguageHoldsUntilReleased) {
    MakePage();
    TLangsItemInfo info;
    info.SetFileItems(PageItems);
    info.MoveTo(15);
    // The forced kind wins over the script range around 15, and the bounds are dropped with it.
    info.SetLanguage(2);
    EXPECT_EQ(info.LangKind, 2);
    EXPECT_EQ(info.RangeStart, 0);
    info.MoveTo(35);
    EXPECT_EQ(info.LangKind, 2);
    // Passing 0 releases the forced kind and resolves the language at once. The move to 35 was
    // remembered while the kind was forced, which is why the range found is 30..40 and not 10..20.
    info.SetLanguage(0);
    EXPECT_EQ(info.LangKind, 6);
    EXPECT_EQ(info.RangeStart, 30);
}

TEST_F(ItemInfoTest, WideScopeRebuildsTheLinkedFilesOnlyWhenItChanges) {
    MakePage();
    TLangsItemInfo info;
    info.SetFileItems(PageItems);
    info.MoveTo(15);
    // Emptied by hand so that a later rebuild can be told from no rebuild.
    info.LinkedFiles.clear();
    info.SetWideScope(false);
    EXPECT_TRUE(info.LinkedFiles.empty()) << "the same value does nothing";
    info.SetWideScope(true);
    EXPECT_TRUE(info.WideScope);
    EXPECT_FALSE(info.LinkedFiles.empty()) << "the other value rebuilds them for the same language";
    EXPECT_EQ(info.LangKind, 6);
    EXPECT_NE(info.IndexOfLinkedFile(Items(DefFile)), -1) << "every definition store of the language";
}

TEST(ItemInfoPathTest, PushedPathsComeBackAndStayTheirOwners) {
    TLangsItemInfo info;
    TLangsPathInfo* own = info.Path;
    ASSERT_NE(own, nullptr);
    // Pushing null saves the current path on the stack and goes on using it, so the same pointer
    // is both current and stacked, and the pop must not lose it.
    info.PushPath(nullptr);
    EXPECT_EQ(info.Path, own);
    ASSERT_EQ(info.PathStack.size(), size_t(1));
    EXPECT_EQ(info.PathStack[0], own);
    info.PopPath();
    EXPECT_EQ(info.Path, own);
    EXPECT_TRUE(info.PathStack.empty());

    // A caller's path pushed as the new one is still the caller's when the context goes.
    auto callers = std::make_unique<TLangsPathInfo>();
    {
        TLangsItemInfo other;
        // The context's own path moves to the stack while the caller's becomes current. On
        // destruction the context must release its own path and leave the current one alone, or
        // the unique_ptr would free it a second time.
        other.PushPath(callers.get());
        EXPECT_EQ(other.Path, callers.get());
        EXPECT_EQ(other.PathStack[0], other.OwnPath());
    }
    callers->Clear(true);  // still alive
}

TEST(ItemInfoRequestTest, ResetClearsTheRequestFields) {
    TLangsItemInfo info;
    info.LineText = info.ResolverText1 = info.ResolverText3 = info.CaretLineText = "x";
    info.ContextName = info.DocumentName = "y";
    info.LineStart = info.CaretCol = info.ContextPos = info.RangeStart = 7;
    // DefaultFlags and Flags get different values, because Reset copies 4 into Flags instead of
    // zeroing it.
    info.DefaultFlags = 4;
    info.Flags = 9;
    info.ItemRec.Value = 3;
    info.Reset();
    EXPECT_TRUE(info.LineText.empty());
    EXPECT_TRUE(info.ResolverText1.empty());
    EXPECT_EQ(info.ResolverText3, "x") << "kept";
    EXPECT_TRUE(info.CaretLineText.empty());
    EXPECT_TRUE(info.ContextName.empty());
    EXPECT_EQ(info.LineStart, 0);
    EXPECT_EQ(info.CaretCol, 0);
    EXPECT_EQ(info.ContextPos, 0);
    // Mark and Position use -1 for "none", since 0 would be a valid position; the counters above
    // go to 0.
    EXPECT_EQ(info.Mark, -1);
    EXPECT_EQ(info.Position, -1);
    EXPECT_EQ(info.Flags, 4u);
    EXPECT_EQ(info.ItemRec.Value, 0);

    info.DefInfo.Word = "w";
    info.DefInfo.WordStart = 3;
    info.DefInfo.CallDepth = 2;
    info.DefInfo.CallStack.resize(3);
    info.DefInfo.Segments.Add("s");
    info.DefInfo.DotPositions = {1};
    // The record has its own reset. It shrinks the call stack from three entries to one instead of
    // emptying it, so code that reads the current entry still finds one.
    ResetDefInfoRec(info.DefInfo);
    EXPECT_TRUE(info.DefInfo.Word.empty());
    EXPECT_EQ(info.DefInfo.WordStart, -1);
    EXPECT_EQ(info.DefInfo.CallDepth, 0);
    EXPECT_EQ(info.DefInfo.CallStack.size(), size_t(1)) << "one empty entry";
    EXPECT_EQ(info.DefInfo.Segments.Count(), 0);
    EXPECT_TRUE(info.DefInfo.DotPositions.empty());
}

TEST(ItemInfoBusyTest, ABusyContextAnswersFalseAlsoWhenTheOtherRequestEnds) {
    TLangsItemInfo info;
    ASSERT_TRUE(info.BeginBusy());
    // The delay lets the call below arrive while the guard is still held. If the release came
    // first, that call would take the guard and answer true.
    std::thread other([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        info.EndBusy();
    });
    EXPECT_FALSE(info.BeginBusy());
    // The join comes before the guard is read, so EndBusy has certainly run by then.
    other.join();
    EXPECT_FALSE(info.Busy.load()) << "the waiting caller did not take the guard";
    EXPECT_TRUE(info.BeginBusy());
    info.EndBusy();
}

TEST_F(ItemInfoTest, ASubscribedContextFollowsTheStoreSwappedIn) {
    IPtr<ILangsFile> f = NewFile("/nowhere/follow.js", 6);
    // The constructor argument decides whether the context follows its file: the subscribed one
    // takes the new store, while the plain one keeps the store it was given.
    TLangsItemInfo subscribed(true), plain;
    subscribed.SetFileItems(Items(f));
    plain.SetFileItems(Items(f));
    IPtr<ILangsFileItems> fresh = TILangsFileItems::Create(f);
    // The swap replaces the file's store as a whole, and the assertion after it confirms that
    // before the contexts are examined.
    f->SetNewItems(fresh, nullptr);
    ASSERT_EQ(Items(f), fresh);
    EXPECT_EQ(subscribed.FileItems, fresh);
    EXPECT_NE(plain.FileItems, fresh);
    EXPECT_EQ(subscribed.LangKind, 6);
}

// The program-wide contexts keep the item a lookup located as a pointer into its store: when the
// store's items go, the context lets go of it instead of keeping a pointer to freed memory.
TEST_F(ItemInfoTest, ASubscribedContextLetsGoOfTheLocatedItemWhenItsStoreDropsItsItems) {
    using TDrop = std::function<void(const IPtr<ILangsFile>&, const IPtr<ILangsFileItems>&)>;
    // Each case empties the store by a different route, and the same expectations must hold after
    // all three.
    const struct {
        const char* Name;
        TDrop Drop;
    } cases[] = {
        {"closed", [](const IPtr<ILangsFile>& f, const IPtr<ILangsFileItems>&) { f->GetObject()->Close(); }},
        {"cleared", [](const IPtr<ILangsFile>&, const IPtr<ILangsFileItems>& items) { items->Clear(); }},
        {"cleared on a worker",
         [](const IPtr<ILangsFile>&, const IPtr<ILangsFileItems>& items) {
             // The worker is joined first, then CheckSynchronize runs until it has nothing left,
             // so that calls queued for this thread are carried out before the expectations.
             std::thread([&] { items->Clear(); }).join();
             while (CheckSynchronize()) {}
         }},
    };
    for (const auto& c : cases) {
        IPtr<ILangsFile> f = NewFile(std::string("/nowhere/") + c.Name + ".js", 6);
        IPtr<ILangsFileItems> items = Items(f);
        const int32_t index = items->AddItem("located", -1, nullptr, ikFunction);
        IPtr<ILangsFile> other = NewFile(std::string("/nowhere/other ") + c.Name + ".js", 6);
        const int32_t otherIndex = Items(other)->AddItem("kept", -1, nullptr, ikFunction);
        // Both contexts are subscribed, so the second one shows that the reaction depends on which
        // store was emptied and not merely on being subscribed.
        TLangsItemInfo subscribed(true), unrelated(true);
        SetItemRef(*subscribed.CurLocate, index, items, -1);
        SetItemRef(*unrelated.CurLocate, otherIndex, Items(other), -1);
        ASSERT_TRUE(subscribed.CurLocate->Rec) << c.Name;

        c.Drop(f, items);
        EXPECT_EQ(subscribed.CurLocate->Rec, nullptr) << c.Name;
        EXPECT_FALSE(subscribed.CurLocate->Items) << c.Name;
        ASSERT_TRUE(unrelated.CurLocate->Rec) << c.Name << ": another store's item stays";
        EXPECT_EQ(unrelated.CurLocate->Rec->Name, "kept") << c.Name;
    }
}

TEST(ItemInfoRangesTest, AppendLangRangeAddsOneRange) {
    THLRangeArray ranges;
    // Four different values, so that any two arguments stored in each other's place would show.
    TLangsItemInfo::AppendLangRange(4, 3, 9, 1, ranges);
    ASSERT_EQ(ranges.size(), size_t(1));
    EXPECT_EQ(ranges[0].LangKind, 4);
    EXPECT_EQ(ranges[0].StartPos, 3);
    EXPECT_EQ(ranges[0].EndPos, 9);
    EXPECT_EQ(ranges[0].Value, 1);
}

}  // namespace
