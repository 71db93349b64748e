/*
 * Checks what happens when a configuration file is saved in the program's own editor, and what the
 * menu file can add to the window. The fixture registers a file's handler for its events, the test
 * edits and saves through an editor frame, and the effects are read back from disk, editor, menus
 * and error list. Window refreshes travel through the main thread's queue, so a test has to drain
 * it before counting them. The last test replaces the navigation hooks with ones that act on the
 * window's frames and follows the jump to a debug engine's line.
 */
#include <QMenu>
#include <QMenuBar>

#include <filesystem>
#include <thread>

#include "editor/gui/text/editor_text_routines.h"
#include "foundation/files/files.h"
#include "foundation/settings/config_files.h"
#include "foundation/system/environment.h"
#include "shell/run/run_window.h"

namespace orvik::test {
namespace {

class UICfgWindowTest : public RunWindowTest {
protected:
    // Handlers go before the base teardown, so that none registered by a test is still called for
    // the next one.
    void TearDown() override {
        for (auto& h : Registered) UnregisterAppEventsAll(h);
        RunWindowTest::TearDown();
    }
    // What the configuration frame does for an open document of a registered file.
    void ListenAsConfigFrame(const std::string& fileName) {
        TConfigFileInfo* info = nullptr;
        // A failed ASSERT leaves this helper, not the test that called it; the test would go on
        // without a handler.
        ASSERT_TRUE(ConfigManager().FindInfo(fileName, info));
        RegisterAppEvents(info->Handler, info->EventIds, false);
        Registered.push_back(info->Handler);
    }
    static std::string EditorText(TfmeChild* f) { return f->Editor()->text().toStdString(); }
    QMenu* Tools() { return Window->MenuItem("mnuTools")->SubMenu(); }
    std::vector<std::string> BarItems() {
        std::vector<std::string> r;
        for (QAction* a : Window->GetMainMenu()->actions()) r.push_back(a->text().toStdString());
        return r;
    }
    static int Count(const std::vector<std::string>& items, const std::string& text) {
        return int(std::count(items.begin(), items.end(), text));
    }

