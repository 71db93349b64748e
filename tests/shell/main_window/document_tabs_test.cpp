/*
 * Drives a main window's document tabs through stub frames that log the calls they get, so a test
 * can compare tab order, frame calls and numbered window events with exact lists. A document is
 * written to disk, opened as a frame, activated, perhaps modified, and closed again, with message
 * and save answers queued beforehand. Window, answers and logs are shared state, so a test clears
 * the logs just before the step it measures. One test adds a worker thread that reads the active
 * document while the main thread opens and closes tabs.
 */
#include <QTabBar>

#include <atomic>
#include <filesystem>

#include "foundation/core/identity.h"
#include "foundation/files/files.h"
#include "foundation/threads/waits.h"
#include "main_window_test_util.h"

namespace orvik::test {
namespace {

using DocumentTabsTest = MainWindowTest;

// Passing false to Open leaves the active tab alone, so b gets its load event 21 but neither
// Activated nor 27 until its tab is chosen.
TEST_F(DocumentTabsTest, OpenedFilesGoBehindTheActiveTab) {
    RecordEvents();
    TTestFrame* a = Open(Write("a.js", "A"));
    ASSERT_TRUE(a);
    EXPECT_EQ(Active(), a);
    EXPECT_EQ(a->Text, "A");
    // 21 follows Initialize and the load.
    EXPECT_EQ(a->Calls, (std::vector<std::string>{"FileNameChanged:", "Initialize", "Load", "Activated"}));
    EXPECT_EQ(Events, (std::vector<std::string>{"21:a.js", "27:a.js"}));
    Events.clear();
    TTestFrame* b = Open(Write("b.js"), false);
    TTestFrame* c = Open(Write("c.js"), false);
    // A background tab is inserted directly behind the active one, which reverses the opening
    // order: a, then a b, then a c b.
    EXPECT_EQ(Tabs(), (std::vector<std::string>{"a.js", "c.js", "b.js"}));
    EXPECT_EQ(Active(), a);
    EXPECT_EQ(Events, (std::vector<std::string>{"21:b.js", "21:c.js"}));
    EXPECT_EQ(b->Count("Activated"), 0);

    // A tab change: 26 and Deactivated for the old frame, Activated and 27 for the new one.
    Events.clear();
    a->Calls.clear();
    // Index 2 is b, because c was inserted in front of it.
    Window->pc1->setCurrentIndex(2);
    EXPECT_EQ(Active(), b);
    EXPECT_EQ(Events, (std::vector<std::string>{"26:a.js", "27:b.js"}));
    EXPECT_EQ(a->Calls, (std::vector<std::string>{"Deactivated"}));
    EXPECT_EQ(b->Calls.back(), "Activated");
    // The active one again: nothing.
    Events.clear();
    Window->SetActiveChild(b);
    EXPECT_TRUE(Events.empty());
    (void)c;
}

// FinishInit is put off until a frame is first visible, so a frame opened before the window is
// shown has not had it yet, and a background frame waits for its own activation.
TEST_F(DocumentTabsTest, FinishInitRunsOnceAtTheFirstShow) {
    TTestFrame* a = Open(Write("a.js"));
    TTestFrame* b = Open(Write("b.js"), false);
    EXPECT_EQ(a->Count("FinishInit"), 0) << "the window is not shown yet";
    Window->show();
    QApplication::processEvents();
    EXPECT_EQ(a->Count("FinishInit"), 1);
    EXPECT_EQ(b->Count("FinishInit"), 0);
    // Switching b, a, b shows b twice and a once more, yet both counts must stay at 1.
    Window->SetActiveChild(b);
    Window->SetActiveChild(a);
    Window->SetActiveChild(b);
    QApplication::processEvents();
    EXPECT_EQ(a->Count("FinishInit"), 1);
    EXPECT_EQ(b->Count("FinishInit"), 1);
}

TEST_F(DocumentTabsTest, AnOpenFileIsFoundAlsoThroughALink) {
    std::string a = Write("a.js");
    TTestFrame* fa = Open(a);
    TTestFrame* other = Open(Write("b.js"));
    // With b.js active, the later check that fa is active proves that opening the link switched
    // tabs.
    ASSERT_EQ(Active(), other);
    std::filesystem::create_symlink(a, Dir() + "/link.js");
    EXPECT_EQ(Open(Dir() + "/link.js"), fa);
    EXPECT_EQ(Active(), fa);
    // The link must not add a third frame: the existing one for a.js is returned instead.
    EXPECT_EQ(Window->GetChildCount(), 2);
    // A doubled "/" is the same file.
    EXPECT_EQ(Open(Dir() + "//a.js"), fa);
}

TEST_F(DocumentTabsTest, MissingAndUntitledNames) {
    std::string missing = Dir() + "/gone.js";
    EXPECT_EQ(Open(missing), nullptr);
    // This has to be a fatal check, as the next line indexes the first message.
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0], "File or folder \"" + missing + "\" is not exists");
    Window->BeginBusy();
    EXPECT_EQ(Open(missing), nullptr);
    Window->EndBusy();
    EXPECT_EQ(Errors.size(), 1u) << "no message while busy";

