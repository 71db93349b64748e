/*
 * Checks how messages reach the main form's handler: posts wait in a queue, sends hand back the
 * handler's result. The fixture installs a handler that logs calls in Calls and answers with the
 * message number plus WParam, so a result can be traced to its call. Queued messages run when the
 * main thread serves its queue, through CheckSynchronize or while it waits for a worker, so the
 * tests drain the queue before they look at Calls. A table at the end pins the shared numbers when
 * the file is compiled.
 */
#include "documents/frames/main_form_messages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "foundation/core/types.h"
#include "foundation/threads/thread.h"
#include "foundation/threads/waits.h"

namespace orvik::test {
namespace {

struct TCall {
    uint32_t Msg;
    intptr_t WParam;
    std::string Text;
    bool OnMain;
};

class TWorker : public TThread {
public:
    explicit TWorker(std::function<void()> body) : FBody(std::move(body)) {}

protected:
    void Execute() override { FBody(); }

private:
    std::function<void()> FBody;
};

// Live TCountedRecord objects. Default construction counts up and destruction down; an implicit
// copy would be subtracted without having been added, so the tests hand records over by
// unique_ptr.
std::atomic<int> recordsAlive{0};
struct TCountedRecord {
    TCountedRecord() { ++recordsAlive; }
    ~TCountedRecord() { --recordsAlive; }
    std::string Name;
};

class MainFormMessagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetMainFormMessageHandler([this](uint32_t msg, intptr_t w, TMsgParam& l) -> intptr_t {
            std::string text = l.AsText();
            if (auto* rec = l.AsRecord<TOpenDocRec>()) text = rec->FileName;
            Calls.push_back({msg, w, text, IsMainThread()});
            return intptr_t(msg) + w;
        });
    }
    void TearDown() override {
        // The handler captures this, so it must be gone before the fixture is. Clearing it before
        // the drain makes leftover messages drop instead of running.
        SetMainFormMessageHandler(nullptr);
        while (CheckSynchronize()) {}
    }
    std::vector<TCall> Calls;
};

TEST_F(MainFormMessagesTest, PostsRunLaterOnTheMainThread) {
    // Posted on the main thread: still later.
    ASSERT_TRUE(PostMainFormMessage(WM_USER, 1, TMsgParam::Text("here")));
    EXPECT_TRUE(Calls.empty());

    TWorker worker([] {
        std::string text = "from the worker";
        PostMainFormMessage(WM_USER, 42, TMsgParam::Text(text));
        // The parameter must hold its own copy of the text: the check below still expects the
        // words from before this change.
        text.assign("changed after the post");
        auto rec = std::make_unique<TOpenDocRec>();
        rec->FileName = "/d/a.js";
        PostMainFormMessage(WM_OPENDOC, 0, TMsgParam::Record(std::move(rec)));
    });
    worker.Start();
    worker.WaitFor();
    // WaitFor may already have run part of the queue; the loop empties the rest.
    while (CheckSynchronize()) {}
    ASSERT_EQ(Calls.size(), 3u);
    EXPECT_EQ(Calls[0].Text, "here");
    EXPECT_EQ(Calls[1].Msg, 1024u);
    EXPECT_EQ(Calls[1].WParam, 42);
    EXPECT_EQ(Calls[1].Text, "from the worker");
    EXPECT_EQ(Calls[2].Msg, 1025u);
    EXPECT_EQ(Calls[2].Text, "/d/a.js");
    for (auto& c : Calls) EXPECT_TRUE(c.OnMain);
}