    std::vector<TAppEventIdHandler> Registered;
};

// Two commands share id 1001 after the edit; the save gives the second the next number, 1002, and
// leaves the first alone. File, editor text and command list must all agree on that.
TEST_F(UICfgWindowTest, SavingDebugXmlInTheEditorNumbersItAndRefreshes) {
    const std::string file = DebugCfgFileName();
    TIsolatedUser::WriteFile(file, "<Config>\n <js>\n  <nodejs_8 id=\"1001\" caption=\"A\"/>\n </js>\n</Config>\n");
    ListenAsConfigFrame(file);
    TfmeChild* frame = Open(file);
    ASSERT_TRUE(frame);
    const std::string edited =
        "<Config>\n <js>\n  <nodejs_8 id=\"1001\" caption=\"A\"/>\n  <nodejs_8 id=\"1001\" caption=\"B\"/>\n </js>\n</Config>\n";
    ReplaceAllEditorText(*frame->Editor(), edited, true);
    ASSERT_TRUE(frame->SaveToFile(file, true));
    const std::string numbered =
        "<Config>\n <js>\n  <nodejs_8 id=\"1001\" caption=\"A\"/>\n  <nodejs_8 id=\"1002\" caption=\"B\"/>\n </js>\n</Config>\n";
    EXPECT_EQ(TIsolatedUser::ReadFile(file), numbered) << "the save wrote the numbered text";
    EXPECT_EQ(EditorText(frame), numbered);
    TCommandInfoArray list;
    ASSERT_TRUE(DebuggerManager().GetCommandsForFileType(11, false, list));
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(Window->Refreshes, 0) << "posted";
    // Each pass runs what is queued for the main thread; the loop ends when nothing was left.
    // Before it the refresh count is still 0, after it one save has made one refresh.
    while (CheckSynchronize()) {}
    EXPECT_EQ(Window->Refreshes, 1);
    EXPECT_TRUE(Errors.empty());

    // The root and its child are left open, so parsing fails. The result of the save is not
    // checked, just the single error, which must be new because the list was empty above.
    ReplaceAllEditorText(*frame->Editor(), "<Config><js>", true);
    frame->SaveToFile(file, true);
    EXPECT_EQ(Errors.size(), 1u) << "a malformed file saved from the editor shows its error";
}

TEST_F(UICfgWindowTest, SavingFileTypesXmlInTheEditorGoesTheSameWay) {
    const std::string file = GetFileTypesXmlPath();
    ListenAsConfigFrame(file);
    TfmeChild* frame = Open(file);
    ASSERT_TRUE(frame);
    ReplaceAllEditorText(*frame->Editor(),
                         "<Config>\n <type name=\"js\">\n  <command id=\"2001\" caption=\"Node\" exe=\"node\"/>\n"
                         "  <command id=\"2001\" caption=\"Again\" exe=\"node2\"/>\n </type>\n</Config>\n",
                         true);
    ASSERT_TRUE(frame->SaveToFile(file, true));
    const std::string saved = TIsolatedUser::ReadFile(file);
    EXPECT_EQ(EditorText(frame), saved);
    EXPECT_NE(saved.find("id=\"2002\" caption=\"Again\""), std::string::npos) << saved;
    TCommandInfoArray list;
    ASSERT_TRUE(DebuggerManager().GetCommandsForFileType(11, true, list));
    // Has to stop the test on failure, because the next line indexes the second element.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].Caption, "Again");
    while (CheckSynchronize()) {}
    EXPECT_EQ(Window->Refreshes, 1);
}

TEST_F(UICfgWindowTest, UiXmlAddsMenusThatRunTheUsersPrograms) {
    // A program that records its arguments.
    const std::string out = User.Tmp.Path() + "/args.txt";
    const std::string program = User.Tmp.Path() + "/record.sh";
    // The script writes to a side file and renames it at the end. The wait below looks for the
    // final name, so it can't find it half written.
    TIsolatedUser::WriteFile(program, "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + out + ".part && /bin/mv " + out + ".part " + out + "\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    const std::string ui = UICfgFileName();
    // One entry for each case: an addition to an existing menu, a new menu, items placed by index,
    // an item with a name but no caption, and a name that is already taken.
    TIsolatedUser::WriteFile(ui, "<Config><MainMenu>"
                                 "<menu name=\"mnuTools\"><menuItem caption=\"Record\" exe=\"" + program +
                                     "\" params=\"'a b' %HOME%\"/></menu>"
                                 "<menu name=\"Extras\"><menuItem caption=\"First\"/><menuItem caption=\"Zero\" index=\"0\"/>"
                                 "<menuItem caption=\"Far\" index=\"99\"/><menuItem name=\"miNamed\"/></menu>"
                                 "<menuItem caption=\"Dup\" name=\"mnuTools\"/>"
                                 "</MainMenu></Config>");
    ListenAsConfigFrame(ui);
    ApplyMenuConfig(*Window);
    ASSERT_EQ(Errors.size(), 1u) << "the name in use";
    EXPECT_NE(Errors[0].find("mnuTools"), std::string::npos);
    EXPECT_EQ(Count(Items(Tools()), "Record"), 1);
    EXPECT_EQ(Items(Tools()).back(), "Record");
    auto bar = BarItems();
    EXPECT_EQ(Count(bar, "Extras"), 1) << "an unknown name makes a submenu captioned with it";
    EXPECT_EQ(Count(bar, "Dup"), 1) << "the item stays with its caption";
    QMenu* extras = nullptr;
    for (QAction* a : Window->GetMainMenu()->actions())
        if (a->text() == "Extras") extras = a->menu();
    ASSERT_TRUE(extras);
    // "First" is appended, "Zero" goes in front of it at index 0, "Far" with index 99 lands at the
    // end of the two, and "miNamed" follows, captioned with its name.
    EXPECT_EQ(Items(extras), (std::vector<std::string>{"Zero", "First", "Far", "miNamed"}));

    // Saving the file (twice) builds the menus again without doubles.
    TfmeChild* frame = Open(ui);
    ASSERT_TRUE(frame);
    // Drops the error of the first build, so that the count of 2 below stands for the two saves
    // alone.
    Errors.clear();
    frame->SaveToFile(ui, true);
    frame->SaveToFile(ui, true);
    EXPECT_EQ(Count(Items(Tools()), "Record"), 1);
    EXPECT_EQ(Count(BarItems(), "Extras"), 1);
    EXPECT_EQ(Count(BarItems(), "Dup"), 1);
    EXPECT_EQ(Errors.size(), 2u) << "the name is refused each time";

    // A click runs the program with the quotes turned and the environment expanded.
    QAction* record = Item(Tools(), "Record");
    // The action is looked up after the saves, since each of them builds the menus again and an
    // earlier pointer might not survive.
    ASSERT_TRUE(record);
    record->trigger();
    // The program runs on its own, so its output is awaited: at most 500 rounds of 20 ms, about 10
    // seconds.
    for (int i = 0; i < 500 && !CheckFileExists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The single quotes keep "a b" together as one argument, and printf puts each argument on its
    // own line. HOME has to be set for this test.
    EXPECT_EQ(TIsolatedUser::ReadFile(out), "a b\n" + std::string(std::getenv("HOME")) + "\n");

    // A malformed file: its error, and the program's menus without the additions.
    TIsolatedUser::WriteFile(ui, "<Config><MainMenu>");
    Errors.clear();
    ApplyMenuConfig(*Window);
    EXPECT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Count(Items(Tools()), "Record"), 0);
    EXPECT_EQ(Count(BarItems(), "Extras"), 0);
    EXPECT_TRUE(Window->MenuItem("mnuTools"));

    // "Customize Menu" opens the file.
    UICfgHooks().AddCustomizeMenuItem();
    // The second call must not add a second entry.
    UICfgHooks().AddCustomizeMenuItem();
    EXPECT_EQ(Count(Items(Tools()), "Customize Menu"), 1);
    ASSERT_TRUE(Window->Action("actCustomizeUI"));
    // Another file becomes active and the frame of the menu file is closed, so the last check can
    // pass only if the action opened the file itself.
    Window->SetActiveChild(Open(Write("a.js")));
    ASSERT_TRUE(Window->CloseChildFrame(frame, false));
    std::filesystem::remove(ui);
    Window->Action("actCustomizeUI")->Execute();
    EXPECT_NE(TIsolatedUser::ReadFile(ui).find("<MainMenu>"), std::string::npos) << "a missing file is made first";
    EXPECT_EQ(Window->ActiveChild()->GetFileName(), ui);
}

TEST_F(UICfgWindowTest, OpenDebugEngineConfigGoesToTheEngineLine) {
    TNavigationSite& site = NavigationSite();
    // Gives null when no frame shows the file or the child is of another type. The hooks below
    // hold copies of it, so they don't depend on this local variable.
    auto frameOf = [this](const std::string& f) { return dynamic_cast<TfmeChild*>(Window->FindChildByFileName(f)); };
    site.ActiveLocation = [this](std::string& f, int32_t& caret) {
        if (!Window->ActiveChild()) return false;
        f = Window->ActiveChild()->GetFileName();
        caret = 0;
        return true;
    };
    site.FrameCaret = [frameOf](const std::string& f, int32_t& caret) {
        caret = 0;
        return frameOf(f) != nullptr;
    };
    site.OpenFile = [this](const std::string& f) { return Window->OpenFile(f, true, false, true) != nullptr; };
    site.ColumnLineToOffset = [frameOf](const std::string& f, int32_t col, int32_t line) {
        TfmeChild* t = frameOf(f);
        return t ? int32_t(t->Editor()->positionFromLineIndex(line - 1, col - 1)) : 0;
    };
    site.GotoOffset = [frameOf](const std::string& f, int32_t offset, bool) {
        if (TfmeChild* t = frameOf(f)) t->GotoCharOffset(offset);
    };
    site.SameFile = [](const std::string& a, const std::string& b) { return IsSameFileName(a, b); };
    const std::string file = DebugCfgFileName();
    TIsolatedUser::WriteFile(file, "<Config>\n <html>\n  <chrome id=\"1001\"/>\n  <chrome id=\"1002\"/>\n </html>\n</Config>\n");
    Open(Write("a.js"));
    TCommandInfo cmd;
    cmd.DebuggerName = "chrome";
    cmd.Id = 1002;
    // In command line mode the call must do nothing: no message and no opened file.
    AppState |= asCommandLineMode;
    OpenDebugEngineConfig("chrome", cmd);
    EXPECT_TRUE(Errors.empty());
    EXPECT_FALSE(Window->FindChildByFileName(file));
    // The complement is an int, hence the cast; the other state bits stay as they were.
    AppState &= uint16_t(~asCommandLineMode);

    OpenDebugEngineConfig("chrome", cmd);
    EXPECT_EQ(Errors, (std::vector<std::string>{"Change debug engine to \"chrome\""}));
    TfmeChild* frame = frameOf(file);
    ASSERT_TRUE(frame);
    // The element with id 1002 stands on the fourth line of the file written above.
    EXPECT_EQ(frame->CaretPoint().Y, 4);
    cmd.Id = 7;
    OpenDebugEngineConfig("chrome", cmd);
    EXPECT_EQ(frame->CaretPoint().Y, 1) << "line 1 when no element matches";
}

}  // namespace
}  // namespace orvik::test
