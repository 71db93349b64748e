// The text frame and the code model: renames that change the file type, unique captions, the host
// kind sent to the window, the completion scope by file type, the idle-time request on a clock of
// the test's own, the caret context the idle work prepares, the caret language in a page with a
// script block, and the frame read from a worker thread.
#include "documents/support/text_frame_fixture.h"

#include <atomic>
#include <chrono>

#include "codemodel/files/parsed_file.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/store/file_items_intf.h"
#include "foundation/core/tick_hook.h"
#include "foundation/lists/string_lists.h"
#include "foundation/threads/thread.h"
#include "libmodels/markup/dm_html.h"
#include "platform/synedit/custom_highlighter.h"

using namespace orvik;
using namespace orvik::test;
using Sci = QsciScintillaBase;

namespace {

// Time in milliseconds as the frame sees it under ClockScope. The tests read a ParseRequestTime of
// 0 as "nothing pending", so the clock must not stand at 0 when a request is made.
std::atomic<uint64_t> gClock{1000};
uint64_t TestClock() { return gClock.load(); }

// Puts the test clock in place for one test and resets it to 1000. Declare it before opening a
// frame, so that the opening request is stamped with test time too.
class ClockScope {
public:
    ClockScope() {
        gClock = 1000;
        SetTickCountTestHook(&TestClock);
    }
    ~ClockScope() { SetTickCountTestHook(nullptr); }
};

class FuncThread : public TThread {
public:
    explicit FuncThread(std::function<void()> f) : FFunc(std::move(f)) {}
    // Joins before FFunc is destroyed, because Execute is running it. This also covers a test that
    // returns early from a failed ASSERT.
    ~FuncThread() override { WaitForNoThrow(); }

protected:
    void Execute() override { FFunc(); }

private:
    std::function<void()> FFunc;
};

// A frame that records the caret-language changes.
class LanguageFrame : public TfmeChild {
public:
    std::vector<std::pair<int, int>> Changes;
    void CaretLanguageChanged(int oldKind, int newKind) override { Changes.emplace_back(oldKind, newKind); }
};

// Gives an empty pointer when the frame has no code model, so callers check the result first.
IPtr<ILangsFileItems> ItemsOf(TfmeChild* f) {
    IPtr<ILangsFile> model;
    f->GetCodeModel(model);
    IPtr<ILangsFileItems> items;
    if (model) model->GetItems(items);
    return items;
}

// Puts the model into a state directly, so a test can see the frame's reaction without waiting for
// a parse. The frame must have a model; it is not checked here.
void FireState(TfmeChild* f, TLangsFileState state) {
    IPtr<ILangsFile> model;
    f->GetCodeModel(model);
    model->GetObject()->SetState(state, false);
}

}  // namespace

TEST_F(TextFrameTest, RenamingToAnotherFileTypeAppliesItAgain) {
    TfmeChild* f = Form->Open(Write("a.js", "var a = 1;\n"));
    // Opening has already applied a file type, so the test compares with this count and not with a
    // fixed number.
    const int applied = f->FileTypeApplications;
    TSynCustomHighlighter* js = f->Editor()->Highlighter();
    ASSERT_NE(js, nullptr);
    f->SetFileName(Path("b.js"));
    // From "a.js" to "b.js" the type stays the same: no new application, and the very same
    // highlighter object.
    EXPECT_EQ(f->FileTypeApplications, applied);
    EXPECT_EQ(f->Editor()->Highlighter(), js);
    f->SetFileName(Path("b.css"));
    EXPECT_EQ(f->FileTypeApplications, applied + 1);
    EXPECT_NE(f->Editor()->Highlighter(), js);
    EXPECT_EQ(f->GetFileType(), 9);
    EXPECT_EQ(Panel(f, spFileName), Path("b.css"));
}

TEST_F(TextFrameTest, CaptionsOfFilesWithTheSameNameShowTheirFolders) {
    TfmeChild* a = Form->Open(Write("a/main.js", ""));
    TfmeChild* other = Form->Open(Write("c/other.js", ""));
    EXPECT_EQ(a->Caption(), "main.js");
    // The second "main.js" also changes the caption of the first, which is already open;
    // "other.js" has no namesake and stays short.
    TfmeChild* b = Form->Open(Write("b/main.js", ""));
    EXPECT_EQ(a->Caption(), "a/main.js");
    EXPECT_EQ(b->Caption(), "b/main.js");
    EXPECT_EQ(other->Caption(), "other.js");
    EXPECT_EQ(Form->Tabs.tabText(0).toStdString(), "a/main.js");
}

