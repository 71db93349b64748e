/*
 * Drives the main window through opening, creating, saving, backing up and reloading documents,
 * and checks the actions, menus and popups that go with them. Tests queue the user's replies
 * beforehand (Answers, SaveAsNames, CheckListAnswer and the dialog hooks) and then read what was
 * recorded in Messages, SaveDialogs, CheckLists, Errors and Events. Results are compared in the
 * frame, in the file on disk and in the sections of the temporary ini file, which have to agree.
 * Work queued from other threads or by a deferred open runs only when the test calls
 * CheckSynchronize. Steps inside a test build on each other: later ones rely on the documents,
 * lists and message counts left by earlier ones.
 */
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>

#include <chrono>
#include <filesystem>
#include <thread>

#include "documents/frames/document_temp_files.h"
#include "foundation/core/identity.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "foundation/threads/waits.h"
#include "main_window_test_util.h"
#include "foundation/settings/json_settings.h"
#include "projects/model/orvik_project.h"
#include "projects/model/project_services.h"
#include "shell/gui/main_window/keyboard_state.h"
#include "shell/gui/main_window/window_dialogs.h"
#include "ui/gui/templates/template_dialogs.h"
#include "widgets/actions/action_list.h"
#include "widgets/actions/menu_helpers.h"

namespace orvik::test {
namespace {

// Extends the base fixture with a small script that is started in place of the program when a new
// window is asked for, so a test can read the arguments it was given.
class DocumentOpeningTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // A program that writes its arguments, one per line, into a file.
        Recorder = User.Bin + "/recorder";
        RecordFile = User.Tmp.Path() + "/started.txt";
        // The shell's printf repeats its format for each argument, so two arguments give two
        // lines. Mode 0755 lets the script be started directly.
        TIsolatedUser::WriteFile(Recorder, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + RecordFile + "\"\n", 0755);
        TCustomMainForm::SetNewWindowProgram(Recorder);
    }
    void TearDown() override {
        // The hooks, the program name and the active project are not members of the window, so
        // they are put back here before the base fixture ends.
        SetShiftKeyHook(nullptr);
        TCustomMainForm::SetNewWindowProgram("");
        TemplateDialogHooks() = TTemplateDialogHooks();
        SetActiveProject(nullptr);
        MainWindowTest::TearDown();
    }
    // Waits for the recording program's file (it runs on its own).
    std::string Started() {
        // The shell creates the file empty before printf fills it, so the loop waits for a size
        // above zero and not just for the file to exist. 1000 rounds of 10 ms make about ten
        // seconds at most.
        for (int i = 0; i < 1000 && GetFileSize(RecordFile) <= 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return TIsolatedUser::ReadFile(RecordFile);
    }
    std::string Recorder, RecordFile;
};

TEST_F(DocumentOpeningTest, OpenFile) {
    std::string a = Write("a.js", "A");
    TCustomChildFrame* fa = Window->OpenFile(a, true, false, true);
    ASSERT_TRUE(fa);
    ASSERT_EQ(Window->FRecent.Files.size(), 1u);
    // Open again: the same frame, the list untouched.
    Window->FRecent.Files.clear();
    // The list was emptied just before, so a second recording of the same file would show up in
    // it.
    EXPECT_EQ(Window->OpenFile(a, true, false, true), fa);
    EXPECT_TRUE(Window->FRecent.Files.empty());

    // Recorded at position 20.
    for (int i = 0; i < 25; ++i) Window->FRecent.Files.push_back("/r/" + std::to_string(i));
    // The list now holds "/r/0" to "/r/24", long enough to tell index 20 from both the front and
    // the end.
    std::string b = Write("b.js");
    Window->OpenFile(b, true, false, true);
    EXPECT_EQ(Window->FRecent.Files[20], b);
}

// Asks for a document from a worker thread. Done is set as soon as OpenDocument returns, so the
// test can look at the window before the queued open has run.
class TOpener : public TThread {
public:
    std::string Name;
    IPtr<ICustomChildForm> Doc;
    bool Answer = true;
    TEvent Done{true, false};

protected:
    void Execute() override {
        Answer = MainForm()->OpenDocument(Name, true, Doc, false);
        Done.SetEvent();
    }
};

TEST_F(DocumentOpeningTest, DeferredOpenFromAWorker) {
    std::string a = Write("a.js", "A");
    TOpener opener;
    opener.Name = a;
    opener.Start();
    // Waits without pumping CheckSynchronize: OpenDocument has to return without help from the
    // main thread, and a call that blocked on it would hang here. The empty Doc and the child
    // count of 0 then show that the open was only queued.
    opener.Done.WaitFor(INFINITE);
    EXPECT_FALSE(opener.Doc);
    EXPECT_EQ(Window->GetChildCount(), 0) << "not yet";
    opener.WaitFor();
    // Runs the queued calls on this thread, among them the open itself; the loop ends when
    // CheckSynchronize finds no more.
    while (CheckSynchronize()) {}
    ASSERT_EQ(Window->GetChildCount(), 1);
    EXPECT_EQ(Active()->GetFileName(), a);

    // The file vanishes before the open runs: nothing opens, nothing is shown twice.
    std::string gone = Write("gone.js");
    // The third argument, false in the other calls, defers the open even on the main thread. That
    // leaves time to remove the file before the queue is drained below.
    Window->OpenFile(gone, true, true, true);
    std::filesystem::remove(gone);
    while (CheckSynchronize()) {}
    EXPECT_EQ(Window->GetChildCount(), 1);
    // The missing file is reported exactly once, although the open was asked for earlier and
    // failed only when it ran.
    EXPECT_EQ(Errors.size(), 1u);
}

TEST_F(DocumentOpeningTest, ProjectFiles) {
    std::string p = Write("p.orvpr", "{}");
    // Shift: a new window, no question.
    SetShiftKeyHook([] { return true; });
    EXPECT_EQ(Window->OpenFile(p, true, false, true), nullptr);
    EXPECT_TRUE(Messages.empty());
    // The new window gets the project's path first and the switch after it, each as an argument of
    // its own.
    EXPECT_EQ(Started(), p + "\n-newWin\n");
    SetShiftKeyHook([] { return false; });
    // NoProjectPrompt: the project opens.
    std::vector<int> events;
    // Collects the ids in the order they are raised. With no project active the first open gives
    // 19 and 20; replacing an active project, as with q below, puts 17 in front of them.
    RegisterAppEvents(AppEventIdProc(this, "projects", [&events](void*, bool&, int&, int id) { events.push_back(id); }),
                      {17, 19, 20});
    // A project is not a document, so the result is null even though the open succeeded; success
    // shows in GetActiveProject.
    EXPECT_EQ(Window->OpenFile(p, true, false, true, "", true), nullptr);
    ASSERT_TRUE(GetActiveProject());
    EXPECT_EQ(GetActiveProject()->GetFileName(), p);
    EXPECT_EQ(GetActiveProject()->GetRootDir(), Dir() + "/");
    EXPECT_EQ(events, (std::vector<int>{19, 20}));
    std::string q = Write("q.orvpr", "{}");
    events.clear();
    EXPECT_TRUE(OpenProjectFile(q));
    EXPECT_EQ(events, (std::vector<int>{17, 19, 20}));
    // Cancel: nothing; No: a document.
    Answers = {mrCancel};
    EXPECT_EQ(Window->OpenFile(p, true, false, true), nullptr);
    // A count of one also proves that the Shift open and the two project opens above asked
    // nothing.
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0], "\"" + p + "\"\r\nOpen as project?");
    // With No the same file opens as plain text in a frame of its own, so this time a frame is
    // returned.
    Answers = {mrNo};
    TCustomChildFrame* doc = Window->OpenFile(p, true, false, true);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->GetFileName(), p);
}

