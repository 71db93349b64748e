// Parse requests: the deferral queue, placement on the checker or (priority) on the main thread,
// the text a parse reads, and the batch with its dependent reparses.
#include "codemodel/parsing/parse_fixture.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "codemodel/files/files_list_intf.h"
#include "codemodel/fill/fill_hooks.h"
#include "foundation/files/files.h"
#include "foundation/threads/thread.h"
#include "codemodel/registries/loading_files.h"

using namespace orvik;
using namespace orvik::test;

namespace {

// A plain worker thread that runs one function.
class TWorker : public TThread {
public:
    explicit TWorker(std::function<void()> fn) : FFn(std::move(fn)) {}
    // Waits here because FFn is destroyed before the base destructor runs, and a thread still
    // inside Execute would then call a dead function. A worker that was never started is not
    // waited for.
    ~TWorker() override {
        if (Started()) WaitForNoThrow();
    }

protected:
    void Execute() override { FFn(); }

private:
    std::function<void()> FFn;
};

// ---- the queue ----

TEST_F(ParseTest, QueuePopsInOrderAndPushFirstGoesInFront) {
    IPtr<ILangsFile> a = Model("a.js"), b = Model("b.js"), c = Model("c.js");
    // The flags serve as tags: together with the file pointer they show that a request leaves the
    // queue with its own data.
    auto request = [](const IPtr<ILangsFile>& f, uint32_t flags) {
        TLangsFillFileItemsRec r;
        r.Items = TILangsFileItems::Create(f);
        r.Flags = flags;
        return r;
    };
    TCheckDefsQueueList* queue = GetCheckDefsQueue();
    queue->Push(request(a, 1), false);
    queue->Push(request(b, 2), false);
    // The true argument puts c ahead of the two requests already queued, so the pops give c, a, b
    // with flags 3, 1, 2.
    queue->Push(request(c, 3), true);
    EXPECT_EQ(queue->Count(), 3);
    std::vector<std::pair<ILangsFile*, uint32_t>> popped;
    TLangsFillFileItemsRec r;
    while (queue->Pop(r)) popped.emplace_back(r.Items->GetFile().get(), r.Flags);
    std::vector<std::pair<ILangsFile*, uint32_t>> expected = {{c.get(), 3}, {a.get(), 1}, {b.get(), 2}};
    EXPECT_EQ(popped, expected);
    // Fills the request with fresh values first; otherwise the checks below could not tell a Pop
    // that clears it from one that leaves it alone.
    r.Flags = 9;
    r.Items = TILangsFileItems::Create(a);
    EXPECT_FALSE(queue->Pop(r));
    EXPECT_FALSE(r.Items) << "an empty queue clears the request";
    EXPECT_EQ(r.Flags, 0u);
}

// ---- placement ----

TEST_F(ParseTest, WorkerRequestWithoutCheckerIsQueuedAndTheCheckerParsesIt) {
    IPtr<ILangsFile> f = Model("a.js", "var queued;");
    int before = GetCheckDefsQueue()->Count();
    // Starts as true so that the false expected below must have been written by the worker.
    bool result = true;
    {
        // This thread is neither the main thread nor a registered checker, so the request can only
        // be deferred. WaitFor makes sure the result is written before it is read.
        TWorker worker([&] { result = ParseFileItems(f, 0, nullptr, nullptr); });
        worker.Start();
        worker.WaitFor();
    }
    EXPECT_FALSE(result);
    EXPECT_EQ(GetCheckDefsQueue()->Count(), before + 1);
    EXPECT_EQ(Fill.Count(), 0);

    StartChecker();
    // Drained goes up only after RunParseRequest has returned, so waiting for it means the whole
    // parse is over and not just the fill that was recorded midway.
    ASSERT_TRUE(WaitUntil([&] { return Checker->Drained.load() == 1 && Fill.Count() == 1; }));
    TFillRecord rec = Fill.Fills()[0];
    EXPECT_EQ(rec.Thread, Checker.get()) << "the queued request ran on the checker";
    EXPECT_EQ(rec.Text, "var queued;") << "the text is read again when the request runs";
    EXPECT_EQ(GetCheckDefsQueue()->Count(), 0);
}

// Being on the main thread is not enough to parse at once: without flag 0x1000 the request waits
// in the queue, even when no checker is there to take it.
TEST_F(ParseTest, MainThreadRequestWithoutPriorityIsQueued) {
    IPtr<ILangsFile> f = Model("a.js");
    EXPECT_FALSE(ParseFileItems(f, 0, nullptr, nullptr));
    EXPECT_EQ(GetCheckDefsQueue()->Count(), 1);
    EXPECT_EQ(Fill.Count(), 0);
}

TEST_F(ParseTest, RequestBoundToTheRunningCheckerRunsOnIt) {
    IPtr<ILangsFile> f = Model("a.js", "abc");
    // Keeps the old store alive for the comparison below. If it were released, a new store could
    // be given the same address and the pointers would look equal.
    IPtr<ILangsFileItems> before = Items(f);
    StartChecker();
    bool result = false;
    // Run keeps serving the main thread's call queue until the job ends. The swap of the new store
    // needs that, since it is done on the main thread while the checker waits.
    Checker->Run([&] { result = ParseFileItems(f, 0, Checker.get(), nullptr); });
    EXPECT_TRUE(result);
    ASSERT_EQ(Fill.Count(), 1);
    EXPECT_EQ(Fill.Fills()[0].Thread, Checker.get());
    EXPECT_EQ(Fill.Fills()[0].Text, "abc");
    EXPECT_NE(Items(f).get(), before.get()) << "the new store was swapped in on the main thread";
    EXPECT_EQ(Items(f)->GetSourceText(), "") << "a model no editor holds does not keep its text";
    EXPECT_EQ(GetCheckDefsQueue()->Count(), 0);
}

// The caller is the checker itself but passes no checker. Had the request gone to the queue, the
// result would be false and the drain loop would pick it up later, which the zero in Drained rules
// out.
TEST_F(ParseTest, RequestOnTheCheckerWithoutACheckerIsNotDeferredToItself) {
    IPtr<ILangsFile> f = Model("a.js");
    StartChecker();
    bool result = false;
    Checker->Run([&] { result = ParseFileItems(f, 0, nullptr, nullptr); });
    EXPECT_TRUE(result);
    ASSERT_EQ(Fill.Count(), 1);
    EXPECT_EQ(Fill.Fills()[0].Thread, Checker.get());
    EXPECT_EQ(Checker->Drained.load(), 0);
}

TEST_F(ParseTest, PriorityRequestWaitsForTheBusyCheckerAndServesItsCalls) {
    IPtr<ILangsFile> held = Model("held.js");
    // Flag 12 marks a model as held by an editor, which is what makes GetFileText turn to the text
    // provider.
    held->SetFlag(12, true);
    IPtr<ILangsFile> mine = Model("mine.js", "priority text");
    std::atomic<bool> providerDuringPriority{false};
    std::atomic<bool> providerOnMain{false};
    Cache->SetTextProvider([&](const IPtr<ILangsFile>&, TThread*, std::string& text) {
        providerOnMain = IsMainThread();
        providerDuringPriority = IsPriorityParseActive();
        text = "from the editor";
        return true;
    });
    StartChecker();
    std::atomic<bool> checkerIn{false};
    std::string checkerText;
    // Set before the job is posted, so the checker already counts as busy whenever the priority
    // request looks at it. The job clears it as its last step, and that ends the main thread's
    // wait.
    CheckerBusy = 1;
    // Uses Post because Run would block here until the job is done, while the job itself waits for
    // the priority request that the main thread makes further down.
    Checker->Post([&] {
        checkerIn = true;
        // Stays busy until the main thread's priority request waits, then reads an editor's text.
        WaitUntil([] { return IsPriorityParseActive(); });
        // The provider runs on the main thread, so this call can finish only if the waiting
        // priority request serves synchronised calls. If it merely slept, the two threads would
        // hold each other up until a timeout.
        Cache->GetFileText(held, Checker.get(), checkerText);
        CheckerBusy = 0;
    });
    ASSERT_TRUE(WaitUntil([&] { return checkerIn.load(); }));
    // Flag 0x1000 makes this a priority request: it runs on the calling main thread once the
    // checker is no longer busy.
    EXPECT_TRUE(ParseFileItems(mine, 0x1000, nullptr, nullptr));
    EXPECT_TRUE(providerOnMain) << "the checker's call ran on the main thread during the wait";
    EXPECT_TRUE(providerDuringPriority);
    EXPECT_EQ(checkerText, "from the editor");
    ASSERT_EQ(Fill.Count(), 1);
    TFillRecord rec = Fill.Fills()[0];
    EXPECT_TRUE(rec.OnMain);
    // The count was taken inside the fill, so 1 shows that the priority state lasts through the
    // parse; the check below shows that it ends with it.
    EXPECT_EQ(rec.PriorityCount, 1);
    EXPECT_EQ(rec.Text, "priority text");
    EXPECT_FALSE(IsPriorityParseActive());
    EXPECT_EQ(GetCheckDefsQueue()->Count(), 0);
}

TEST_F(ParseTest, PriorityRequestGivesUpWhenTheCheckerStaysBusy) {
    IPtr<ILangsFile> f = Model("a.js");
    SetPriorityWaitTimeout(30);
    // No checker thread exists to clear this, so the wait can only end by the timeout. TearDown
    // resets both the busy mark and the timeout for the next test.
    CheckerBusy = 1;
    EXPECT_FALSE(ParseFileItems(f, 0x1000, nullptr, nullptr));
    EXPECT_EQ(Fill.Count(), 0);
    EXPECT_EQ(GetCheckDefsQueue()->Count(), 0) << "dropped, not queued";
    EXPECT_EQ(GetPriorityParseCount(), 0);
}

// The inner request starts from inside the outer one's fill, on the same thread. Both fills must
// see a count of 1, and the count must be back at 0 once the outer request returns.
TEST_F(ParseTest, NestedPriorityRequestDoesNotCountAgain) {
    IPtr<ILangsFile> outer = Model("outer.js");
    IPtr<ILangsFile> inner = Model("inner.js");
    bool innerResult = false;
    Fill.OnFill = [&](const IPtr<ILangsFile>& file, TLangsFillFileItemsRec&) {
        if (file.get() == outer.get()) innerResult = ParseFileItems(inner, 0x1000, nullptr, nullptr);
    };
    EXPECT_TRUE(ParseFileItems(outer, 0x1000, nullptr, nullptr));
    EXPECT_TRUE(innerResult);
    std::vector<TFillRecord> fills = Fill.Fills();
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_EQ(fills[0].PriorityCount, 1);
    EXPECT_EQ(fills[1].PriorityCount, 1) << "the nested request did not count";
    EXPECT_EQ(GetPriorityParseCount(), 0);
}

// Covers two ways of failing. An exception from the text provider reaches the caller, while one
// from the filler is turned into a false result; the priority count has to return to 0 in both
// cases, or later requests would still see a priority parse running.
TEST_F(ParseTest, PriorityCounterIsZeroAfterAnException) {
    IPtr<ILangsFile> f = Model("a.js");
    f->SetFlag(12, true);
    Cache->SetTextProvider([](const IPtr<ILangsFile>&, TThread*, std::string&) -> bool {
        throw std::runtime_error("editor gone");
    });
    EXPECT_THROW(ParseFileItems(f, 0x1000, nullptr, nullptr), std::runtime_error);
    EXPECT_EQ(GetPriorityParseCount(), 0);
    EXPECT_FALSE(IsPriorityParseActive());

    // Without a provider the text is read from the disk, so the second request gets as far as the
    // filler.
    Cache->SetTextProvider(nullptr);
    Fill.Throw = true;
    EXPECT_FALSE(ParseFileItems(f, 0x1000, nullptr, nullptr)) << "a failing filler is contained";
    EXPECT_EQ(GetPriorityParseCount(), 0);
}

TEST_F(ParseTest, NoTextFromTheEditorSkipsTheParseAndKeepsTheItems) {
    IPtr<ILangsFile> held = Model("held.js", "disk");
    held->SetFlag(12, true);
    Cache->SetTextProvider([](const IPtr<ILangsFile>&, TThread*, std::string& text) {
        // Text is delivered together with a false result, to show that the result decides and not
        // whether the string is empty.
        text = "partial";
        return false;
    });
    // Puts a known text into the current store, so that a parse which replaced or emptied it would
    // show.
    Items(held)->SetSourceText("kept");
    EXPECT_FALSE(ParseFileItems(held, 0x1000, nullptr, nullptr));
    EXPECT_EQ(Fill.Count(), 0) << "never parsed on an empty or partial text";
    EXPECT_EQ(Items(held)->GetSourceText(), "kept");
    // A worker whose main thread does not answer in time gets false.
    Cache->SetTextProvider([](const IPtr<ILangsFile>&, TThread*, std::string& text) {
        text = "late";
        return true;
    });
    SetTextProviderTimeout(50);
    // The start value -1 differs from both answers, so a 0 proves that GetFileText returned false.
    std::atomic<int> answer{-1};
    std::thread worker([&] {
        std::string text;
        answer = Cache->GetFileText(held, nullptr, text) ? 1 : 0;
    });
    // While it is blocked in join the main thread does not run its call queue, so the provider
    // cannot answer and the worker's wait of 50 has to run out.
    worker.join();
    SetTextProviderTimeout(3000);
    EXPECT_EQ(answer.load(), 0);
    // Empties the main thread's call queue, so that nothing left from the abandoned request runs
    // during a later test.
    while (CheckSynchronize()) {}
}

TEST_F(ParseTest, RefusedWhenParsingIsNotAllowed) {
    IPtr<ILangsFile> f = Model("a.js");
    // Refuses every file. The same priority request succeeds once the hook is gone, so the refusal
    // comes from the hook and not from the state of the model.
    ParseAllowedHook = [](const IPtr<ILangsFile>&) { return false; };
    EXPECT_FALSE(ParseFileItems(f, 0x1000, nullptr, nullptr));
    EXPECT_EQ(Fill.Count(), 0);
    ParseAllowedHook = nullptr;
    EXPECT_TRUE(ParseFileItems(f, 0x1000, nullptr, nullptr));
}

// ---- the text a parse reads ----

TEST_F(ParseTest, OnlyEditorHeldModelsKeepTheirText) {
    IPtr<ILangsFile> plain = Model("plain.js", "plain text");
    IPtr<ILangsFile> held = Model("held.js", "held on disk");
    // Flag 12 is the only setting that differs between the two models. Both are parsed from the
    // disk, and only this one still has its text in the store afterwards.
    held->SetFlag(12, true);
    StartChecker();
    Checker->Run([&] {
        ParseFileItems(plain, 0, Checker.get(), nullptr);
        ParseFileItems(held, 0, Checker.get(), nullptr);
    });
    std::vector<TFillRecord> fills = Fill.Fills();
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_EQ(fills[0].Text, "plain text");
    EXPECT_EQ(fills[1].Text, "held on disk") << "no provider: the disk";
    EXPECT_EQ(Items(plain)->GetSourceText(), "");
    EXPECT_EQ(Items(held)->GetSourceText(), "held on disk");
}

TEST_F(ParseTest, EditorTextIsFetchedOnTheMainThreadForTheChecker) {
    IPtr<ILangsFile> held = Model("held.js", "disk");
    held->SetFlag(12, true);
    std::atomic<TThread*> checkerSeen{nullptr};
    std::atomic<bool> onMain{false};
    // The provider notes its thread and the checker it was given: the call moves to the main
    // thread, but the checker that asked is still passed along.
    Cache->SetTextProvider([&](const IPtr<ILangsFile>&, TThread* checker, std::string& text) {
        onMain = IsMainThread();
        checkerSeen = checker;
        text = "editor text";
        return true;
    });
    StartChecker();
    Checker->Run([&] { ParseFileItems(held, 0, Checker.get(), nullptr); });
    ASSERT_EQ(Fill.Count(), 1);
    EXPECT_EQ(Fill.Fills()[0].Text, "editor text");
    EXPECT_TRUE(onMain);
    EXPECT_EQ(checkerSeen.load(), Checker.get());
    // The store keeps what the provider gave and not "disk", so later readers see the same text
    // that was parsed.
    EXPECT_EQ(Items(held)->GetSourceText(), "editor text");
}

TEST_F(ParseTest, TextReadAheadServesTheParseInsteadOfTheDisk) {
    IPtr<ILangsFile> plain = Model("plain.js", "on disk");
    IPtr<ILangsFile> unread = Model("unread.js", "unread on disk");
    IPtr<ILangsFile> held = Model("held.js", "held on disk");
    held->SetFlag(12, true);
    std::vector<std::string> asked;
    // Runs during the fills and returns null for the one file that has no text read ahead. The
    // list is written while Run is waiting and is read only after the last Run has returned.
    TextReadAheadHook = [&](const IPtr<ILangsFile>& file) -> std::shared_ptr<const std::string> {
        asked.push_back(GetFileName(file->GetFileName()));
        if (file.get() == unread.get()) return nullptr;
        return std::make_shared<const std::string>("read ahead");
    };
    struct {
        IPtr<ILangsFile> File;
        const char* Text;  // what the fill read
        const char* Kept;  // what the model keeps after it
    } cases[] = {
        {plain, "read ahead", ""},
        {unread, "unread on disk", ""},                 // none read ahead: the disk
        {held, "held on disk", "held on disk"},         // an editor's model is never read ahead
    };
    StartChecker();
    // Each case is a job of its own and Run waits for it, so fills[i] belongs to cases[i].
    for (const auto& c : cases) Checker->Run([&] { ParseFileItems(c.File, 0, Checker.get(), nullptr); });
    // The hook refers to local variables of this test, so it must be gone before they are.
    TextReadAheadHook = nullptr;
    std::vector<TFillRecord> fills = Fill.Fills();
    ASSERT_EQ(fills.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(fills[i].Text, cases[i].Text) << i;
        EXPECT_EQ(Items(cases[i].File)->GetSourceText(), cases[i].Kept) << i;
    }
    // (The host's definition files that the fills link are asked about too.)
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "plain.js"), 1);
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "unread.js"), 1);
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "held.js"), 0);
}