TEST_F(TextFrameTest, TheHostKindGoesToTheWindowUnlessItIsBusy) {
    TfmeChild* f = Form->Open(Write("h.js", ""));
    TTestMainForm::Idle();
    ASSERT_NE(Form->LastMessage(WM_USER, 1060), nullptr);
    IPtr<ILangsFile> model;
    f->GetCodeModel(model);
    EXPECT_EQ(Form->LastMessage(WM_USER, 1060)->LParam, model->GetHostKind());
    // The earlier message stays in the log, so only an unchanged count can show that the busy
    // window was sent nothing.
    const int before = Form->MessageCount(WM_USER, 1060);
    Form->Busy = true;
    Form->Open(Write("i.js", ""));
    TTestMainForm::Idle();
    EXPECT_EQ(Form->MessageCount(WM_USER, 1060), before);
}

TEST_F(TextFrameTest, TheCompletionScopeFollowsTheFileType) {
    std::vector<TfmeChild*> linked;
    TextFrameHooks().LinkTagInspector = [&](TfmeChild* f) { linked.push_back(f); };
    TfmeChild* wsf = Form->Open(Write("s.wsf", "<job></job>\n"));
    EXPECT_EQ(wsf->GetFileType(), 7);
    // dmHtml is shared by the frames, so its DocType follows the frame opened last: 1010 for the
    // "wsf" file, then 10 for the "vbs" file.
    EXPECT_EQ(dmHtml().DocType(), 1010);
    EXPECT_TRUE(wsf->InspectorLinked);
    EXPECT_FALSE(linked.empty());
    linked.clear();
    TfmeChild* vbs = Form->Open(Write("s.vbs", "x = 1\n"));
    EXPECT_EQ(vbs->GetFileType(), 10);
    EXPECT_EQ(dmHtml().DocType(), 10);
    EXPECT_FALSE(vbs->InspectorLinked);
    EXPECT_TRUE(linked.empty());
}

TEST_F(TextFrameTest, ABurstOfKeystrokesRunsTheIdleWorkOnceAfter100ms) {
    ClockScope clock;
    TfmeChild* f = Form->Open(Write("k.js", "var a = 1;\n"));
    TTestMainForm::Idle();
    // The opening request was stamped 1000, so at 1500 its 100 ms are over.
    gClock = 1500;
    TTestMainForm::Idle();  // the opening request runs
    const int runs = f->IdleWorkRuns;
    EXPECT_EQ(f->ParseRequestTime(), 0u);

    gClock = 2000;
    Type(f, "x");
    EXPECT_EQ(f->ParseRequestTime(), 2000u);
    // The delay counts from the first key, not the last. The key at 2000 sets the stamp and later
    // keys leave it: 2099 is 99 ms on and too early, 2100 is due although a key came 1 ms before.
    // Were the stamp moved by each key, steady typing would keep putting the work off.
    for (uint64_t t : {2010, 2040, 2070, 2099}) {
        gClock = t;
        Type(f, "y");
        TTestMainForm::Idle();
        EXPECT_EQ(f->IdleWorkRuns, runs) << t;
    }
    gClock = 2100;
    TTestMainForm::Idle();
    EXPECT_EQ(f->IdleWorkRuns, runs + 1);
    // The run used up the request, so another idle pass at the same time does nothing.
    TTestMainForm::Idle();
    EXPECT_EQ(f->IdleWorkRuns, runs + 1);
    gClock = 2300;
    Type(f, "z");
    EXPECT_EQ(f->ParseRequestTime(), 2300u);
}

TEST_F(TextFrameTest, OnlyTheActiveFrameRunsTheIdleWork) {
    ClockScope clock;
    TfmeChild* first = Form->Open(Write("one.js", "var a;\n"));
    Type(first, "b");
    EXPECT_NE(first->ParseRequestTime(), 0u);
    TfmeChild* second = Form->Open(Write("two.js", "var b;\n"));
    // Deactivation cancels the pending request.
    EXPECT_EQ(first->ParseRequestTime(), 0u);
    const int runs = first->IdleWorkRuns;
    // An inactive frame still accepts a request, but the idle pass at 5000 neither runs nor clears
    // it.
    first->RequestParse();
    gClock = 5000;
    TTestMainForm::Idle();
    EXPECT_EQ(first->IdleWorkRuns, runs);
    EXPECT_NE(first->ParseRequestTime(), 0u);
    EXPECT_GT(second->IdleWorkRuns, 0);

    // A finished parse requests the work only for the active frame.
    Form->Activate(first);
    // Leaving the first frame again clears the request it still held, so the next checks start
    // from 0.
    Form->Activate(second);
    TTestMainForm::Idle();
    EXPECT_EQ(first->ParseRequestTime(), 0u);
    FireState(first, TLangsFileState::ItemsSwapped);
    EXPECT_EQ(first->ParseRequestTime(), 0u);
    gClock = 6000;
    TTestMainForm::Idle();
    EXPECT_EQ(second->ParseRequestTime(), 0u);
    FireState(second, TLangsFileState::ItemsSwapped);
    EXPECT_EQ(second->ParseRequestTime(), 6000u);

    // New items set the explorer bit and keep the others.
    const uint32_t flags = second->GetStateFlags();
    FireState(second, TLangsFileState::NewItems);
    EXPECT_EQ(second->GetStateFlags(), flags | tfsExplorerRefresh);
}

