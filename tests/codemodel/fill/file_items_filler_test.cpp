/*
 * Drives TLangsFillFileItems::RunFill through its outcomes and checks what each leaves on the
 * file, the store and the listeners. A test builds a request with a new store, gives the filler a
 * callback in place of a real parser, and runs it on the main thread or on a worker. The file's
 * Changed flag, its current store, the helper's counters and the log of fill states then show
 * which steps were taken. A full fill announces states 1 and 3 and hands its store to the file,
 * while a library fill announces 2 and 4 and hands nothing over.
 */
#include "codemodel/fill/file_items_filler.h"

#include "codemodel/files/parsed_file.h"
#include "codemodel/fill/fill_hooks.h"
#include "codemodel/fill/items_cache_hook.h"
#include "codemodel/items/code_items.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/libraries/lang_library.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/registries/file_helpers.h"
#include "codemodel/startup/code_model_startup.h"
#include "codemodel/store/file_items_store.h"
#include "foundation/core/app_events.h"
#include "foundation/threads/thread.h"
#include "foundation/threads/waits.h"
#include "support/code_model_fixture.h"
#include "support/test_util.h"

#include <fstream>

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

using namespace orvik;
using namespace orvik::test;

namespace {

// Records the fill states announced on both events, and on which thread.
class TFillStateLog {
public:
    TFillStateLog() {
        CodeModelStartUp();
        // The handler is registered under this object, which is how the destructor finds it again.
        RegisterAppEvent(LangsFillStateEvent(), AppEventProc(this, "any", [this](void* d, bool&, int&) {
                             auto* f = static_cast<TLangsFillFileItems*>(d);
                             Any.push_back(f->FillState);
                             AnyOnMain.push_back(IsMainThread());
                         }));
        RegisterAppEvent(LangsFillStateMainEvent(), AppEventProc(this, "main", [this](void* d, bool&, int&) {
                             auto* f = static_cast<TLangsFillFileItems*>(d);
                             Main.push_back(f->FillState);
                             MainOnMain.push_back(IsMainThread());
                         }));
    }
    // Both handlers capture this, so they have to be gone before the vectors they write to.
    ~TFillStateLog() { UnregisterAppEventObject(this); }
    std::vector<uint8_t> Any, Main;
    // Runs parallel to the states: entry i tells whether state i was announced on the main thread.
    std::vector<bool> AnyOnMain, MainOnMain;
};

// A helper that counts the notices around a fill.
class TCountingHelper : public TILangsFileHelper {
public:
    TCountingHelper() : TILangsFileHelper(nullptr) {}
    bool BeforeFill(const IPtr<ILangsFileItems>&) override {
        ++Before;
        return true;
    }
    bool AfterFill(const IPtr<ILangsFileItems>&) override {
        ++After;
        return true;
    }
    int Before = 0, After = 0;
};

// Gives each test a file that is marked changed, has a counting helper and already owns a store.
// Every field a fill may alter therefore has a known starting value.
class FillDriverTest : public CodeModelTest {
protected:
    void SetUp() override {
        // a file on disk: a file that lives only in the editor keeps Changed once it has items
        std::ofstream(Dir.Path() + "/fill.js") << "var a;";
        File = NewFile(Dir.Path() + "/fill.js", 6);
        // A successful fill clears this flag, so it has to be set for the tests to see a
        // difference.
        File->SetChanged(true);
        Helper = new TCountingHelper();
        File->GetObject()->SetFileHelper(Helper);
        // Kept for comparison: as long as Items(File) equals Old, no new store was handed over.
        Old = Items(File);
    }
    // A request for a new store of File with Text.
    TLangsFillFileItemsRec Request(const std::string& text, uint32_t flags = 0) {
        TLangsFillFileItemsRec r;
        // The new store belongs to File but is not its current one until a fill hands it over.
        r.Items = TILangsFileItems::Create(File);
        r.Items->SetSourceText(text);
        r.Flags = flags;
        r.HighlighterKind = 6;
        return r;
    }
    // A filler that adds one item and answers Answer.
    static std::unique_ptr<TLangsFillFileItems> Filler(const TLangsFillFileItemsRec& r, bool answer = true) {
        auto filler = std::make_unique<TLangsFillFileItems>(r);
        // answer is captured by value because the callback runs after Filler has returned.
        filler->OnFill = [answer](TLangsFillFileItemsRec& req, TLangsFillFileItems* self) {
            req.Items->AddItem("filled", -1, self->Options, ikVar);
            return answer;
        };
        return filler;
    }
    // Declared first and so destroyed last, after the file whose path lies in this directory.
    TempDir Dir;
    IPtr<ILangsFile> File;
    IPtr<TCountingHelper> Helper;
    IPtr<ILangsFileItems> Old;
};

TEST_F(FillDriverTest, BaseFillerFillsOnlyWithACallback) {
    TLangsFillFileItemsRec r = Request("x");
    TLangsFillFileItems plain(r);
    EXPECT_FALSE(plain.CanFill());
    // Without a callback Fill does nothing and still reports success; CanFill is what tells the
    // two situations apart.
    EXPECT_TRUE(plain.Fill(r));
    plain.OnFillProc = [](TLangsFillFileItemsRec&, TLangsFillFileItems*) { return false; };
    EXPECT_TRUE(plain.CanFill());
    EXPECT_FALSE(plain.Fill(r)) << "the procedure is asked first";
    EXPECT_EQ(plain.FileName, Dir.Path() + "/fill.js");
    EXPECT_EQ(plain.ShortName, "fill.js");
    EXPECT_EQ(plain.FileExt, ".js");
    EXPECT_EQ(plain.Folder, Dir.Path());
    // Constructing the filler is enough to link it to the store and to split the file name into
    // its parts.
    EXPECT_EQ(r.Items->GetFiller(), &plain);
    EXPECT_EQ(plain.ItemInfo->Filler, &plain);
    // The length is worked out from the store's text "x".
    EXPECT_EQ(plain.Request.TextLength, 1);
}

// The request names no thread object and the code is not on the main thread. RunFill then skips
// the whole fill but answers true, so its result does not prove that anything was filled.
TEST_F(FillDriverTest, WorkerWithoutThreadObjectDoesNothing) {
    TLangsFillFileItemsRec r = Request("var a;");
    auto filler = Filler(r);
    bool result = false;
    std::thread worker([&] { result = filler->RunFill(); });
    worker.join();
    EXPECT_TRUE(result);
    // A count equal to FillStartCount means that the callback added no item.
    EXPECT_EQ(r.Items->Count(), r.Items->GetObject()->FillStartCount) << "the store is untouched";
    EXPECT_EQ(Items(File), Old);
    EXPECT_TRUE(File->GetChanged());
    EXPECT_EQ(Helper->Before, 0);
}

TEST_F(FillDriverTest, FullFillOnTheMainThreadAnnouncesAndHandsTheStoreOver) {
    TFillStateLog log;
    TLangsFillFileItemsRec r = Request("var a;");
    auto filler = Filler(r);
    ASSERT_TRUE(filler->RunFill());
    // Both events carry the same pair of states, 1 before the fill and 3 after it.
    EXPECT_EQ(log.Any, (std::vector<uint8_t>{1, 3}));
    EXPECT_EQ(log.Main, (std::vector<uint8_t>{1, 3}));
    EXPECT_EQ(Items(File), r.Items);
    EXPECT_FALSE(File->GetChanged());
    EXPECT_GT(File->GetFillTime(), 0);
    // Once handed over, the store is closed to further changes.
    EXPECT_TRUE(r.Items->GetObject()->ReadOnly);
    // The link set up by the constructor is undone, as the store lives on in the file after the
    // filler is gone.
    EXPECT_EQ(r.Items->GetFiller(), nullptr);
    EXPECT_EQ(filler->StatementInfo, nullptr);
    EXPECT_EQ(Helper->Before, 1);
    EXPECT_EQ(Helper->After, 1);
    int32_t index;
    EXPECT_TRUE(r.Items->FindItem("filled", true, index, -1));
}

// Runs a fill with itself as the request's thread.
class TFillThread : public TThread {
public:
    explicit TFillThread(TLangsFillFileItemsRec r) : FRequest(std::move(r)) {}
    // Execute uses members of this class, so the thread must have ended before they are destroyed.
    // The wait does not throw, which a destructor must not do.
    ~TFillThread() override { WaitForNoThrow(); }
    bool Result = false;

protected:
    void Execute() override {
        // Set before the filler is built from the request; without a thread object RunFill would
        // do nothing on this thread.
        FRequest.Thread = this;
        TLangsFillFileItems filler(FRequest);
        filler.OnFill = [](TLangsFillFileItemsRec&, TLangsFillFileItems*) { return true; };
        Result = filler.RunFill();
    }

private:
    TLangsFillFileItemsRec FRequest;
};

TEST_F(FillDriverTest, WorkerWithItsThreadRunsTheMainEventOnTheMainThread) {
    TFillStateLog log;
    TFillThread worker(Request("var a;"));
    // The main event is passed over to the main thread, which has to keep calling CheckSynchronize
    // while the worker runs, since that is where such calls are carried out.
    worker.Start();
    while (!worker.Finished()) CheckSynchronize(10);
    worker.WaitFor();
    EXPECT_TRUE(worker.Result);
    EXPECT_EQ(log.Main, (std::vector<uint8_t>{1, 3}));
    // Entries are true although the fill ran on the worker, so the announcements really changed
    // threads.
    EXPECT_EQ(log.MainOnMain, (std::vector<bool>{true, true}));
    EXPECT_EQ(log.Any, (std::vector<uint8_t>{1, 3}));
    EXPECT_EQ(log.AnyOnMain, (std::vector<bool>{false, false})) << "the first event runs on the filling thread";
}

TEST_F(FillDriverTest, LibraryFillAnnouncesTwoAndFourAndKeepsTheStore) {
    TFillStateLog log;
    TLangsFillFileItemsRec r = Request("var a;", ffLibraryFill);
    // Added before the fill, to show that a library fill adds to what the store already holds.
    r.Items->AddItem("kept", -1, nullptr, ikVar);
    auto filler = Filler(r);
    ASSERT_TRUE(filler->RunFill());
    EXPECT_EQ(log.Any, (std::vector<uint8_t>{2, 4}));
    EXPECT_EQ(log.Main, (std::vector<uint8_t>{2, 4}));
    // The sum is 0 only if the helper got neither notice.
    EXPECT_EQ(Helper->Before + Helper->After, 0);
    EXPECT_EQ(Items(File), Old) << "nothing handed over";
    int32_t index;
    EXPECT_TRUE(r.Items->FindItem("kept", true, index, -1)) << "a library store is not emptied";
    EXPECT_FALSE(r.Items->GetObject()->ReadOnly) << "a library store stays open";
}

TEST_F(FillDriverTest, AnErrorInTheFillMarksTheFileAndReachesTheCaller) {
    TFillStateLog log;
    TLangsFillFileItemsRec r = Request("var a;");
    TLangsFillFileItems filler(r);
    // The return type is spelled out because the body only throws, and would otherwise be deduced
    // as void.
    filler.OnFill = [](TLangsFillFileItemsRec&, TLangsFillFileItems*) -> bool { throw std::runtime_error("bad"); };
    EXPECT_THROW(filler.RunFill(), std::runtime_error);
    // Changed is cleared even though the fill failed, and the failure is recorded in a flag of its
    // own. A callback that answers false does the reverse, as the next test shows.
    EXPECT_FALSE(File->GetChanged());
    EXPECT_TRUE(File->GetObject()->GetFillFailed());
    // The store is closed and the links are cut on the error path too, before the exception
    // reaches the caller.
    EXPECT_TRUE(r.Items->GetObject()->ReadOnly);
    EXPECT_EQ(r.Items->GetFiller(), nullptr);
    EXPECT_EQ(filler.StatementInfo, nullptr);
    // The closing state 3 is not announced after an error, so a listener cannot count on getting
    // the pair.
    EXPECT_EQ(log.Any, (std::vector<uint8_t>{1}));
    EXPECT_EQ(Items(File), Old);
}

TEST_F(FillDriverTest, AFillAnsweringFalseLeavesTheFileChanged) {
    TLangsFillFileItemsRec r = Request("var a;");
    auto filler = Filler(r, false);
    // RunFill answers true although the callback said false; the callback's answer shows in
    // Changed.
    EXPECT_TRUE(filler->RunFill());
    EXPECT_TRUE(File->GetChanged()) << "filled again later";
    EXPECT_EQ(Items(File), r.Items) << "the store is still handed over";
    EXPECT_FALSE(File->GetObject()->GetFillFailed());
}

// A library that records the order of its steps.
std::vector<std::string> g_steps;
// Created by the library list from its type alone, so it has no link to the test and reports
// through the global g_steps.
class TStepLib : public TCustomLangLib {
public:
    void BeforeFill(TLangsItemInfo&) override { g_steps.push_back("init"); }
    void AfterFill(TLangsItemInfo&) override { g_steps.push_back("finish"); }
};

TEST_F(FillDriverTest, BlankTextIsPreparedByTheLibraryFirst) {
    // The list is global and would otherwise keep steps from an earlier run in the same process.
    g_steps.clear();
    TLangsFillFileItemsRec r = Request(" \n\t ");
    r.Items->AddLib(GetLangsLibList()->GetLib<TStepLib>(), true);
    TLangsFillFileItems filler(r);
    filler.OnFill = [](TLangsFillFileItemsRec&, TLangsFillFileItems*) {
        g_steps.push_back("fill");
        return true;
    };
    EXPECT_TRUE(filler.RunFill());
    // For blank text the library's two steps both run before the callback, instead of enclosing
    // it.
    EXPECT_EQ(g_steps, (std::vector<std::string>{"init", "finish", "fill"}));
    EXPECT_FALSE(File->GetChanged());
}


// An items cache that can stand in for the first fill of a store.
class TTestItemsCache : public IItemsCacheHook {
public:
    bool Store(const IPtr<ILangsFileItems>&) override { return false; }
    bool Load(const IPtr<ILangsFileItems>&) override {
        ++Loads;
        return Answer;
    }
    void Forget(const IPtr<ILangsFile>&) override {}
    bool Answer = true;
    int Loads = 0;
};

TEST_F(FillDriverTest, TheItemsCacheStandsInForTheFirstFillOnly) {
    TTestItemsCache cache;
    SetItemsCacheHook(&cache);
    int fills = 0;
    // Counts the calls and answers true, since the count is above 0 after the increment.
    auto count = [&](TLangsFillFileItemsRec&, TLangsFillFileItems*) { return ++fills > 0; };
    TLangsFillFileItemsRec r = Request("var a;");
    TLangsFillFileItems first(r);
    first.OnFill = count;
    EXPECT_TRUE(first.RunFill());
    EXPECT_EQ(cache.Loads, 1);
    EXPECT_EQ(fills, 0) << "the cache gave the items";
    // Flag 8 marks the file after a cache hit. Changed is cleared as well, although the callback
    // did not run.
    EXPECT_TRUE(File->HasFlag(8));
    EXPECT_FALSE(File->GetChanged());

    cache.Answer = false;
    // Takes back the mark of the first half, so the second fill starts without it.
    File->SetFlag(8, false);
    TLangsFillFileItemsRec r2 = Request("var b;");
    TLangsFillFileItems second(r2);
    second.OnFill = count;
    EXPECT_TRUE(second.RunFill());
    // A new store is again at its first fill, so the cache is asked a second time. It declines,
    // and the callback does the work.
    EXPECT_EQ(cache.Loads, 2);
    EXPECT_EQ(fills, 1);
    EXPECT_TRUE(r2.Items->GetObject()->FilledOnce);
    // The hook points to a local object and must be removed before the test returns.
    SetItemsCacheHook(nullptr);
}

}  // namespace