TEST_F(DocumentOpeningTest, NewDocuments) {
    // Untitled documents take their extension from this template's name, hence ".js", and their
    // text from its content, which is empty here.
    Window->FDefaultNewFileTemplate = Write("tmpl/JavaScript.js", "");
    TCustomChildFrame* u1 = Window->NewDocument();
    TCustomChildFrame* u2 = Window->NewDocument();
    ASSERT_TRUE(u1 && u2);
    EXPECT_EQ(u1->Caption(), "Untitle1.js");
    EXPECT_EQ(u2->Caption(), "Untitle2.js");
    EXPECT_EQ(static_cast<TTestFrame*>(u1)->Text, "");
    // Copied now, because the frames are gone by the time the scratch files are checked.
    std::string scratch1 = u1->GetFileName(), scratch2 = u2->GetFileName();
    // Each untitled document has a scratch file on disk, and the NewFiles section maps its caption
    // to that file's path.
    EXPECT_EQ(IniReadString(TempIniFileName(), "NewFiles", "Untitle1.js", ""), scratch1);
    EXPECT_EQ(IniReadString(TempIniFileName(), "NewFiles", "Untitle2.js", ""), scratch2);
    Window->CloseChildFrame(u1, true);
    // The lowest free number is used again: with 1 closed and 2 still open, the next name is
    // "Untitle1.js" and not "Untitle3.js".
    EXPECT_EQ(Window->NewDocument()->Caption(), "Untitle1.js");
    Window->CloseChildren(true, nullptr, true, false);
    EXPECT_FALSE(CheckFileExists(scratch1));
    EXPECT_FALSE(CheckFileExists(scratch2));
    // The default "-" tells a missing entry from one that is present but empty.
    EXPECT_EQ(IniReadString(TempIniFileName(), "NewFiles", "Untitle2.js", "-"), "-");

    // Template names: ".qxt" dropped, ".dwt" gives ".htm".
    EXPECT_EQ(Window->MakeUntitledName("/t/x.css.qxt"), "Untitle1.css");
    EXPECT_EQ(Window->MakeUntitledName("/t/page.dwt"), "Untitle1.htm");
    EXPECT_EQ(Window->MakeUntitledName(""), "Untitle1");

    // From a chosen template: named and filled from it.
    std::string page = Write("tmpl/Page.html", "<!DOCTYPE html>");
    // Plays the template dialog: 1 accepts the file put into the reference parameter, while the 0
    // returned further down cancels and makes NewDocumentFromTemplate return null.
    TemplateDialogHooks().Choose = [&](const std::string& folder, std::string& file) {
        EXPECT_EQ(folder, GetUserTemplateFolder());
        file = page;
        return 1;
    };
    TTestFrame* t = static_cast<TTestFrame*>(Window->NewDocumentFromTemplate());
    ASSERT_TRUE(t);
    EXPECT_EQ(t->Caption(), "Untitle1.html");
    EXPECT_EQ(t->Text, "<!DOCTYPE html>");
    TemplateDialogHooks().Choose = [](const std::string&, std::string&) { return 0; };
    EXPECT_EQ(Window->NewDocumentFromTemplate(), nullptr);
}