TEST_F(TextFrameTest, ALargeTextSetsTheLargeBit) {
    ClockScope clock;
    // The line below has 35 bytes, and the loop still adds one at exactly 700000, so the text ends
    // at 700035 bytes.
    std::string text;
    while (text.size() <= 700000) text += "var value = 'some text on a line';\n";
    TfmeChild* f = Form->Open(Write("big.js", text));
    // Moves past the 100 ms delay, so the idle work can run before the flags are read.
    gClock = 2000;
    TTestMainForm::Idle();
    EXPECT_TRUE(f->GetStateFlags() & tfsLargeText);
    TfmeChild* g = Form->Open(Write("small.js", "var a;\n"));
    gClock = 3000;
    TTestMainForm::Idle();
    EXPECT_FALSE(g->GetStateFlags() & tfsLargeText);
}

TEST_F(TextFrameTest, TheCaretContextOfTheIdleWork) {
    ClockScope clock;
    TfmeChild* f = Form->Open(Write("c.js", "var s = \"hello\";\nvar word = s;\n"));
    TLangsItemInfo info;
    IPtr<ILangsFileItems> items = ItemsOf(f);
    ASSERT_TRUE(items);
    // The items get the editor's text when it is newer than theirs.
    gClock = 2000;
    TPoint p{5, 2};
    f->FillItemInfo(info, p, true, true);
    EXPECT_EQ(items->GetSourceText(), f->Editor()->GetText());
    EXPECT_EQ(info.ContextName, "word");
    gClock = 3000;
    // Set at 3000, this text is newer than the editor's, so the next call must leave it alone. The
    // key typed at 4000 turns that round.
    items->SetSourceText("newer");
    f->FillItemInfo(info, p, true, true);
    EXPECT_EQ(items->GetSourceText(), "newer");
    gClock = 4000;
    Type(f, " ");
    f->FillItemInfo(info, p, true, true);
    EXPECT_EQ(items->GetSourceText(), f->Editor()->GetText());

    // A string token sets the in-string flag.
    TPoint inString{12, 1};
    f->FillItemInfo(info, inString, true, true);
    EXPECT_TRUE(info.InString);
    // Past the line end the distance is kept and the word is empty.
    TPoint past{f->Editor()->GetLineText(1).size() + 4, 2};
    f->FillItemInfo(info, past, true, true);
    EXPECT_EQ(info.BeyondLineEnd, 3);
    EXPECT_EQ(info.ContextName, "");
    // With a selection the word is empty.
    Sci(f, Sci::SCI_SETSEL, Sci(f, Sci::SCI_POSITIONFROMLINE, 1) + 4, Sci(f, Sci::SCI_POSITIONFROMLINE, 1) + 8);
    f->FillItemInfo(info, p, true, true);
    EXPECT_EQ(info.ContextName, "");
    // Unchanged position and word: no change reported.
    Sci(f, Sci::SCI_SETEMPTYSELECTION, 0);
    // Brings info up to date now that the selection is gone, so that the next call has nothing new
    // to report.
    f->FillItemInfo(info, p, true, true);
    EXPECT_FALSE(f->FillItemInfo(info, p, false, true));

    // The idle work sends the help flag of the caret context.
    Form->Messages.clear();
    gClock = 9000;
    f->RequestParse();
    gClock = 9200;
    TTestMainForm::Idle();
    TTestMainForm::Idle();
    const auto* m = Form->LastMessage(WM_USER, 8);
    ASSERT_NE(m, nullptr);
    // Compared with the shared caret context and not with a fixed value, since either answer is
    // valid here; the message must carry it as 1 or 0.
    EXPECT_EQ(m->LParam, (GetSharedItemInfo(0)->Flags & lifHelpAvailable) ? 1 : 0);
}