    // An untitled name skips the existence test and gets the empty template's content.
    TTestFrame* u = Open("Untitle1.js");
    ASSERT_TRUE(u);
    EXPECT_TRUE(u->Untitled());
    EXPECT_EQ(u->Text, "");
    // After an untitled open the template field names a file that really exists on disk.
    EXPECT_EQ(GetFileName(Window->FNextNewFileTemplate), "_empty.tm");
    EXPECT_TRUE(CheckFileExists(Window->FNextNewFileTemplate));
    // A given template fills the new document.
    Window->FNextNewFileTemplate = Write("t.html", "<p>");
    // The template is set before the call because Open takes the new document's content from it.
    TTestFrame* t = Open("Untitle2.html");
    EXPECT_EQ(t->Text, "<p>");

    // The class refuses: no frame.
    TTestFrame::QueryReloadAnswer() = false;
    // The file exists here, so the null result comes from the refusal alone; the two children
    // counted next are the untitled documents u and t.
    EXPECT_EQ(Open(Write("c.js")), nullptr);
    EXPECT_EQ(Window->GetChildCount(), 2);
}

TEST_F(DocumentTabsTest, ClosingTabs) {
    RecordEvents();
    TTestFrame* a = Open(Write("a.js"));
    TTestFrame* b = Open(Write("b.js"));
    TTestFrame* c = Open(Write("c.js"));
    // Each open activates its frame, so the next tab goes behind the last one and the order is
    // simply a, b, c.
    ASSERT_EQ(Tabs(), (std::vector<std::string>{"a.js", "b.js", "c.js"}));
    Events.clear();
    // Closing drops the window's reference to the frame. This extra one keeps c alive for the
    // checks below, and it is the single reference that RefCount then reports.
    IPtr<ICustomChildForm> held(c);
    EXPECT_TRUE(Window->CloseChildFrame(c, true));
    EXPECT_EQ(Active(), b) << "the new last tab";
    // The close event 22 comes first, then the usual tab change: 26 for the frame that goes and 27
    // for its successor.
    EXPECT_EQ(Events, (std::vector<std::string>{"22:c.js", "26:c.js", "27:b.js"}));
    EXPECT_EQ(c->RefCount(), 1) << "released once its sheet was gone";
    EXPECT_EQ(c->GetTabIndex(), -1);
    held = nullptr;
    // Closing a tab that is not active leaves the active one in place.
    EXPECT_TRUE(Window->CloseChildFrame(a, true));
    EXPECT_EQ(Active(), b);
    EXPECT_TRUE(Window->CloseChildFrame(b, true));
    EXPECT_EQ(Active(), nullptr);
    EXPECT_EQ(Window->GetChildCount(), 0);
    // With no child left the title falls back to the bare application title.
    EXPECT_EQ(Window->windowTitle().toStdString(), AppTitle);
}

TEST_F(DocumentTabsTest, ClosingAModifiedDocumentAsks) {
    std::string name = Write("a.js", "A");
    TTestFrame* a = Open(name);
    // The typed text is appended, so a later save writes "A+".
    a->Type("+");
    // Cancel keeps it.
    Answers = {mrCancel};
    EXPECT_FALSE(Window->CloseChildFrame(a, true));
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0], "Save changes in \"" + name + "\"");
    EXPECT_EQ(Window->GetChildCount(), 1);
    // A failed save keeps it too.
    a->FailSave = true;
    Answers = {mrYes};
    EXPECT_FALSE(Window->CloseChildFrame(a, true));
    EXPECT_EQ(Window->GetChildCount(), 1);
    // Yes saves.
    a->FailSave = false;
    Answers = {mrYes};
    // The successful close would otherwise free the frame while the test still has its pointer.
    IPtr<ICustomChildForm> held(a);
    EXPECT_TRUE(Window->CloseChildFrame(a, true));
    EXPECT_EQ(TIsolatedUser::ReadFile(name), "A+");
    held = nullptr;

    // No discards.
    TTestFrame* b = Open(name);
    b->Type("lost");
    Answers = {mrNo};
    EXPECT_TRUE(Window->CloseChildFrame(b, true));
    // The file still has "A+" from the earlier save, so "lost" was never written.
    EXPECT_EQ(TIsolatedUser::ReadFile(name), "A+");

    // An untitled document whose Save As is cancelled stays.
    TTestFrame* u = Open("Untitle1.js");
    u->Type("x");
    Answers = {mrYes};
    EXPECT_FALSE(Window->CloseChildFrame(u, true));
    // An untitled document is named by its bare name in the question, where a saved one shows its
    // full path.
    EXPECT_EQ(Messages.back(), "Save changes in \"Untitle1.js\"");
    EXPECT_EQ(SaveDialogs.size(), 1u);
    EXPECT_EQ(Window->GetChildCount(), 1);
}