// ---- batches ----

TEST_F(ParseTest, StateBitsThatStopAParse) {
    // Both bits stop the parse but differ in what happens to the change mark: with bit 13 it stays
    // set, with bit 10 it is cleared.
    struct TCase {
        uint8_t Bit;
        bool ChangedAfter;
    };
    const TCase cases[] = {{13, true}, {10, false}};
    StartChecker();
    int i = 0;
    for (const TCase& c : cases) {
        // Each case gets a file name of its own (bit0.js, bit1.js), so a flag set for one case
        // cannot carry over through a cached model.
        IPtr<ILangsFile> f = Model("bit" + std::to_string(i++) + ".js");
        f->SetFlag(c.Bit, true);
        f->SetChanged(true);
        bool result = true;
        Checker->Run([&] { result = ParseFileItems(f, 0, Checker.get(), nullptr); });
        EXPECT_FALSE(result) << int(c.Bit);
        EXPECT_EQ(f->GetChanged(), c.ChangedAfter) << int(c.Bit);
    }
    EXPECT_EQ(Fill.Count(), 0);
}

// While busy.js is being filled it is asked for again on behalf of target.js. Such a request
// returns false and puts both models on the waiting list, and the end of the batch then decides
// whether the target needs a reparse.
TEST_F(ParseTest, ModelAskedForWhileBeingFilledWaitsOnceWithTheTarget) {
    IPtr<ILangsFile> busy = Model("busy.js");
    IPtr<ILangsFile> target = Model("target.js");
    target->SetChanged(true);
    std::vector<bool> nested;
    std::vector<ILangsFile*> waitingDuring;
    IPtr<ILangsFile> causeDuring;
    Fill.OnFill = [&](const IPtr<ILangsFile>& file, TLangsFillFileItemsRec&) {
        if (file.get() != busy.get()) return;
        // Asks twice, so that the list of exactly two models below also proves that a repeated
        // request adds no second entry.
        for (int i = 0; i < 2; ++i) nested.push_back(ParseFileItems(busy, 0, Checker.get(), Items(target)));
        // Only the test's own models: the data folder's definition files may wait as well.
        for (ILangsFile* f : Listed(GetWaitingFiles()))
            if (f->GetFileName().rfind(Folder, 0) == 0) waitingDuring.push_back(f);
        // ReparseCause is read between Lock and Unlock, and each Lock needs its Unlock. The
        // pointer is copied out so that it can be compared after the fill.
        TLangsFileInfo& info = target->Lock();
        causeDuring = info.ReparseCause;
        target->Unlock();
    };
    StartChecker();
    bool result = false;
    Checker->Run([&] { result = ParseFileItems(busy, 0, Checker.get(), nullptr); });
    EXPECT_TRUE(result);
    EXPECT_EQ(nested, (std::vector<bool>{false, false}));
    EXPECT_EQ(waitingDuring, (std::vector<ILangsFile*>{target.get(), busy.get()}));
    EXPECT_EQ(causeDuring.get(), busy.get());
    EXPECT_EQ(FilledNames(), std::vector<std::string>{"busy.js"}) << "the target holds no link made while busy";
    EXPECT_FALSE(target->GetChanged()) << "a waiting model that is not parsed loses its change mark";
    EXPECT_EQ(GetWaitingFiles()->Count(), 0);
    // The cause is dropped when the batch ends, so the target does not go on holding a reference
    // to the busy model.
    TLangsFileInfo& info = target->Lock();
    EXPECT_FALSE(info.ReparseCause);
    target->Unlock();
}