TEST_F(TextFrameTest, MovingIntoAScriptBlockChangesTheCaretLanguage) {
    ClockScope clock;
    const std::string page = "<html>\n<body>\n<p>text</p>\n<script>\nvar a = 1;\n</script>\n</body>\n</html>\n";
    auto* f = Form->OpenAs<LanguageFrame>(Write("p.html", page));
    EXPECT_EQ(f->CaretLanguage(), -1);
    // Moves the caret, makes a request at t and idles at t + 200, past the 100 ms delay. Line and
    // column count from 0. f is captured by reference, so assigning it later points the helper at
    // another frame.
    auto idleAt = [&](int line, int col, uint64_t t) {
        Sci(f, Sci::SCI_GOTOPOS, Sci(f, Sci::SCI_POSITIONFROMLINE, line) + col);
        gClock = t;
        f->RequestParse();
        gClock = t + 200;
        TTestMainForm::Idle();
        TTestMainForm::Idle();
    };
    idleAt(2, 3, 2000);
    ASSERT_EQ(f->Changes.size(), 1u);
    EXPECT_EQ(f->Changes[0].first, -1);
    // Taken from the first change and not written as a number: the test needs only that the script
    // block's language differs from it.
    const int html = f->Changes[0].second;
    idleAt(4, 5, 3000);
    ASSERT_EQ(f->Changes.size(), 2u);
    EXPECT_EQ(f->Changes[1].first, html);
    EXPECT_NE(f->Changes[1].second, html);

    // Over 10000 bytes the caret language is not followed.
    std::string big = "<html>\n<body>\n";
    while (big.size() < 11000) big += "<p>some paragraph text of the page</p>\n";
    big += "<script>\nvar a = 1;\n</script>\n</body>\n</html>\n";
    auto* g = Form->OpenAs<LanguageFrame>(Write("big.html", big));
    f = g;
    idleAt(2, 3, 5000);
    idleAt(g->Editor()->LineCount() - 4, 3, 6000);
    // Not even the first change, from -1 to the page's own language, is reported.
    EXPECT_TRUE(g->Changes.empty());
}

TEST_F(TextFrameTest, AWorkerReadsTheFrame) {
    TfmeChild* f = Form->Open(Write("w.txt", "first\nsecond\n"));
    IPtr<ITextChildForm> intf(f);
    std::atomic<bool> done{false};
    uint8_t viewMode = 0;
    uint32_t flags = 1;
    IPtr<ILangsFile> model;
    std::string text;
    bool gotText = false, gotLines = false;
    IPtr<IFPStringListUTF8> lines;
    // The closure writes the test's locals by reference. done is set last, and the main thread
    // reads the results only after it has seen done and joined the worker.
    FuncThread worker([&] {
        viewMode = intf->GetViewMode();
        flags = intf->GetStateFlags();
        intf->GetCodeModel(model);
        gotText = intf->GetText(text);
        gotLines = intf->GetLines(lines);
        done = true;
    });
    // The loop below must serve the queue while the worker runs: reading the text from a worker
    // needs the main thread, as the second half of the test shows by not serving it.
    worker.Start();
    while (!done) CheckSynchronize(5);
    worker.WaitFor();
    EXPECT_EQ(viewMode, 1);
    EXPECT_EQ(flags, f->GetStateFlags());
    EXPECT_TRUE(model);
    EXPECT_TRUE(gotText);
    EXPECT_EQ(text, "first\nsecond\n");
    ASSERT_TRUE(gotLines);
    // The final line break ends the second line and does not start a third.
    ASSERT_EQ(lines->GetCount(), 2);
    EXPECT_EQ(lines->Get(1), "second");

    // The main thread does not serve its queue: the worker reports the time-out.
    done = false;
    // Starts as true, so the false expected below has to come from the call.
    bool result = true;
    const auto start = std::chrono::steady_clock::now();
    FuncThread blocked([&] {
        result = intf->GetText(text);
        done = true;
    });
    blocked.Start();
    while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto waited = std::chrono::steady_clock::now() - start;
    blocked.WaitFor();
    EXPECT_FALSE(result);
    // text still held both lines from the first read, so this shows that a failed read empties it.
    EXPECT_EQ(text, "");
    // The call must have waited for the main thread and not failed at once. The 10 ms steps of the
    // loop can only lengthen the measured time.
    EXPECT_GE(waited, std::chrono::milliseconds(2900));
    // Serves whatever the timed-out call may have left in the queue.
    CheckSynchronize();
}