TEST_F(DocumentTabsTest, DraggedTabs) {
    Open(Write("a.js"));
    Open(Write("b.js"));
    TTestFrame* c = Open(Write("c.js"));
    // The window must be laid out before tabRect gives usable positions.
    Window->show();
    QApplication::processEvents();
    QTabBar* bar = Window->pc1->tabBar();
    // On another tab: the active page moves there.
    Window->pc1DragDrop(bar->tabRect(0).center());
    // The active c moves from index 2 to index 0 and pushes the others right: a b c becomes c a b.
    EXPECT_EQ(Tabs(), (std::vector<std::string>{"c.js", "a.js", "b.js"}));
    EXPECT_EQ(Active(), c);
    EXPECT_EQ(c->GetTabIndex(), 0);
    // On itself or outside: nothing.
    Window->pc1DragDrop(bar->tabRect(0).center());
    Window->pc1DragDrop(QPoint(-50, -50));
    EXPECT_EQ(Tabs(), (std::vector<std::string>{"c.js", "a.js", "b.js"}));
}

// The second argument of CloseChildren is the frame to keep and the last one asks for the query
// without closing. Changed documents are offered in one check list, and the answer decides what is
// saved.
TEST_F(DocumentTabsTest, CloseChildren) {
    TTestFrame* a = Open(Write("a.js", "A"));
    TTestFrame* b = Open(Write("b.js", "B"));
    TTestFrame* c = Open(Write("c.js", "C"));
    a->Type("1");
    c->Type("3");
    // Cancel: nothing closes.
    CheckListAnswer = [](TCheckListRequest&) { return int(mrCancel); };
    EXPECT_FALSE(Window->CloseChildren(true, nullptr, false, false));
    EXPECT_EQ(Window->GetChildCount(), 3);
    ASSERT_EQ(CheckLists.size(), 1u);
    EXPECT_EQ(CheckLists[0].Prompt, "Save changes in the files");
    EXPECT_EQ(CheckLists[0].PlacementKey, "FilesCheckList");
    // The unmodified b is not offered, so the list has c at index 0 and a at index 1.
    ASSERT_EQ(CheckLists[0].Items.size(), 2u);
    EXPECT_EQ(CheckLists[0].Items[0].Text, Dir() + "/c.js") << "last tab first";

    // Query only: Yes saves the checked ones and closes nothing.
    CheckListAnswer = [](TCheckListRequest& r) {
        // Index 1 is a.js, which therefore stays modified and unsaved while c.js is written.
        r.Items[1].Checked = false;
        return int(mrYes);
    };
    EXPECT_TRUE(Window->CloseChildren(true, nullptr, false, true));
    EXPECT_EQ(Window->GetChildCount(), 3);
    EXPECT_EQ(TIsolatedUser::ReadFile(Dir() + "/c.js"), "C3");
    EXPECT_EQ(TIsolatedUser::ReadFile(Dir() + "/a.js"), "A");

    // A save that fails: false, everything stays.
    a->FailSave = true;
    CheckListAnswer = [](TCheckListRequest&) { return int(mrYes); };
    // Document a is still modified because it was unchecked above, so its failing save decides the
    // result.
    EXPECT_FALSE(Window->CloseChildren(true, nullptr, false, true));
    a->FailSave = false;

    // All but b: b stays and is activated.
    Window->SetActiveChild(c);
    b->Calls.clear();
    CheckListAnswer = [](TCheckListRequest&) { return int(mrNo); };
    EXPECT_TRUE(Window->CloseChildren(true, b, false, false));
    EXPECT_EQ(Tabs(), (std::vector<std::string>{"b.js"}));
    EXPECT_EQ(Active(), b);
    // The count was cleared while c was active, so b must be activated exactly once although two
    // other tabs close around it.
    EXPECT_EQ(b->Count("Activated"), 1);
    EXPECT_EQ(TIsolatedUser::ReadFile(Dir() + "/a.js"), "A") << "No saved nothing";
}

