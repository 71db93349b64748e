// The definitions check: its start rules, a real check thread over VBScript documents in text
// frames of the test window (the landed filler makes real items), the code explorer it refreshes,
// the deferred close, the wait that serves the main-thread queue, and the application-state hook.
#include "documents/support/text_frame_fixture.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <thread>
#include <mutex>

#include "codemodel/files/files_list_intf.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/fill/file_items_filler.h"
#include "codemodel/items/code_items.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/parsing/parse_hooks.h"
#include "codemodel/parsing/parse_requests.h"
#include "codemodel/store/file_items_intf.h"
#include "codemodel/vbscript/langs_scan_startup.h"
#include "documents/gui/services/code_model_text.h"
#include "documents/gui/services/common_child.h"
#include "documents/gui/services/definitions_check.h"
#include "documents/hooks/code_explorer.h"
#include "documents/services/definitions_check_rules.h"
#include "documents/services/services_state.h"
#include "editor/gui/hints/param_hint_window.h"
#include "foundation/core/app_event_counts.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/core/tick_hook.h"

using namespace orvik;
using namespace orvik::test;

namespace {

class TRecordingExplorer : public ICodeExplorer {
public:
    IPtr<ILangsFile> Shown;
    std::vector<std::string> Refreshed;
    int Visible = 0;
    std::vector<int32_t> Items, Markups;
    int EventId = 0;
    IPtr<ILangsFile> ShownModel() override { return Shown; }
    void Refresh(const IPtr<ILangsFile>& model) override {
        Shown = model;
        Refreshed.push_back(model ? model->GetFileName() : std::string());
    }
    void MakeVisible() override { ++Visible; }
    void SelectItem(int32_t id) override { Items.push_back(id); }
    void SelectMarkup(int32_t id) override { Markups.push_back(id); }
    int TreeRebuiltEventId() override { return EventId; }
};

// Perl documents (kind 8) are filled by a parse that goes on until the parse callback says stop.
std::atomic<int> gLongParses{0};
std::atomic<bool> gLongParseStopped{false};
class TLongParseOpts : public TCustomLangOpts {
public:
    TLongParseOpts() { LangKind = 8; }
    bool CreateFileItemsFiller(const TLangsFillFileItemsRec& request,
                               std::unique_ptr<TLangsFillFileItems>& filler) override {
        filler = std::make_unique<TLangsFillFileItems>(request);
        filler->OnFill = [](TLangsFillFileItemsRec& r, TLangsFillFileItems*) {
            ++gLongParses;
            IPtr<ILangsFile> file = r.Items->GetFile();
            for (int i = 0; i < 20000; ++i) {
                if (!ParseAllowed(file)) {
                    gLongParseStopped = true;
                    return false;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return true;
        };
        return true;
    }
};

// Holds the check thread inside its started event until released.
class TGate {
public:
    void Hold() {
        std::unique_lock lock(FLock);
        FEntered = true;
        FWake.notify_all();
        FWake.wait(lock, [this] { return FOpen; });
    }
    bool WaitEntered() {
        for (int i = 0; i < 10000; ++i) {
            {
                std::lock_guard lock(FLock);
                if (FEntered) return true;
            }
            CheckSynchronize(1);
        }
        return false;
    }
    void Open() {
        std::lock_guard lock(FLock);
        FOpen = true;
        FWake.notify_all();
    }

private:
    std::mutex FLock;
    std::condition_variable FWake;
    bool FEntered = false, FOpen = false;
};

class DefinitionsCheckTest : public TextFrameTest {
protected:
    void SetUp() override {
        TextFrameTest::SetUp();
        InitLangsScan();
        InitEditorServicesUnit();
        FSavedState = AppState;
        AppState |= asStarted;
        SetCodeExplorer(&Explorer);
        // The text of the frame that shows a model.
        InstallCodeModelTextProvider();
    }
    void TearDown() override {
        EXPECT_TRUE(WaitForDefinitionsCheck(20000));
        GetLangsFilesIntf()->SetTextProvider(nullptr);
        UnregisterAppEventObject(this);
        SetCodeExplorer(nullptr);
        SetApplicationActiveHook(nullptr);
        CloseDeferred = false;
        AppState = FSavedState;
        TextFrameTest::TearDown();
    }
    // Items of the frame's model by name.
    static bool HasItem(TfmeChild* f, const std::string& name) {
        IPtr<ILangsFile> model;
        f->GetCodeModel(model);
        IPtr<ILangsFileItems> items;
        if (model) model->GetItems(items);
        for (int32_t i = 0; items && i < items->Count(); ++i)
            if (items->GetItem(i)->Name == name) return true;
        return false;
    }
    // Opens a document as the window does. Its activation starts a check of its own: that check
    // ends, and the explorer refresh it leaves is served, before the test's own steps begin.
    TfmeChild* OpenSettled(const std::string& name, const std::string& bytes, bool activate = true) {
        TfmeChild* f = Form->Open(Write(name, bytes), std::string(), activate);
        EXPECT_TRUE(WaitForDefinitionsCheck(20000));
        TTestMainForm::Idle();
        Explorer.Refreshed.clear();
        return f;
    }
    void HoldChecks(TGate& gate) {
        RegisterAppEvent(CheckStartedEventId(), AppEventProc(this, "gate", [&gate](void*, bool&, int&) { gate.Hold(); }));
    }

    TRecordingExplorer Explorer;
    uint16_t FSavedState = 0;
};

TEST(DefinitionsCheckRulesTest, WhenACheckMayStart) {
    struct Case {
        const char* name;
        TCheckStartState state;
        bool mayStart;
    } cases[] = {
        {"idle", {}, true},
        {"ending", {asTerminating}, false},
        {"project opening", {asProjectOpening}, false},
        {"close deferred", {0, true}, false},
        {"stop requested", {0, false, true}, false},
        {"stop requested, forced", {0, false, true, true}, false},
        {"window busy", {0, false, false, false, true}, false},
        {"window busy, forced", {0, false, false, true, true}, true},
        {"popup shown", {0, false, false, false, false, true}, false},
        {"hint shown", {0, false, false, false, false, false, true}, false},
        {"hint shown, forced", {0, false, false, true, false, false, true}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(DefinitionsCheckMayStart(c.state), c.mayStart) << c.name;
    EXPECT_FALSE(DefinitionsCheckStartedUp(0));
    EXPECT_TRUE(DefinitionsCheckStartedUp(asStarted));
    // Unset, the application counts as active.
    SetApplicationActiveHook(nullptr);
    EXPECT_TRUE(IsApplicationActive());
}

TEST_F(DefinitionsCheckTest, StartRulesOneThreadAndTheForcedStart) {
    OpenSettled("a.vbs", "x = 1\n");
    // Before start-up has finished nothing starts.
    AppState &= uint16_t(~asStarted);
    CheckDefinitions(false);
    EXPECT_EQ(RunningDefinitionsCheck(), nullptr);
    AppState |= asStarted;
    // Nor while the window is busy or the hint shows, unless forced.
    TfrmCommonChild services;
    Form->Busy = true;
    CheckDefinitions(false);
    EXPECT_EQ(RunningDefinitionsCheck(), nullptr);
    Form->Busy = false;
    services.scpParams->setVisible(true);
    CheckDefinitions(false);
    EXPECT_EQ(RunningDefinitionsCheck(), nullptr);
    services.scpParams->setVisible(false);
    for (uint16_t bit : {asTerminating, asProjectOpening}) {
        AppState |= bit;
        CheckDefinitions(true);
        EXPECT_EQ(RunningDefinitionsCheck(), nullptr) << bit;
        AppState &= uint16_t(~bit);
    }

    TGate gate;
    HoldChecks(gate);
    CheckDefinitions(false);
    TThread* first = RunningDefinitionsCheck();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(gate.WaitEntered());
    EXPECT_TRUE(CheckRunning);
    // A second start makes no second thread; a forced one (also command 1010 with 1) stops the
    // running thread's draining.
    CheckDefinitions(false);
    EXPECT_EQ(RunningDefinitionsCheck(), first);
    EXPECT_FALSE(DefinitionsCheckStopsDraining());
    EXPECT_TRUE(HandleServicesCommand(ServicesCmdCheckDefinitions, 1));
    EXPECT_EQ(RunningDefinitionsCheck(), first);
    EXPECT_TRUE(DefinitionsCheckStopsDraining());
    gate.Open();
    EXPECT_TRUE(WaitForDefinitionsCheck(20000));
    EXPECT_EQ(RunningDefinitionsCheck(), nullptr);
    EXPECT_FALSE(CheckRunning);
}

TEST_F(DefinitionsCheckTest, ActivatingADocumentStartsACheckUnlessTheWindowIsBusy) {
    int started = 0;
    RegisterAppEvent(CheckStartedEventId(), AppEventProc(this, "count", [&](void*, bool&, int&) { ++started; }));
    TfmeChild* f = Form->Open(Write("v.vbs", "Sub Opened\nEnd Sub\n"));
    ASSERT_TRUE(WaitForDefinitionsCheck(20000));
    EXPECT_EQ(started, 1);
    EXPECT_TRUE(HasItem(f, "Opened")) << "the check parsed the activated document";
    TTestMainForm::Idle();
    EXPECT_EQ(Explorer.Refreshed, std::vector<std::string>{f->GetFileName()});

    // While the window is busy (opening many files, closing) an activation starts none.
    TfmeChild* g = Form->Open(Write("w.vbs", "y = 1\n"), std::string(), false);
    ASSERT_TRUE(WaitForDefinitionsCheck(20000));
    started = 0;
    Form->Busy = true;
    Form->Activate(g);
    EXPECT_EQ(RunningDefinitionsCheck(), nullptr);
    Form->Busy = false;
    Form->Activate(f);
    ASSERT_TRUE(WaitForDefinitionsCheck(20000));
    EXPECT_EQ(started, 1);
}

// A check starts at every tick: only one that parsed or checked tells the windows that show the
// program's state (the actions) that something changed; one with nothing to do tells nobody.
TEST_F(DefinitionsCheckTest, OnlyACheckThatParsedTellsTheWindowsOfAChange) {
    TfmeChild* f = OpenSettled("n.vbs", "x = 1\n");
    int started = 0;
    RegisterAppEvent(CheckStartedEventId(), AppEventProc(this, "count", [&](void*, bool&, int&) { ++started; }));
    const uint64_t idle = AppEventsHandledSerial();
    CheckDefinitions(true);
    ASSERT_TRUE(WaitForDefinitionsCheck(20000));
    EXPECT_EQ(started, 1);
    EXPECT_EQ(AppEventsHandledSerial(), idle) << "nothing to do";

    f->SetNeedParse(true);
    CheckDefinitions(true);
    ASSERT_TRUE(WaitForDefinitionsCheck(20000));
    EXPECT_EQ(started, 2);
    EXPECT_GT(AppEventsHandledSerial(), idle) << "it parsed the document";
}

TEST_F(DefinitionsCheckTest, ACheckDuringAPriorityParseEndsAtOnceAndClearsItsFlags) {
    TfmeChild* f = OpenSettled("p.vbs", "x = 1\n");
    f->SetNeedParse(true);
    int started = 0;
    RegisterAppEvent(CheckStartedEventId(), AppEventProc(this, "count", [&](void*, bool&, int&) { ++started; }));
    // A priority parse on the main thread: the check starts inside it.
    IPtr<ILangsFile> model;
    f->GetCodeModel(model);
    ParseAllowedHook = [&](const IPtr<ILangsFile>&) {
        if (!RunningDefinitionsCheck()) CheckDefinitions(true);
        return true;
    };
    ParseFileItems(model, prPriorityEditor, nullptr, nullptr);
    ParseAllowedHook = nullptr;
    ASSERT_TRUE(WaitForDefinitionsCheck(20000));
    EXPECT_EQ(started, 0);
    EXPECT_FALSE(CheckRunning);
    EXPECT_FALSE(ParseInProgress);
    EXPECT_FALSE(CheckStopRequested);
}

TEST_F(DefinitionsCheckTest, ACheckParsesTheEditedDocumentAndRefreshesTheExplorer) {
    TfmeChild* f = OpenSettled("e.vbs", "x = 1\n");
    Type(f, "Sub Added\nEnd Sub\n");
    f->SetNeedParse(true);
    TGate gate;
    HoldChecks(gate);
    CheckDefinitions(false);
    ASSERT_TRUE(gate.WaitEntered());
    EXPECT_EQ(Panel(f, spParsing), rs_doc_parsing);
    EXPECT_TRUE(ParseInProgress);
    EXPECT_FALSE(f->NeedParse());
    gate.Open();
    ASSERT_TRUE(WaitForDefinitionsCheck(20000));
    EXPECT_TRUE(HasItem(f, "Added"));
    EXPECT_EQ(Panel(f, spParsing), "");
    EXPECT_FALSE(ParseInProgress);
    TTestMainForm::Idle();
    EXPECT_EQ(Explorer.Refreshed, std::vector<std::string>{f->GetFileName()});

    // With state 0x20 the explorer is left alone.
    Explorer.Refreshed.clear();
    Explorer.Shown = nullptr;
    f->SetStateFlag(tfsNoExplorerRefresh, true);
    Type(f, "Sub More\nEnd Sub\n");
    f->SetNeedParse(true);
    CheckDefinitions(false);
    ASSERT_TRUE(WaitForDefinitionsCheck(20000));
    TTestMainForm::Idle();
    EXPECT_TRUE(HasItem(f, "More"));
    EXPECT_TRUE(Explorer.Refreshed.empty());

    // With state 0x10 the document is not parsed.
    f->SetStateFlag(tfsNoCheckParse, true);
    Type(f, "Sub Skipped\nEnd Sub\n");
    f->SetNeedParse(true);
    CheckDefinitions(false);
    ASSERT_TRUE(WaitForDefinitionsCheck(20000));
    EXPECT_FALSE(HasItem(f, "Skipped"));
}

namespace {
std::atomic<uint64_t> gTypingClock{1000000};
uint64_t TypingClock() { return gTypingClock.load(); }
}  // namespace

TEST_F(DefinitionsCheckTest, TheTimerStartsNoParseWhileTypingGoesOnAndOneWhenItPauses) {
    TfmeChild* f = OpenSettled("t.vbs", "x = 1\n");
    SetTickCountTestHook(&TypingClock);
    struct TRestore {
        ~TRestore() { SetTickCountTestHook(nullptr); }
    } restore;
    TfrmCommonChild services;
    int started = 0;
    RegisterAppEvent(CheckStartedEventId(), AppEventProc(this, "count", [&](void*, bool&, int&) { ++started; }));
    // Keys 150 ms apart: no tick in between starts a check.
    const char* keys[] = {"Sub Typed\n", "End", " Sub\n"};
    for (const char* key : keys) {
        Type(f, key);
        EXPECT_TRUE(f->TypingGoesOn()) << key;
        services.CheckTimerTick();
        EXPECT_EQ(RunningDefinitionsCheck(), nullptr) << key;
        gTypingClock += 150;
        services.CheckTimerTick();
        EXPECT_EQ(RunningDefinitionsCheck(), nullptr) << key;
    }
    EXPECT_EQ(started, 0);
    EXPECT_TRUE(f->NeedParse());
    EXPECT_FALSE(HasItem(f, "Typed"));
    // The typing pauses: the next tick parses the text.
    gTypingClock += TypingPauseMs;
    EXPECT_FALSE(f->TypingGoesOn());
    services.CheckTimerTick();
    ASSERT_TRUE(WaitForDefinitionsCheck(20000));
    EXPECT_EQ(started, 1);
    EXPECT_TRUE(HasItem(f, "Typed"));
    EXPECT_FALSE(f->NeedParse());
    // A forced start while typing goes on is not held back.
    Type(f, "Sub Forced\nEnd Sub\n");
    CheckDefinitions(true);
    ASSERT_TRUE(WaitForDefinitionsCheck(20000));
    EXPECT_TRUE(HasItem(f, "Forced"));
}

// The timer's tick decides on the main thread whether the check has work. Without any it starts no
// thread and fires no start event, yet its steps on the main thread (the disk check, the explorer's
// refresh) run as before; each kind of work starts the thread at the next tick and is done there.
TEST_F(DefinitionsCheckTest, ATickStartsAThreadOnlyWhenTheCheckHasWork) {
    SetTickCountTestHook(&TypingClock);
    struct TRestore {
        ~TRestore() { SetTickCountTestHook(nullptr); }
    } restore;
    TfmeChild* f = OpenSettled("k.vbs", "x = 1\n");
    TfmeChild* g = OpenSettled("l.vbs", "y = 1\n", false);
    IPtr<ILangsFile> fm, gm;
    f->GetCodeModel(fm);
    g->GetCodeModel(gm);
    TfrmCommonChild services;
    int started = 0;
    RegisterAppEvent(CheckStartedEventId(), AppEventProc(this, "count", [&](void*, bool&, int&) { ++started; }));
    const auto tickWithoutWork = [&](const std::string& after) {
        started = 0;
        Explorer.Shown = nullptr;
        Explorer.Refreshed.clear();
        const int diskChecks = Form->DiskChecks;
        services.CheckTimerTick();
        EXPECT_EQ(RunningDefinitionsCheck(), nullptr) << after;
        EXPECT_FALSE(CheckRunning) << after;
        EXPECT_FALSE(f->NeedParse()) << after;
        TTestMainForm::Idle();
        EXPECT_EQ(started, 0) << after;
        EXPECT_EQ(Form->DiskChecks, diskChecks + 1) << after;
        EXPECT_EQ(Explorer.Refreshed, std::vector<std::string>{f->GetFileName()}) << after;
    };
    tickWithoutWork("opened and checked");

    const size_t codeChecks = Form->CodeChecks.size();
    struct Row {
        const char* work;
        std::function<void()> make;
        std::function<bool()> done;
    } rows[] = {
        {"the active document was edited",
         [&] {
             Type(f, "Sub Edited\nEnd Sub\n");
             gTypingClock += TypingPauseMs;
         },
         [&] { return HasItem(f, "Edited"); }},
        {"the active document asks for its code checks",
         [&] { fm->SetFlag(1, true); },
         [&] { return Form->CodeChecks.size() > codeChecks && !fm->HasFlag(1); }},
        {"another document's parse was queued",
         [&] {
             Type(g, "Sub Queued\nEnd Sub\n");
             gm->SetChanged(true);
             ParseFileItems(gm, 0, nullptr, nullptr);
         },
         [&] { return HasItem(g, "Queued"); }},
        {"the start event was asked for", [] { WantDefinitionsCheckStart(); }, [] { return true; }},
    };
    for (const Row& row : rows) {
        started = 0;
        row.make();
        services.CheckTimerTick();
        EXPECT_NE(RunningDefinitionsCheck(), nullptr) << row.work;
        ASSERT_TRUE(WaitForDefinitionsCheck(20000)) << row.work;
        EXPECT_EQ(started, 1) << row.work;
        EXPECT_TRUE(row.done()) << row.work;
        TTestMainForm::Idle();
        tickWithoutWork(row.work);
    }
}

// Typing holds the tick's parse back; loading a document does not: the start's document is checked
// at the first tick, not one period later.
TEST_F(DefinitionsCheckTest, ADocumentJustLoadedIsCheckedAtTheFirstTick) {
    SetTickCountTestHook(&TypingClock);
    struct TRestore {
        ~TRestore() { SetTickCountTestHook(nullptr); }
    } restore;
    // Opened while the window is busy, as at the start: its activation starts no check.
    Form->Busy = true;
    TfmeChild* f = Form->Open(Write("o.vbs", "Sub Loaded\nEnd Sub\n"));
    Form->Busy = false;
    ASSERT_EQ(RunningDefinitionsCheck(), nullptr);
    ASSERT_FALSE(HasItem(f, "Loaded"));
    TfrmCommonChild services;
    services.CheckTimerTick();
    ASSERT_TRUE(WaitForDefinitionsCheck(20000));
    EXPECT_TRUE(HasItem(f, "Loaded"));
}

TEST_F(DefinitionsCheckTest, DrainingRunsQueuedRequestsButSkipsTheChecksOwnFile) {
    TfmeChild* f = OpenSettled("q.vbs", "x = 1\n");
    TfmeChild* g = OpenSettled("r.vbs", "y = 1\n", false);
    Type(g, "Sub Queued\nEnd Sub\n");
    Type(f, "Sub Own\nEnd Sub\n");
    IPtr<ILangsFile> fm, gm;
    f->GetCodeModel(fm);
    g->GetCodeModel(gm);
    // Requests made off the checker wait in its queue.
    gm->SetChanged(true);
    fm->SetChanged(true);
    EXPECT_FALSE(ParseFileItems(gm, 0, nullptr, nullptr));
    EXPECT_FALSE(ParseFileItems(fm, 0, nullptr, nullptr));
    // The active document is the check's file, not parsed by it (state 0x10).
    f->SetStateFlag(tfsNoCheckParse, true);
    CheckDefinitions(false);
    ASSERT_TRUE(WaitForDefinitionsCheck(20000));
    EXPECT_TRUE(HasItem(g, "Queued"));
    EXPECT_FALSE(HasItem(f, "Own"));
}

TEST_F(DefinitionsCheckTest, AFileAskingForItsCodeChecksHasThemRunThroughTheWindow) {
    TfmeChild* f = OpenSettled("c.vbs", "x = 1\n");
    IPtr<ILangsFile> model;
    f->GetCodeModel(model);
    model->SetChanged(false);
    model->SetFlag(1, true);
    // The window's step is a synchronous call from the thread into the main thread, which is
    // waiting for the check meanwhile: the wait serves the call, so both end.
    CheckDefinitions(false);
    ASSERT_TRUE(WaitForDefinitionsCheck(20000));
    EXPECT_EQ(Form->CodeChecks, std::vector<std::string>{f->GetFileName()});
    EXPECT_FALSE(model->HasFlag(1));
}

TEST_F(DefinitionsCheckTest, ACloseAskedDuringACheckClosesTheWindowOnceAfterIt) {
    OpenSettled("d.vbs", "x = 1\n");
    TGate gate;
    HoldChecks(gate);
    CheckDefinitions(false);
    ASSERT_TRUE(gate.WaitEntered());
    CloseDeferred = true;
    CheckDefinitions(true);  // no start while a close waits
    EXPECT_EQ(Form->Closes, 0);
    gate.Open();
    ASSERT_TRUE(WaitForDefinitionsCheck(20000));
    EXPECT_EQ(Form->Closes, 1);
    EXPECT_FALSE(CloseDeferred);
}

TEST_F(DefinitionsCheckTest, TheStopFlagEndsTheCheckBeforeItsWork) {
    TfmeChild* f = OpenSettled("s.vbs", "x = 1\n");
    Type(f, "Sub Never\nEnd Sub\n");
    f->SetNeedParse(true);
    TGate gate;
    HoldChecks(gate);
    CheckDefinitions(false);
    ASSERT_TRUE(gate.WaitEntered());
    CheckStopRequested = true;
    gate.Open();
    ASSERT_TRUE(WaitForDefinitionsCheck(20000));
    EXPECT_FALSE(HasItem(f, "Never"));
    EXPECT_FALSE(CheckStopRequested) << "the end of the check clears it";
    EXPECT_FALSE(CheckRunning);
}

TEST_F(DefinitionsCheckTest, TheStopFlagOrTheProgramsEndStopsALongParse) {
    GetLangsOptsList()->Add(std::make_unique<TLongParseOpts>());
    InstallParseCallbacks();
    for (bool ending : {false, true}) {
        SCOPED_TRACE(ending ? "ending" : "stop flag");
        TfmeChild* f = OpenSettled(ending ? "b.pl" : "a.pl", "print 1;\n");
        f->SetNeedParse(true);
        gLongParses = 0;
        gLongParseStopped = false;
        CheckDefinitions(false);
        ASSERT_NE(RunningDefinitionsCheck(), nullptr);
        for (int i = 0; i < 10000 && gLongParses == 0; ++i) CheckSynchronize(1);
        ASSERT_EQ(gLongParses, 1);
        if (ending) AppState |= asTerminating;
        else CheckStopRequested = true;
        EXPECT_TRUE(WaitForDefinitionsCheck(20000));
        AppState &= uint16_t(~asTerminating);
        EXPECT_TRUE(gLongParseStopped);
        EXPECT_EQ(RunningDefinitionsCheck(), nullptr);
        EXPECT_FALSE(CheckStopRequested);
        EXPECT_FALSE(ParseInProgress);
        Form->Close(f);
    }
    RemoveParseCallbacks();
}

TEST_F(DefinitionsCheckTest, TheSelfTestRunsNoCodeChecks) {
    const std::vector<std::string> saved = GetCmdLineParams();
    const char* args[] = {"orvik", "-testAll"};
    SetCmdLineParams(2, args);
    TfmeChild* f = OpenSettled("t.vbs", "x = 1\n");
    IPtr<ILangsFile> model;
    f->GetCodeModel(model);
    model->SetChanged(false);
    model->SetFlag(1, true);
    CheckDefinitions(false);
    EXPECT_TRUE(WaitForDefinitionsCheck(20000));
    std::vector<const char*> back{"orvik"};
    for (const std::string& p : saved) back.push_back(p.c_str());
    SetCmdLineParams(int(back.size()), back.data());
    EXPECT_TRUE(Form->CodeChecks.empty());
    EXPECT_TRUE(model->HasFlag(1));
}

TEST_F(DefinitionsCheckTest, WithoutWorkOfItsOwnTheCheckParsesTheNextFileToCheck) {
    TfmeChild* f = OpenSettled("m.vbs", "x = 1\n");
    TfmeChild* g = OpenSettled("n.vbs", "y = 1\n", false);
    Type(g, "Sub Listed\nEnd Sub\n");
    IPtr<ILangsFile> gm;
    g->GetCodeModel(gm);
    // A held model of the project that changed asks for a parse.
    gm->SetFlag(4, true);
    gm->SetChanged(true);
    GetLangsFilesIntf()->CheckFileLibraries(gm, true);
    ASSERT_TRUE(gm->HasFlag(2));
    f->SetStateFlag(tfsNoCheckParse, true);
    CheckDefinitions(false);
    ASSERT_TRUE(WaitForDefinitionsCheck(20000));
    EXPECT_TRUE(HasItem(g, "Listed"));
    gm->SetFlag(4, false);
}

TEST_F(DefinitionsCheckTest, DiskChecksWaitForTheApplicationToBeActive) {
    bool active = false;
    SetApplicationActiveHook([&] { return active; });
    OpenSettled("i.vbs", "x = 1\n");
    CheckDefinitions(false);
    ASSERT_TRUE(WaitForDefinitionsCheck(20000));
    TTestMainForm::Idle();
    EXPECT_EQ(Form->DiskChecks, 0);
    active = true;
    CheckDefinitions(false);
    ASSERT_TRUE(WaitForDefinitionsCheck(20000));
    TTestMainForm::Idle();
    EXPECT_EQ(Form->DiskChecks, 1);
    EXPECT_EQ(Form->ViewRefreshes, 1);
}

}  // namespace