TEST_F(MainFormMessagesTest, RecordsAreFreedAfterTheCallOrWhenDropped) {
    PostMainFormMessage(WM_USER, 0, TMsgParam::Record(std::make_unique<TCountedRecord>()));
    EXPECT_EQ(recordsAlive, 1);
    while (CheckSynchronize()) {}
    EXPECT_EQ(recordsAlive, 0);
    EXPECT_EQ(Calls.size(), 1u);

    // The window goes before the message runs: dropped, and its record freed.
    PostMainFormMessage(WM_USER, 0, TMsgParam::Record(std::make_unique<TCountedRecord>()));
    SetMainFormMessageHandler(nullptr);
    while (CheckSynchronize()) {}
    EXPECT_EQ(recordsAlive, 0);
    EXPECT_EQ(Calls.size(), 1u);
    // No window: nothing is posted.
    EXPECT_FALSE(PostMainFormMessage(WM_USER, 0, TMsgParam::Record(std::make_unique<TCountedRecord>())));
    // The record was moved into the parameter, so a refused post must free it as well.
    EXPECT_EQ(recordsAlive, 0);
}

TEST_F(MainFormMessagesTest, SendFromAWorkerReturnsTheHandlersResult) {
    std::atomic<intptr_t> result{0};
    // The worker's send needs the main thread to run the handler, so the main thread has to serve
    // its queue while it waits.
    TWorker worker([&] { result = SendMainFormMessage(WM_USER, 40, TMsgParam::Text("x")); });
    worker.Start();
    worker.WaitFor();  // runs the queue while it waits
    // WM_USER is 1024 and WParam 40, so the handler answers 1064.
    EXPECT_EQ(result, 1064);
    ASSERT_EQ(Calls.size(), 1u);
    EXPECT_TRUE(Calls[0].OnMain);
    // On the main thread it runs at once.
    EXPECT_EQ(SendMainFormMessage(WM_USER, 2), 1026);
    EXPECT_EQ(Calls.size(), 2u);
}

// The window message and command numbers every sender and receiver shares.
struct TNumberCase {
    intptr_t Id;
    intptr_t Value;
};

// Numbers need not be unique across groups: 1025 is WM_OPENDOC, MainCmdRunCommandsChanged and
// FrameCmdUpdateRunFlags at once.
constexpr TNumberCase kNumbers[] = {
    {WM_HELP, 0x0053}, {WM_HOTKEY, 0x0312}, {WM_USER, 1024}, {WM_OPENDOC, 1025},
    // main window commands
    {MainCmdBringToFront, 1}, {MainCmdContextHelpAvailable, 8}, {MainCmdOpenFile, 10},
    {MainCmdOpenFileNoRecent, 11}, {MainCmdNewFromTemplate, 12}, {MainCmdSelectTab, 14},
    {MainCmdBackupChild, 17}, {MainCmdShowInformation, 40}, {MainCmdTrayNotice, 42}, {MainCmdClose, 99},
    {MainCmdNothing, 100}, {MainCmdReloadChild, 101}, {MainCmdEnableStyles, 1000},
    {MainCmdDisableStyles, 1001}, {MainCmdMarkAllFiles, 1011}, {MainCmdRunCommandsChanged, 1025},
    {MainCmdNothing2, 1050}, {MainCmdHostKind, 1060}, {MainCmdEditorSettingsChanged, 1071},
    {MainCmdDebugEvent, 3000}, {MainCmdPostDebugEvent, 3001},
    // frame and services commands
    {FrameCmdCaretToOffset, 19}, {FrameCmdCaretToLine, 20}, {FrameCmdToggleDesign, 1002},
    {FrameCmdFocusView, 1003}, {FrameCmdUpdateRunFlags, 1025}, {FrameCmdFocusBrowser, 1000000},
    {ServicesCmdCheckDefinitions, 1010},
};

constexpr bool AllNumbersEqual() {
    for (const TNumberCase& c : kNumbers)
        if (c.Id != c.Value) return false;
    return true;
}
static_assert(AllNumbersEqual(), "a window message or command number moved");

TEST(MainFormNumbersTest, EveryNumberHasItsFixedValue) {
    for (const TNumberCase& c : kNumbers) EXPECT_EQ(c.Id, c.Value);
}

}  // namespace
}  // namespace orvik::test