TEST_F(DocumentOpeningTest, ShippedTemplates) {
    // Reads the templates from the source tree, so adding or removing one there means changing the
    // list below as well.
    std::string shipped = std::string(ORVIK_SOURCE_DIR) + "/data/DefaultFiles/Template/";
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(shipped)) names.push_back(e.path().filename().string());
    // A directory is listed in no fixed order. Sorting goes by character code, which puts capitals
    // before small letters, so "TempPages.d" comes before "css.tm".
    std::sort(names.begin(), names.end());
    // Four templates with their generated catalogue, and the code templates of four languages.
    EXPECT_EQ(names, (std::vector<std::string>{"HTML5 Page.html", "JavaScript.js", "Python Script.py",
                                               "Style Sheet.css", "Temp.ct", "TempPages.d", "css.tm", "html.tm",
                                               "jscript.tm", "python.tm"}));
    // Names the template for the next new document; the frame opened after it is filled from that
    // file, although "Untitle1.html" itself was not written by the test.
    Window->FNextNewFileTemplate = shipped + "HTML5 Page.html";
    TTestFrame* t = Open("Untitle1.html");
    EXPECT_NE(t->Text.find("<!DOCTYPE html>"), std::string::npos);
}

TEST_F(DocumentOpeningTest, SaveAs) {
    // No template is set here, so the caption is "Untitle1" without an extension, and the dialog
    // offers that name.
    TTestFrame* u = static_cast<TTestFrame*>(Window->NewDocument());
    u->Type("text");
    std::string scratch = u->GetFileName();
    // The dialog starts in the folder of the open dialog's last file.
    Window->OpenDialog->FileName = Write("last/x.js");
    std::string target = Dir() + "/saved.js";
    // The next Save As dialog is answered with this name; its request is kept in SaveDialogs.
    SaveAsNames = {target};
    EXPECT_TRUE(Window->SaveChildAs(u));
    ASSERT_EQ(SaveDialogs.size(), 1u);
    EXPECT_EQ(SaveDialogs[0].InitialDir, Dir() + "/last");
    EXPECT_EQ(SaveDialogs[0].FileName, "Untitle1");
    EXPECT_EQ(TIsolatedUser::ReadFile(target), "text");
    EXPECT_EQ(u->GetFileName(), target);
    EXPECT_FALSE(u->Untitled());
    // Once the text has a real file, the scratch file and its NewFiles entry must both go, or they
    // would be left behind with no document.
    EXPECT_FALSE(CheckFileExists(scratch));
    EXPECT_EQ(IniReadString(TempIniFileName(), "NewFiles", "Untitle1", "-"), "-");
    EXPECT_EQ(Window->pc1->tabText(0).toStdString(), TCustomMainForm::TabCaptionText("saved.js", false));
    EXPECT_EQ(Window->windowTitle().toStdString(), "saved.js [" + target + "] - " + AppTitle);
    // The name given up goes to the front of the recent list, whereas the new name is recorded in
    // the usual way, which in a list this short means the end.
    EXPECT_EQ(Window->FRecent.Files.front(), scratch) << "the untitled name at the top";
    EXPECT_EQ(Window->FRecent.Files.back(), target);

    // A saved document: No keeps the old file, listed at the top; Yes deletes it.
    std::string second = Dir() + "/second.js";
    SaveAsNames = {second};
    Answers = {mrNo};
    EXPECT_TRUE(Window->SaveChildAs(u));
    // The first Save As asked nothing about its scratch file; the question comes only when the old
    // name is a real file.
    EXPECT_EQ(Messages.back(), "Delete old file \"" + target + "\"?");
    EXPECT_TRUE(CheckFileExists(target));
    EXPECT_EQ(Window->FRecent.Files.front(), target);
    std::string third = Dir() + "/third.js";
    SaveAsNames = {third};
    Answers = {mrYes};
    EXPECT_TRUE(Window->SaveChildAs(u));
    // The file deleted is the one the document had just before this save, second.js, not the
    // target.js kept in the step before.
    EXPECT_FALSE(CheckFileExists(second));

    // A failing save: false, the name unchanged.
    u->FailSave = true;
    // The frame takes the new name before it writes, so a save that returns false has to put the
    // old name back; otherwise the document would point at a file that was not written.
    SaveAsNames = {Dir() + "/fourth.js"};
    EXPECT_FALSE(Window->SaveChildAs(u));
    EXPECT_EQ(u->GetFileName(), third);
    // An error after the rename: the old name comes back and the error passes on.
    u->FailSave = false;
    u->ThrowOnSave = true;
    SaveAsNames = {Dir() + "/fifth.js"};
    // The restore must also happen on the way out of an exception, and the caller must still
    // receive that exception.
    EXPECT_THROW(Window->SaveChildAs(u), std::runtime_error);
    EXPECT_EQ(u->GetFileName(), third);
}