TEST_F(DocumentTabsTest, ChildLists) {
    Open(Write("a.js"));
    Open(Write("b.CSS"));
    Open(Write("c.txt"));
    Open("Untitle1.js");
    std::vector<TCustomChildFrame*> frames;
    EXPECT_TRUE(Window->GetChildren(frames, false, ""));
    EXPECT_EQ(frames.size(), 3u);
    EXPECT_TRUE(Window->GetChildren(frames, true, ""));
    // The vector is refilled on each call, not appended to: 3 entries become 4, not 7. The flag
    // adds the untitled document.
    EXPECT_EQ(frames.size(), 4u);
    EXPECT_TRUE(Window->GetChildren(frames, false, "*.js;*.CSS"));
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0]->Caption(), "a.js");
    EXPECT_EQ(frames[1]->Caption(), "b.CSS");
    EXPECT_TRUE(Window->GetChildren(frames, true, "*.js"));
    // The mask also applies to untitled names: a.js and Untitle1.js match.
    EXPECT_EQ(frames.size(), 2u);
    EXPECT_FALSE(Window->GetChildren(frames, false, "*.py"));
    EXPECT_EQ(Window->ChildAt(-1), nullptr);
    // Four tabs give the valid indexes 0 to 3; outside that range the result is null instead of an
    // error.
    EXPECT_EQ(Window->ChildAt(4), nullptr);
    EXPECT_NE(Window->ChildAt(3), nullptr);
}

// Reads the main form from a second thread in a tight loop and counts results that cannot be
// right.
class TReader : public TThread {
public:
    // Atomic because the main thread sets it while Execute is reading it.
    std::atomic<bool> Stop{false};
    std::atomic<int> Seen{0}, Bad{0};

protected:
    void Execute() override {
        while (!Stop) {
            if (TMainFormRef form; form) {
                // The smart pointer holds a reference, so the document outlives a close on the
                // main thread until the reads below are done.
                IPtr<ICustomChildForm> doc = form->GetActiveDocument();
                int count = form->GetChildCount();
                if (doc) {
                    std::string name = doc->GetFileName();
                    // The test's documents are named f0.js to f49.js, so a path without "/f" or an
                    // empty one means a broken read.
                    if (name.empty() || name.find("/f") == std::string::npos) ++Bad;
                    ++Seen;
                }
                // At most 50 documents are open at a time, which bounds a plausible count.
                if (count < 0 || count > 50) ++Bad;
            }
        }
    }
};

TEST_F(DocumentTabsTest, AWorkerReadsTheActiveDocumentWhileTabsComeAndGo) {
    std::vector<std::string> names;
    for (int i = 0; i < 50; ++i) names.push_back(Write("f" + std::to_string(i) + ".js", "x"));
    TReader reader;
    reader.Start();
    for (int round = 0; round < 3; ++round) {
        for (auto& n : names) Open(n);
        while (Window->GetChildCount() > 0) Window->CloseChildFrame(Window->ChildAt(0), false);
        // Runs calls queued for the main thread until none are left, so a round leaves no pending
        // work behind.
        while (CheckSynchronize()) {}
    }
    // Stop must be set before waiting, since the worker's loop has no other end.
    reader.Stop = true;
    reader.WaitFor();
    EXPECT_EQ(reader.Bad, 0);
}

TEST_F(DocumentTabsTest, Captions) {
    // The expected padding fits half of what is missing to 20 characters, rounded down: (20 - 4) /
    // 2 = 8 per side here, 9 for a single character, and none at 25.
    EXPECT_EQ(TCustomMainForm::TabCaptionText("abcd", false), std::string(8, ' ') + "abcd" + std::string(8, ' '));
    std::string long25(25, 'x');
    EXPECT_EQ(TCustomMainForm::TabCaptionText(long25, false), long25);
    // The modified mark counts as text: "* ab" has four characters and gets 8 spaces, where "ab"
    // alone would get 9.
    EXPECT_EQ(TCustomMainForm::TabCaptionText("ab", true), std::string(8, ' ') + "* ab" + std::string(8, ' '));
    // "ü" is one character of two bytes.
    EXPECT_EQ(TCustomMainForm::TabCaptionText("\xC3\xBC", false), std::string(9, ' ') + "\xC3\xBC" + std::string(9, ' '));

    std::string name = Write("a.js");
    TTestFrame* a = Open(name);
    EXPECT_EQ(Window->pc1->tabText(0).toStdString(), TCustomMainForm::TabCaptionText("a.js", false));
    a->Type("x");
    EXPECT_EQ(Window->pc1->tabText(0).toStdString(), TCustomMainForm::TabCaptionText("a.js", true));
    // The title shows the plain name and path without the modified mark, although the tab has it.
    // An untitled document has no path to show.
    EXPECT_EQ(Window->windowTitle().toStdString(), "a.js [" + name + "] - " + AppTitle);
    Open("Untitle1.js");
    EXPECT_EQ(Window->windowTitle().toStdString(), "Untitle1.js - " + AppTitle);
}

}  // namespace
}  // namespace orvik::test