TEST_F(ParseTest, ThrowingFillerIsContainedAndTheNextRequestParses) {
    IPtr<ILangsFile> f = Model("a.js");
    StartChecker();
    Fill.Throw = true;
    bool result = true;
    Checker->Run([&] { result = ParseFileItems(f, 0, Checker.get(), nullptr); });
    EXPECT_FALSE(result);
    // A failed fill must leave no trace: a model still listed as loading, in the batch or as
    // parsing could be turned away at the next request.
    EXPECT_EQ(GetLoadingFilesList()->Count(), 0);
    EXPECT_EQ(GetBatchFiles()->Count(), 0);
    EXPECT_FALSE(f->GetParsing());
    Fill.Throw = false;
    Checker->Run([&] { result = ParseFileItems(f, 0, Checker.get(), nullptr); });
    EXPECT_TRUE(result);
    // The filler records a fill before it throws, so the failed attempt counts as well: one
    // failure and one success make 2.
    EXPECT_EQ(Fill.Count(), 2);
}

TEST_F(ParseTest, BatchEndReparsesTheModelsThatLinkedTheBusyOne) {
    IPtr<ILangsFile> main = Model("main.js");
    IPtr<ILangsFile> linker = Model("linker.js");    // links main while it is filled
    IPtr<ILangsFile> loner = Model("loner.js");      // waits, but holds no such link
    IPtr<ILangsFile> excluded = Model("excluded.js");  // links, but bit 8 keeps it out
    IPtr<ILangsFile> once = Model("once.js");        // asked for twice in the batch
    excluded->SetFlag(8, true);
    // All three start as changed. The loner and the excluded model are never filled, so their
    // marks can only be cleared by the end of the batch.
    for (const IPtr<ILangsFile>& f : {linker, loner, excluded}) f->SetChanged(true);
    std::vector<bool> onceResults;
    Fill.OnFill = [&](const IPtr<ILangsFile>& file, TLangsFillFileItemsRec& request) {
        // Acts only on the first fill of main. Its reparse at the end of the batch carries flag 8
        // and returns here, otherwise it would add the links and requests a second time.
        if (file.get() != main.get() || (request.Flags & 8)) return;
        // Writes the link straight into the stores of models that are not being parsed. This is
        // the state the end of the batch looks for: a waiting model that holds a link to the busy
        // one.
        for (const IPtr<ILangsFile>& w : {linker, excluded}) Items(w)->LinkFile(main, true);
        // Each request returns false, because main is still being filled, and leaves its model
        // waiting with main as the cause.
        for (const IPtr<ILangsFile>& w : {linker, loner, excluded})
            ParseFileItems(main, 0, Checker.get(), Items(w));
        // The first request is filled inside main's own fill; the second finds the file already
        // done in this batch and returns false.
        for (int i = 0; i < 2; ++i) onceResults.push_back(ParseFileItems(once, 0, Checker.get(), nullptr));
    };
    StartChecker();
    Checker->Run([&] { ParseFileItems(main, 0, Checker.get(), nullptr); });

    // The order follows the batch: main starts, once is filled within it, and after that the end
    // of the batch fills linker and then main again, both with flag 8. Loner is missing because it
    // has no link, excluded because of bit 8.
    EXPECT_EQ(FilledNames(), (std::vector<std::string>{"main.js", "once.js", "linker.js", "main.js"}));
    std::vector<TFillRecord> fills = Fill.Fills();
    ASSERT_EQ(fills.size(), 4u);
    EXPECT_EQ(fills[2].Flags, 8u);
    EXPECT_EQ(fills[3].Flags, 8u);
    EXPECT_EQ(onceResults, (std::vector<bool>{true, false})) << "filled at most once per batch";
    EXPECT_FALSE(loner->GetChanged());
    EXPECT_FALSE(excluded->GetChanged());
    EXPECT_EQ(GetWaitingFiles()->Count(), 0);
    EXPECT_EQ(GetBatchFiles()->Count(), 0);
    EXPECT_EQ(GetLoadingFilesList()->Count(), 0);

    // A new batch: the model parses again.
    Checker->Run([&] { ParseFileItems(once, 0, Checker.get(), nullptr); });
    // Four fills came from the first batch. The fifth shows that the limit of one fill per file
    // ends with the batch.
    EXPECT_EQ(Fill.Count(), 5);
}