TEST_F(DocumentOpeningTest, AutomaticBackups) {
    std::string a = Write("a.js", "saved");
    // A time set by hand, so that a restored time can later be told from the time of a freshly
    // written file.
    SetFileDateTime(a, 40000.5);
    TTestFrame* f = Open(a);
    f->Type(" 1");
    // An auto-save writes the new text into the document's own file and first puts the old content
    // aside. Here the file goes from "saved" to "saved 1" and the backup holds "saved"; the
    // TempBackup section maps the document's path to the backup's.
    EXPECT_TRUE(Window->BackupAllChildren(true));
    std::string backup = IniReadString(TempIniFileName(), "TempBackup", a, "");
    ASSERT_FALSE(backup.empty());
    EXPECT_EQ(TIsolatedUser::ReadFile(backup), "saved");
    EXPECT_EQ(TIsolatedUser::ReadFile(a), "saved 1");
    EXPECT_FALSE(f->ChangedSinceBackup());
    // The second auto-save writes the document only.
    f->Type(" 2");
    EXPECT_TRUE(BackupChildToTemp(f, true, false));
    // The backup must keep the last content the user saved. Had the second round replaced it with
    // "saved 1", closing without saving could no longer return to "saved".
    EXPECT_EQ(TIsolatedUser::ReadFile(backup), "saved");
    EXPECT_EQ(TIsolatedUser::ReadFile(a), "saved 1 2");
    // Closing without saving puts the saved content back with its time.
    Answers = {mrNo};
    EXPECT_TRUE(Window->CloseChildFrame(f, false));
    EXPECT_EQ(TIsolatedUser::ReadFile(a), "saved");
    // The file was rewritten twice by auto-saves, so the time can only match if it was set back
    // along with the content; the tolerance allows for rounding.
    EXPECT_NEAR(GetFileDateTime(a), 40000.5, 1e-6);
    EXPECT_FALSE(CheckFileExists(backup));
    EXPECT_EQ(IniReadString(TempIniFileName(), "TempBackup", a, "-"), "-");

    // Save drops the backup.
    f = Open(a);
    f->Type("!");
    BackupChildToTemp(f, true, false);
    backup = IniReadString(TempIniFileName(), "TempBackup", a, "");
    // A real save makes the current text the saved one, so the old content has nothing left to
    // undo and both file and entry are dropped.
    ASSERT_TRUE(f->SaveToFile(a, true));
    EXPECT_FALSE(CheckFileExists(backup));
    EXPECT_EQ(IniReadString(TempIniFileName(), "TempBackup", a, "-"), "-");

    // A read-only place: false, the flag cleared, nothing written.
    TTestFrame* ro = Open(Write("b.js", "b"));
    // No file can be created under /proc, even with full rights. The name is changed without
    // notice, so nothing else reacts to the odd path.
    ro->SetFileNameNoNotify("/proc/nofile.js");
    ro->Type("x");
    EXPECT_FALSE(BackupChildToTemp(ro, true, false));
    EXPECT_FALSE(ro->ChangedSinceBackup());
    EXPECT_EQ(IniReadString(TempIniFileName(), "TempBackup", "/proc/nofile.js", "-"), "-");
}

TEST_F(DocumentOpeningTest, LeftoverBackupsAndNamesThatCannotBeKeys) {
    std::string a = Write("a.js", "auto-saved");
    std::string backup = Write("a-backup.js", "saved");
    // Builds by hand what is left when the program ends between an auto-save and a save: the file
    // holds the newer text, and the entry points to the older one.
    IniWriteString(TempIniFileName(), "TempBackup", a, backup);
    // Opening a file with a leftover backup loads the restored content.
    TTestFrame* f = Open(a);
    // The restore has to come before the load, or the frame would show "auto-saved".
    EXPECT_EQ(f->Text, "saved");
    EXPECT_FALSE(CheckFileExists(backup));

    // A copy back that fails keeps backup and entry.
    std::string b = Dir() + "/nofolder/b.js";
    // The folder of b does not exist, so the copy back cannot succeed. Dropping the entry then
    // would lose track of the last saved content.
    std::string bb = Write("b-backup.js", "B");
    IniWriteString(TempIniFileName(), "TempBackup", b, bb);
    RestoreAllBackups();
    EXPECT_TRUE(CheckFileExists(bb));
    EXPECT_EQ(IniReadString(TempIniFileName(), "TempBackup", b, ""), bb);
    // A window restores what is left and erases the section.
    std::string c = Write("c.js", "auto");
    std::string cb = Write("c-backup.js", "kept");
    IniWriteString(TempIniFileName(), "TempBackup", c, cb);
    // Without its backup file the entry for b can no longer be restored; the new window still has
    // to erase it with the rest of the section.
    std::filesystem::remove(bb);
    // Emptied first on purpose: in a single reset the new window would be created while the old
    // one still existed.
    Window.reset();
    Window.reset(CreateMainWindow());
    EXPECT_EQ(TIsolatedUser::ReadFile(c), "kept");
    EXPECT_FALSE(GetCachedIniFile(TempIniFileName())->SectionExists("TempBackup"));

    // Two names that differ in case only: no backup for the second.
    TTestFrame* lower = Open(Write("d.js", "d"));
    TTestFrame* upper = Open(Write("D.js", "D"));
    lower->Type("1");
    upper->Type("2");
    EXPECT_TRUE(BackupChildToTemp(lower, true, false));
    // Names in the ini file do not differ by case, so D.js would share the entry of d.js and take
    // over its backup. It is refused instead, and since no backup could be recorded its file stays
    // at "D".
    EXPECT_FALSE(BackupChildToTemp(upper, true, false));
    EXPECT_EQ(TIsolatedUser::ReadFile(Dir() + "/D.js"), "D");
    // An equals sign ends the key in an ini line, so this path cannot be one; again the auto-save
    // is refused and the file left as it was.
    TTestFrame* eq = Open(Write("x=y.js", "e"));
    eq->Type("3");
    EXPECT_FALSE(BackupChildToTemp(eq, true, false));
    EXPECT_EQ(TIsolatedUser::ReadFile(Dir() + "/x=y.js"), "e");
}

TEST_F(DocumentOpeningTest, FilesChangedOnDisk) {
    RecordEvents();
    std::string a = Write("a.js", "A");
    std::string b = Write("b.js", "B");
    TTestFrame* fa = Open(a);
    TTestFrame* fb = Open(b);
    SetFileDateTime(a, 40000);
    SetFileDateTime(b, 40000);
    TIsolatedUser::WriteFile(a, "A2");
    TIsolatedUser::WriteFile(b, "B2");
    // Puts b on the window's own ignore list, which works per file, unlike the global counter used
    // next.
    Window->BeginIgnoreFileChange(b);
    // While the global counter is up: nothing.
    BeginIgnoreDiskChanges();
    // A check made while the counter is up must not mark the change as seen: the same change to a
    // is still reported by the check after it.
    Window->CheckFilesChangedOnDisk();
    EndIgnoreDiskChanges();
    EXPECT_TRUE(CheckLists.empty());
    Events.clear();
    // Plays the list dialog: Yes reloads the checked files, so a shows "A2" and raises event 25,
    // recorded as "25:a.js".
    CheckListAnswer = [](TCheckListRequest&) { return int(mrYes); };
    Window->CheckFilesChangedOnDisk();
    ASSERT_EQ(CheckLists.size(), 1u);
    EXPECT_EQ(CheckLists[0].Prompt, "Some files have changed on disk. Reload?");
    ASSERT_EQ(CheckLists[0].Items.size(), 1u) << "b is on the ignore list";
    EXPECT_EQ(CheckLists[0].Items[0].Text, a);
    EXPECT_EQ(fa->Text, "A2");
    EXPECT_EQ(Events, (std::vector<std::string>{"25:a.js"}));
    // Reported once.
    Window->CheckFilesChangedOnDisk();
    EXPECT_EQ(CheckLists.size(), 1u);
    // "Ignore UnChecked" lists the unchecked names.
    Window->EndIgnoreFileChange(b, false);
    // With b off the ignore list, its earlier change is still unreported, so the next check lists
    // both files.
    TIsolatedUser::WriteFile(a, "A3");
    SetFileDateTime(a, 40001);
    // Unchecks b and presses the extra button with b's name, which puts it on the ignore list.
    // Answering No reloads nothing; only the button's effect is tested.
    CheckListAnswer = [](TCheckListRequest& r) {
        EXPECT_EQ(r.ExtraButton->Caption, "Ignore UnChecked");
        for (auto& i : r.Items) i.Checked = i.Text.find("a.js") != std::string::npos;
        r.ExtraButton->OnClick({r.Items[1].Text});
        return int(mrNo);
    };
    Window->CheckFilesChangedOnDisk();
    EXPECT_EQ(CheckLists.back().Items.size(), 2u);
    // Changes b once more with a time of its own, so that only the ignore list can keep it out of
    // the next check.
    TIsolatedUser::WriteFile(b, "B3");
    SetFileDateTime(b, 40002);
    Window->CheckFilesChangedOnDisk();
    EXPECT_EQ(CheckLists.size(), 2u) << "b is ignored now";
    // The frame's own save is not reported.
    fa->Type("+");
    // Saving moves the file's time too, so the frame has to take note of the new time or its own
    // save would look like a change from outside.
    ASSERT_TRUE(fa->SaveToFile(a, true));
    Window->CheckFilesChangedOnDisk();
    EXPECT_EQ(CheckLists.size(), 2u);
    (void)fb;
}

// Calls SaveAllChildren from a worker thread with true, the value that leaves untitled documents
// out instead of asking for their names.
class TSaver : public TThread {
public:
    bool Result = false;

protected:
    void Execute() override { Result = MainForm()->SaveAllChildren(true); }
};