TEST_F(ParseTest, BatchEndSettlesTheModelsTheParsedOneLinks) {
    IPtr<ILangsFile> main = Model("main.js");
    IPtr<ILangsFile> dep = Model("dep.js");
    dep->SetChanged(true);
    Fill.OnFill = [&](const IPtr<ILangsFile>& file, TLangsFillFileItemsRec& request) {
        // The link goes into the store being filled and not into the model's current one. Finding
        // it through Items(main) afterwards shows that this store became the model's own.
        if (file.get() == main.get()) request.Items->LinkFile(dep, true);
    };
    StartChecker();
    bool result = false;
    Checker->Run([&] { result = ParseFileItems(main, 0, Checker.get(), nullptr); });
    EXPECT_TRUE(result);
    EXPECT_TRUE(Items(main)->IsFileLinked(dep));
    // The dependency is never filled, as the list of names below confirms, so its mark is cleared
    // by the end of the batch alone.
    EXPECT_FALSE(dep->GetChanged()) << "a linked model loses its change mark when the batch ends";
    EXPECT_EQ(FilledNames(), std::vector<std::string>{"main.js"});
}

TEST_F(ParseTest, MarkChangedFlagLeavesTheModelChanged) {
    IPtr<ILangsFile> plain = Model("plain.js");
    IPtr<ILangsFile> marked = Model("marked.js");
    StartChecker();
    Checker->Run([&] {
        ParseFileItems(plain, 0, Checker.get(), nullptr);
        // Flag 2 is the only difference between the two requests. Model clears the change mark of
        // both files, so the mark found on this one afterwards was set by the parse.
        ParseFileItems(marked, 2, Checker.get(), nullptr);
    });
    EXPECT_EQ(Fill.Count(), 2);
    EXPECT_FALSE(plain->GetChanged());
    EXPECT_TRUE(marked->GetChanged());
}

}  // namespace