TEST_F(DocumentOpeningTest, SaveAllAndTemplates) {
    TTestFrame* a = Open(Write("a.js", "A"));
    a->Type("1");
    TTestFrame* u = static_cast<TTestFrame*>(Window->NewDocument());
    u->Type("u");
    TSaver saver;
    // The loop after this keeps pumping until the saver has finished, because saving frames may
    // need this thread; waiting without the pump could block both.
    saver.Start();
    while (!saver.Finished()) CheckSynchronize(10);
    EXPECT_TRUE(saver.Result);
    EXPECT_EQ(TIsolatedUser::ReadFile(a->GetFileName()), "A1");
    EXPECT_TRUE(SaveDialogs.empty()) << "untitled ones skipped";
    // A failing save makes it false; a cancelled Save As stops the prompts for the others.
    a->Type("2");
    a->FailSave = true;
    TTestFrame* u2 = static_cast<TTestFrame*>(Window->NewDocument());
    u2->Type("v");
    // Two untitled documents now need a name, and no name is queued for the dialog. The first Save
    // As is thus cancelled, and the count of one below shows that the second was not asked for.
    EXPECT_FALSE(Window->SaveAllChildren(false));
    EXPECT_EQ(SaveDialogs.size(), 1u);

    // Templates: names and the properties dialog.
    std::string folder = User.Tmp.Path() + "/templates";
    ForceDirs(folder);
    TTestFrame* m = Open(Write("a.min.js", "min"));
    std::vector<std::string> asked;
    // Plays the properties dialog: records the proposed template file and accepts it. The
    // replacement further down returns false, which cancels.
    TemplateDialogHooks().Properties = [&](const std::string& file, const std::string&) {
        asked.push_back(file);
        return true;
    };
    EXPECT_TRUE(Window->SaveChildAsTemplate(folder, ""));
    EXPECT_TRUE(Window->SaveChildAsTemplate(folder, ""));
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], folder + "/a.min.js");
    // The first save took "a.min.js", so a number is put before the first dot, giving "a1.min.js"
    // and not "a.min1.js".
    EXPECT_EQ(asked[1], folder + "/a1.min.js");
    EXPECT_EQ(TIsolatedUser::ReadFile(asked[1]), "min");
    Open(Write("README", "r"));
    EXPECT_TRUE(Window->SaveChildAsTemplate(folder, ""));
    // A name without an extension gets ".qxt", the ending that MakeUntitledName strips again when
    // a document is made from the template.
    EXPECT_EQ(asked.back(), folder + "/README.qxt");
    TemplateDialogHooks().Properties = [](const std::string&, const std::string&) { return false; };
    // The template is made from the active document, and opening README had made that one active.
    Window->SetActiveChild(m);
    EXPECT_FALSE(Window->SaveChildAsTemplate(folder, "other"));
    // A cancelled dialog must leave no template behind. The name looked for is the given "other"
    // plus the document's full ".min.js".
    EXPECT_FALSE(CheckFileExists(folder + "/other.min.js"));
}

struct TActionCase {
    const char* Name;
    const char* Category;
    const char* Caption;
    // The key code plus a value for each modifier: 8192 for Shift, 16384 for Ctrl, 32768 for Alt.
    // For instance 8192 + 16384 + 'Z' is Ctrl+Shift+Z, and 0 means no shortcut.
    int ShortCut;
    // The same shortcut as Qt spells it, so the number and the key sequence set on the action are
    // checked against each other.
    const char* Keys;
    // May hold a short and a long text, divided by a bar.
    const char* Hint;
};

TEST_F(DocumentOpeningTest, ActionsTable) {
    const TActionCase cases[] = {
        {"actEditCut", "Edit", "Cu&t", 16384 + 'X', "Ctrl+X", "Cut|Cuts the selection and puts it on the Clipboard"},
        {"actEditRedo", "Edit", "&Redo", 8192 + 16384 + 'Z', "Ctrl+Shift+Z", "Redo"},
        {"actFileClose", "File", "&Close", 16384 + 115, "Ctrl+F4", "Close|Close current file"},
        {"actFileSaveAs", "File", "Save &As...", 32768 + 'S', "Alt+S", "Save As|Save current file with different name"},
        {"actFileCloseAll", "File", "Close All", 16384 + 32768 + 115, "Ctrl+Alt+F4", "Close All Files"},
        {"actHelpCS", "Help", "Context-sensitive Help", 112, "F1", "Context-sensitive Help"},
        {"actFileNext", "Goto", "Next File", 16384 + 9, "Ctrl+Tab", "Next File"},
        {"actFileMoveRight", "Goto", "Move File Right", 16384 + 32768 + 39, "Ctrl+Alt+Right", "Move File Right"},
        {"actFileTab5", "Goto", "File Tab 5", 32768 + '5', "Alt+5", "File Tab 5"},
        {"actFileSaveAll", "File", "Sa&ve All", 8192 + 16384 + 'S', "Ctrl+Shift+S", "Save All"},
        {"actFile", "File", "&File", 0, "", ""},
    };
    for (const TActionCase& c : cases) {
        // Adds the action's name to a failure, as the loop's lines are the same for each case.
        SCOPED_TRACE(c.Name);
        TAction* a = Window->Action(c.Name);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->Category, c.Category);
        EXPECT_EQ(a->Caption(), c.Caption);
        EXPECT_EQ(a->ShortCutNumber(), c.ShortCut);
        EXPECT_EQ(a->shortcut().toString().toStdString(), c.Keys);
        EXPECT_EQ(a->Hint(), c.Hint);
    }
    // Save: an unchanged saved document no, an untitled one yes.
    TTestFrame* a = Open(Write("a.js"));
    // Enabled states are worked out in UpdateActions, so it has to be called after each change
    // before they are read.
    Window->UpdateActions();
    EXPECT_FALSE(Window->Action("actFileSave")->isEnabled());
    EXPECT_FALSE(Window->Action("actFileSaveAll")->isEnabled());
    // Nothing was typed, yet Save is enabled: an untitled document has no real file, so it can be
    // saved even when unchanged.
    Window->NewDocument();
    Window->UpdateActions();
    EXPECT_TRUE(Window->Action("actFileSave")->isEnabled());
    // Save All: a modified project.
    auto project = std::make_shared<TCustomProject>(Dir() + "/p.orvpr");
    SetActiveProject(project);
    // Setting the flag is enough here; the project's file does not have to exist for the action to
    // be enabled.
    project->SetModified(true);
    Window->UpdateActions();
    EXPECT_TRUE(Window->Action("actFileSaveAll")->isEnabled());
    (void)a;
}

TEST_F(DocumentOpeningTest, TabActions) {
    TTestFrame* a = Open(Write("a.js"));
    TTestFrame* b = Open(Write("b.js"));
    TTestFrame* c = Open(Write("c.js"));
    // Only three tabs are open, so tab 5 means the last one, c.
    Window->Action("actFileTab5")->Execute();
    EXPECT_EQ(Active(), c);
    Window->Action("actFileTab1")->Execute();
    EXPECT_EQ(Active(), a);
    Window->SetActiveChild(c);
    Window->Action("actFileNext")->Execute();
    // Next wraps from the last tab to the first, and Previous goes back from the first to the
    // last.
    EXPECT_EQ(Active(), a);
    Window->Action("actFilePrev")->Execute();
    EXPECT_EQ(Active(), c);
    Window->Action("actFileMoveRight")->Execute();
    // Moving wraps too: c is last, so a move right puts it in front of a and b, and a move left
    // from there returns it to the end.
    EXPECT_EQ(Tabs(), (std::vector<std::string>{"c.js", "a.js", "b.js"}));
    Window->Action("actFileMoveLeft")->Execute();
    EXPECT_EQ(Tabs(), (std::vector<std::string>{"a.js", "b.js", "c.js"}));
    EXPECT_EQ(c->GetTabIndex(), 2);
    (void)b;
}

TEST_F(DocumentOpeningTest, MenusToolBarsAndPopups) {
    for (const char* name : {"mnuFile", "mnuEdit", "mnuView", "mnuGoto", "mnuProject", "mnuTools", "mnuHelp"})
        EXPECT_TRUE(Window->MenuItem(name)) << name;
    QMenu* file = Window->MenuItem("mnuFile")->SubMenu();
    std::vector<std::string> items;
    // Separators become "-", so one comparison covers the order of the items and their grouping.
    for (QAction* a : file->actions()) items.push_back(a->isSeparator() ? "-" : a->text().toStdString());
    EXPECT_EQ(items, (std::vector<std::string>{"&New", "New From Template...", "&Open...", "Open Recent...",
                                               "&Reload file", "-", "&Save", "Save &As...", "Save As Template...",
                                               "Sa&ve All", "-", "&Close", "Close All", "-", "E&xit"}));
    QToolBar* fileBar = Window->ToolBar("ToolBarFile");
    QToolBar* editBar = Window->ToolBar("ToolBarEdit");
    ASSERT_TRUE(fileBar && editBar);
    EXPECT_EQ(fileBar->windowTitle().toStdString(), "File");
    EXPECT_EQ(fileBar->actions().size(), 4);
    // The Open button carries the recent files popup as its drop-down menu.
    auto* open = qobject_cast<QToolButton*>(fileBar->widgetForAction(Window->Action("actFileOpen")));
    ASSERT_TRUE(open);
    EXPECT_EQ(open->menu(), Window->RecentPopup());

    // Recent popup: 6 projects and 21 files show 5 and 20 plus "More".
    for (int i = 0; i < 6; ++i) Window->FRecent.Projects.push_back("/p/" + std::to_string(i) + ".orvpr");
    for (int i = 0; i < 21; ++i) Window->FRecent.Files.push_back("/f/" + std::to_string(i) + ".js");
    Window->RebuildRecentPopup();
    QList<QAction*> recent = Window->RecentPopup()->actions();
    // Indices 0 to 4 are projects, 5 is their "More" with the sixth project in it, 6 is the
    // separator, 7 to 26 are files and 27 is the "More" for the last file: 28 entries together.
    ASSERT_EQ(recent.size(), 5 + 1 + 1 + 20 + 1);
    EXPECT_EQ(recent[5]->text().toStdString(), "More");
    EXPECT_EQ(recent[5]->menu()->actions().size(), 1);
    EXPECT_EQ(recent[0]->toolTip().toStdString(), "Keep SHIFT pressed to open in new window");
    EXPECT_TRUE(recent[6]->isSeparator());
    EXPECT_EQ(recent.back()->text().toStdString(), "More");

    // The toolbars popup toggles a toolbar and its checks.
    Window->show();
    // A toolbar counts as visible only while its window is shown, so without the show its hidden
    // state would prove nothing.
    QApplication::processEvents();
    QList<QAction*> bars = Window->ToolBarsPopup()->actions();
    ASSERT_EQ(bars.size(), 2);
    // Called directly because the popup is not really opened; this is what brings the checks in
    // line with the toolbars.
    Window->popupToolBarsPopup();
    EXPECT_TRUE(bars[0]->isChecked());
    bars[0]->trigger();
    EXPECT_FALSE(fileBar->isVisible());
    EXPECT_FALSE(bars[0]->isChecked());
    // The View menu has its own list of toolbars, which must follow a change made through the
    // popup.
    QMenu* viewBars = Window->MenuItem("mnuViewToolBars")->SubMenu();
    EXPECT_FALSE(viewBars->actions()[0]->isChecked());

    // "Ignore Disc Changes": checked for a listed name, toggles it.
    TTestFrame* a = Open(Write("a.js"));
    // Sets the item's check from the ignore list for the active document. It is called again after
    // the toggle because the check is refreshed when the menu opens.
    Window->TabPopupMenuPopup();
    EXPECT_FALSE(Window->IgnoreDiscItem()->isChecked());
    Window->IgnoreDiscItem()->trigger();
    Window->TabPopupMenuPopup();
    EXPECT_TRUE(Window->IgnoreDiscItem()->isChecked());
    EXPECT_TRUE(Window->IgnoreList().Contains(a->GetFileName()));
    Window->IgnoreDiscItem()->trigger();
    EXPECT_FALSE(Window->IgnoreList().Contains(a->GetFileName()));
}

TEST_F(DocumentOpeningTest, DropsAndFolders) {
    std::string a = Write("a.js"), b = Write("b.js"), c = Write("c.js");
    std::string folder = Dir() + "/sub";
    // The folder must really exist, since a dropped path is told apart as a folder on disk.
    ForceDirs(folder);
    // A folder not first: nothing opens.
    Window->DropFiles({a, folder});
    // Even a.js, an ordinary file listed first, is not opened: a folder in a later place stops the
    // whole drop.
    EXPECT_EQ(Window->GetChildCount(), 0);
    // Several files: last to second, then the first.
    RecordEvents();
    // The first file is opened last, so it ends up as the active document.
    Window->DropFiles({a, b, c});
    std::vector<std::string> opened;
    // Entries read "id:caption"; the ones starting with "21:" are kept and those three characters
    // cut off, leaving captions in opening order.
    for (auto& e : Events)
        if (e.rfind("21:", 0) == 0) opened.push_back(e.substr(3));
    EXPECT_EQ(opened, (std::vector<std::string>{"c.js", "b.js", "a.js"}));
    EXPECT_EQ(Active()->Caption(), "a.js");
    // A single project file asks; with another file it opens as a document.
    std::string p = Write("p.orvpr", "{}");
    Answers = {mrCancel};
    Window->DropFiles({p});
    EXPECT_EQ(Messages.size(), 1u);
    Window->DropFiles({p, a});
    // The count stays at one, so the project file dropped together with a.js brought up no
    // question.
    EXPECT_EQ(Messages.size(), 1u);
    EXPECT_TRUE(Window->FindChildByFileName(p));

    // "Open Folder..." on a folder with a project file opens that project.
    std::string q = Write("proj/q.orvpr", "{}");
    // Plays the folder dialog: fills in the path and returns true to accept it. The project file
    // is then found inside that folder.
    DialogHooks().SelectDirectory = [this](std::string& f) {
        f = Dir() + "/proj";
        return true;
    };
    EXPECT_TRUE(Window->Action("actFolderOpen")->Execute());
    DialogHooks().SelectDirectory = nullptr;
    ASSERT_TRUE(GetActiveProject());
    EXPECT_EQ(GetActiveProject()->GetFileName(), q);
    // A new project named after an existing folder: false.
    EXPECT_FALSE(Window->CreateNewProject("", false, folder));

    // OpenOrReloadFile: OnlyIfOpen on a closed file false; on an open one a reload, unless refused.
    EXPECT_FALSE(Window->OpenOrReloadFile(Write("d.js"), true, true));
    // Emptied so that the first entry afterwards belongs to the reload of b.
    Events.clear();
    EXPECT_TRUE(Window->OpenOrReloadFile(b, true, true));
    EXPECT_EQ(Events.front(), "25:b.js");
    TTestFrame* fb = static_cast<TTestFrame*>(Window->FindChildByFileName(b));
    // The baseline for the refused reload: the call still returns true because the file is open,
    // but the number of loads must not grow.
    int loads = fb->Count("Load");
    TTestFrame::QueryReloadAnswer() = false;
    EXPECT_TRUE(Window->OpenOrReloadFile(b, true, true));
    EXPECT_EQ(fb->Count("Load"), loads);
}

}  // namespace
}  // namespace orvik::test
