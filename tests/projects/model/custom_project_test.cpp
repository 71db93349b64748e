// The project model over real files: the file format, opening and its events, files that are not
// read or written safely, saving, and the tree locks.
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "foundation/core/active_project.h"
#include "foundation/files/encodings.h"
#include "foundation/settings/json_settings.h"
#include "foundation/threads/thread.h"
#include "projects/files/project_files.h"
#include "codemodel/projects/project_events.h"
#include "foundation/core/app_events.h"
#include "tests/projects/support/project_fixture.h"

namespace orvik {
namespace {

using ProjectModelTest = ProjectFixture;

// Each row is a full round trip: the text is written, opened, saved by force and compared with the
// expected text. Rows that differ from their input show which keys are left out at their default
// value and which items are dropped or kept as placeholders.
TEST_F(ProjectModelTest, FileFormatKeysAndItems) {
    struct Case {
        const char* name;
        const char* file;        // the project file before
        const char* disk;        // a file made in the working folder first ("" none)
        const char* expected;    // after Save(true), with "fileVersion" 1 appended to the top keys
    } const cases[] = {
        {"plain", "{}", "", R"({"name":"p","fileVersion":1})"},
        {"no persisting plug-in, default type, directory items shown",
         R"({"type":"Default","showDirItems":true,"plugins":["gone"]})", "", R"({"name":"p","fileVersion":1})"},
        {"directory items hidden", R"({"showDirItems":false})", "", R"({"name":"p","showDirItems":false,"fileVersion":1})"},
        {"an automatic first child leaves an empty element", R"({"items":[{"class":"vfolder","name":"V"}]})", "a.js",
         R"({"name":"p","fileVersion":1,"items":[{},{"class":"vfolder","name":"V"}]})"},
        {"a folder read with a reference is written so, a missing name stays missing",
         R"({"showDirItems":false,"items":[{"class":"dir","path":"%ProjectDir%/lib"}]})", "lib/x.js",
         R"({"name":"p","showDirItems":false,"fileVersion":1,"items":[{"class":"dir","path":"%ProjectDir%/lib"}]})"},
        {"an unknown class is skipped with its subtree",
         R"({"showDirItems":false,"items":[{"class":"nope","items":[{"class":"vfolder","name":"in"}]},{"class":"vfolder","name":"W"}]})",
         "", R"({"name":"p","showDirItems":false,"fileVersion":1,"items":[{"class":"vfolder","name":"W"}]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Files of an earlier row would otherwise turn up as automatic items in the next one and
        // change its saved items.
        std::filesystem::remove_all(Dir);
        ForceDirs(Dir);
        // The file has to exist before the project is opened, because the automatic items are made
        // from what the folder holds then.
        if (*c.disk) Write(c.disk);
        const std::string file = Write("p.prj", c.file);
        ASSERT_TRUE(OpenProjectFile(file));
        // A project just opened is unmodified, and Save(false) would write nothing; true forces
        // the write.
        ASSERT_TRUE(Active()->Save(true));
        EXPECT_EQ(Canon(Read(file)), Canon(c.expected));
        FreeActiveProject();
    }
    // Neither the plug-in that is gone nor the unknown class is reported as an error.
    EXPECT_TRUE(Errors.empty());
}

TEST_F(ProjectModelTest, RenamedFolderSavesItsNameAndDocumentsAndMainFileAreRelative) {
    const std::string file = Write("p.prj", R"({"showDirItems":false,"items":[{"class":"dir","path":"%ProjectDir%/lib"}]})");
    Write("lib/x.js");
    const std::string a = Write("src/a.js"), b = Write("b.js");
    const std::string outside = User.Tmp.Path() + "/elsewhere/c.js";
    TIsolatedUser::WriteFile(outside, "c");
    // The variable covers the folder of the outside document, which lets its path be saved as
    // "%AppDir%/c.js" and not as an absolute one.
    User.Env.Set("AppDir", User.Tmp.Path() + "/elsewhere");
    ASSERT_TRUE(OpenProjectFile(file));
    auto p = Active();
    ASSERT_EQ(p->ChildCount(), 1);
    EXPECT_FALSE(p->Modified) << "a project just opened is not modified";
    p->GetChild(0)->SetName("Library");
    EXPECT_TRUE(p->Modified);
    IPtr<ICustomChildForm> doc;
    // The outside document is opened last and so is the active one, which gives the zero-based
    // activeFileIdx 2 below.
    for (const std::string& f : {a, b, outside}) Form.OpenDocument(f, true, doc, false);
    Form.MainFile = a;
    // No force is needed, since the rename has marked the project as modified.
    ASSERT_TRUE(p->Save(false));
    EXPECT_FALSE(p->Modified);
    // Paths below the working folder are saved relative without a variable, while the folder item
    // keeps the reference it was read with. Its "name" key appears only because of the rename.
    EXPECT_EQ(Canon(Read(file)), Canon(R"({"name":"p","mainFile":"src/a.js","showDirItems":false,
        "openedFiles":["src/a.js","b.js","%AppDir%/c.js"],"activeFileIdx":2,"fileVersion":1,
        "items":[{"class":"dir","path":"%ProjectDir%/lib","name":"Library"}]})"));
}

TEST_F(ProjectModelTest, OpeningFiresItsEventsInOrderAndSetsTheEnvironment) {
    ForceDirs(Dir + "/source");
    ForceDirs(Dir + "/app");
    const std::string file = Write("p.prj", R"({"name":"Named"})");
    std::vector<int> events;
    std::string settingsName;
    RegisterAppEvents(AppEventIdProc(this, "order",
                                     [&](void* data, bool&, int&, int id) {
                                         events.push_back(id);
                                         if (id == AppEventProjectSettingsLoaded)
                                             settingsName = static_cast<TJSONConfig*>(data)->ReadString("/name", "");
                                         // The data arrives as void*, so it is first cast back to
                                         // TProjectBase, the type it is passed as; only from there
                                         // can dynamic_cast check for the derived class.
                                         if (id == AppEventProjectOpening || id == AppEventProjectOpened)
                                             EXPECT_TRUE(dynamic_cast<TCustomProject*>(static_cast<TProjectBase*>(data)));
                                     }),
                      {17, 18, 19, 20});
    ASSERT_TRUE(OpenProjectFile(file));
    // 17 is missing because no project was open before; it shows up in the second opening below,
    // where an open one gives way.
    EXPECT_EQ(events, (std::vector<int>{18, 19, 20}));
    EXPECT_EQ(settingsName, "Named");
    std::string env;
    EXPECT_TRUE(GetEnvVar("ProjectDir", env));
    EXPECT_EQ(env, Dir);
    EXPECT_TRUE(GetEnvVar("ProjectName", env));
    EXPECT_EQ(env, "p") << "named before its settings are read";
    // This form ends with a slash, while the ProjectDir variable above does not.
    EXPECT_EQ(ActiveProjectDir(), Dir + "/");
    // The folders source and app both exist, but the search stops at the first match, so app is
    // not listed.
    EXPECT_EQ(Active()->GetFolders(), std::vector<std::string>{Dir + "/source/"}) << "the first existing of src, source, app";
    ForceDirs(Dir + "/src");
    // Action 1 stands for added files, which makes the project look for its source folders again.
    FilesChangedData added;
    added.Action = 1;
    FireAppEvent(AppEventProjectFilesChanged, &added);
    // "src" comes first now; "source", tried no more, stays.
    EXPECT_EQ(Active()->GetFolders(), (std::vector<std::string>{Dir + "/source/", Dir + "/src/"}));

    // The same file again: saved, closed and opened again.
    events.clear();
    // The rename exists only in memory. Reading it back after the reopening shows that the open
    // project was saved before its file was read again.
    Active()->SetName("Renamed");
    ASSERT_TRUE(OpenProjectFile(file));
    EXPECT_EQ(events, (std::vector<int>{17, 18, 19, 20}));
    EXPECT_EQ(Active()->Name, "Renamed");
    // The handler refers to local variables of this test, so it must not outlive the function.
    UnregisterAppEventObject(this);
}

TEST_F(ProjectModelTest, RefusalsKeepTheOldProject) {
    const std::string first = Write("a/a.prj", "{}"), second = Write("b/b.prj", "{}");
    ASSERT_TRUE(OpenProjectFile(first));
    // The shared pointer keeps the first project alive, so its state can be checked even if it
    // were replaced.
    auto old = Active();
    Form.AllowDocsQuery = false;
    EXPECT_FALSE(OpenProjectFile(second));
    EXPECT_EQ(Active(), old);
    // The refusal comes before the old project is closed, which leaves it fully usable.
    EXPECT_FALSE(old->Closed);
    Form.AllowDocsQuery = true;
    Form.AllowOpen = false;
    EXPECT_FALSE(OpenProjectFile(second));
    EXPECT_EQ(Active(), old);
    // A refused opening must also take back the opening mark, or the project would look as if it
    // were still being opened.
    EXPECT_FALSE(old->State & psOpening);
}

TEST_F(ProjectModelTest, WorkingDirHonouredOnlyInTheFolderProjectsFolder) {
    const std::string other = User.Tmp.Path() + "/other";
    ForceDirs(other);
    const std::string text = "{\"workingDir\":\"" + other + "\"}";
    const std::string plain = Write("p.prj", text);
    ASSERT_TRUE(OpenProjectFile(plain));
    // The workingDir key is ignored here, and the folder of the project file is used.
    EXPECT_EQ(Active()->WorkingDir, Dir);
    EXPECT_FALSE(Active()->HasWorkingDir);
    const std::string folderProject = GetFolderProjectsFolder() + "f.prj";
    TIsolatedUser::WriteFile(folderProject, text);
    ASSERT_TRUE(OpenProjectFile(folderProject));
    EXPECT_EQ(Active()->WorkingDir, other);
    EXPECT_EQ(Active()->GetFileName(), other) << "a folder project is known by its folder";
    // The same text one level deeper: the file must lie directly in the folder, so "sub" gets its
    // own folder as the working folder.
    const std::string nested = GetFolderProjectsFolder() + "sub/n.prj";
    TIsolatedUser::WriteFile(nested, text);
    ASSERT_TRUE(OpenProjectFile(nested));
    EXPECT_EQ(Active()->WorkingDir, GetFolderProjectsFolder() + "sub");
}

TEST_F(ProjectModelTest, AMissingFileOpensEmptyAndIsWrittenOnSave) {
    const std::string file = Dir + "/new.prj";
    ASSERT_TRUE(OpenProjectFile(file));
    // With no file to read, the name comes from the file name without its extension.
    EXPECT_EQ(Active()->Name, "new");
    EXPECT_FALSE(CheckFileExists(file));
    // The project is empty and unmodified, so the write has to be forced.
    ASSERT_TRUE(Active()->Save(true));
    EXPECT_TRUE(CheckFileExists(file));
}

TEST_F(ProjectModelTest, UnreadableAndNewerFilesAreNeverWritten) {
    struct Case {
        const char* name;
        const char* text;
        const char* message;  // a part of the first error or notice
    } const cases[] = {
        {"invalid JSON", "{\"name\": ", "Project open - "},
        {"a root that is no object", "[1, 2]", "Project open - "},
        {"a newer format", "{\"fileVersion\": 2, \"future\": {\"x\": 1}}", "newer version"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Errors.clear();
        Questions.clear();
        const std::string file = Write(std::string("bad/") + c.name + ".prj", c.text);
        // Opening succeeds even for these files; the project is usable but must not be written
        // back over content it could not read in full.
        ASSERT_TRUE(OpenProjectFile(file));
        ASSERT_FALSE(Errors.empty());
        EXPECT_NE(Errors[0].find(c.message), std::string::npos) << Errors[0];
        auto p = Active();
        // Without the mark Save(false) would return true for having nothing to do, and the refusal
        // would not be tested.
        p->SetModified(true);
        EXPECT_FALSE(p->Save(false));
        EXPECT_FALSE(p->Save(true));
        // The explicit save says why and offers another name.
        EXPECT_FALSE(p->Save(true, true));
        // Three saves were refused but only the explicit one asked, so auto-save and closing
        // cannot bring up a question.
        EXPECT_EQ(Questions.size(), 1u);
        p->SetAutoSave(1);
        FireAppEvent(AppEventTimerTick, nullptr);
        // CheckSynchronize returns true as long as it has run something, so this loop empties the
        // queue and gives a posted auto-save its chance to run.
        while (CheckSynchronize()) {
        }
        FreeActiveProject();
        // Checked after the close, so it covers the forced saves, the auto-save tick and the
        // closing of a modified project.
        EXPECT_EQ(Read(file), c.text);
    }
}

TEST_F(ProjectModelTest, UnknownItemClassGivesAUsableProject) {
    const std::string text = R"({"showDirItems":false,"items":[{"class":"mystery"},{"class":"vfolder","name":"V"}]})";
    const std::string file = Write("p.prj", text);
    ASSERT_TRUE(OpenProjectFile(file));
    // The unknown item comes first in the file, yet the folder after it is still loaded and
    // becomes child 0.
    ASSERT_EQ(Active()->ChildCount(), 1);
    EXPECT_EQ(Active()->GetChild(0)->Name, "V");
    EXPECT_TRUE(Errors.empty());
}

TEST_F(ProjectModelTest, ActiveDocumentIndexFile) {
    const std::string a = Write("a.js"), b = Write("b.js"), c = Write("c.js");
    const std::string file = Write("p.prj", R"({"openedFiles":["a.js","b.js","c.js"],"activeFileIdx":1})");
    const std::string idx = GetAppTempFolder(true) + "__ActFileIdx.txt";
    // The number in this file wins over activeFileIdx 1. It is raised by one on opening: 2 becomes
    // 3, which with three documents wraps to 0, and 0 is written back.
    SaveTextFile(idx, "2");
    ASSERT_TRUE(OpenProjectFile(file));
    ASSERT_EQ(Form.Docs.size(), 3u);
    EXPECT_EQ(Form.Active, 0) << "index 3 wraps to the first";
    EXPECT_EQ(Read(idx), "0");
    Form.Active = 2;
    Active()->Save(true);
    // A save empties the file, so the next opening goes by the index in the project, here the 2
    // set above.
    EXPECT_EQ(Read(idx), "");
    // Without the file's number the project's own index.
    FreeActiveProject();
    // The form's list is emptied so that the second opening starts without documents.
    Form.Docs.clear();
    ASSERT_TRUE(OpenProjectFile(file));
    EXPECT_EQ(Form.Active, 2) << "the saved project names the last active document";
}

TEST_F(ProjectModelTest, SavingRules) {
    const std::string file = Write("p.prj", "{}");
    ASSERT_TRUE(OpenProjectFile(file));
    auto p = Active();
    const std::string before = Read(file);
    EXPECT_TRUE(p->Save(false));
    EXPECT_EQ(Read(file), before) << "unmodified: nothing written";

    // A folder without write access: an error, False, still modified.
    if (::geteuid() != 0) {
        // Only the folder loses its write permission, not the file, and the save must still fail.
        // Root is left out because permissions do not stop it.
        p->SetModified(true);
        ::chmod(Dir.c_str(), 0555);
        Errors.clear();
        EXPECT_FALSE(p->Save(false));
        ::chmod(Dir.c_str(), 0755);
        // The permission is restored before this check, since a failed ASSERT leaves the function
        // at once and the folder would stay read-only.
        ASSERT_EQ(Errors.size(), 1u);
        EXPECT_EQ(Errors[0], "Cannot save file \"" + file + "\"");
        EXPECT_TRUE(p->Modified);
    }

    // Changed outside: auto-save and close leave it alone (reported once), an explicit save asks.
    ASSERT_TRUE(p->Save(true));
    // The pause gives the edit below a file time that differs from that of the save.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::string edited = R"({"name":"edited by hand"})";
    TIsolatedUser::WriteFile(file, edited);
    p->SetModified(true);
    // Forcing overrides the missing modified mark but not a change made outside; only the third
    // save, with its second argument true, may ask.
    EXPECT_FALSE(p->Save(true));
    EXPECT_FALSE(p->Save(true));
    // Two refused saves, one notice: the same outside change is not reported again.
    EXPECT_EQ(Form.Notices.size(), 1u);
    Answer = false;
    EXPECT_FALSE(p->Save(true, true));
    EXPECT_EQ(Questions.size(), 1u);
    // Answering no keeps the outside edit, and the project may ask again at the next explicit
    // save.
    EXPECT_EQ(Read(file), edited);
    Answer = true;
    EXPECT_TRUE(p->Save(true, true));
    EXPECT_NE(Read(file), edited);

    // Save As: the extension added, the current state written, the new name kept.
    p->SetName("Moved");
    // The name is given without an extension; the checks below show that the project then goes by
    // the full name with ".prj".
    ASSERT_TRUE(SaveProjectAs(Dir + "/copy"));
    EXPECT_EQ(p->FileName, Dir + "/copy.prj");
    EXPECT_FALSE(p->Modified);
    // The file is read with a separate object, so the name comes from disk and not from the
    // project in memory.
    TJSONConfig copy;
    copy.SetFilename(Dir + "/copy.prj");
    EXPECT_EQ(copy.ReadString("/name", ""), "Moved");
    // The old file was overwritten by the confirmed save, so it gets the edited text again to
    // reveal a write during closing.
    TIsolatedUser::WriteFile(file, edited);
    FreeActiveProject();
    EXPECT_EQ(Read(file), edited) << "the old file is not the project's any more";
}

TEST_F(ProjectModelTest, ClosingAfterAnOutsideChangeLeavesTheFile) {
    const std::string file = Write("p.prj", "{}");
    ASSERT_TRUE(OpenProjectFile(file));
    // The save makes the project know the file's state, against which the later outside change is
    // noticed.
    ASSERT_TRUE(Active()->Save(true));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::string pulled = R"({"name":"pulled"})";
    TIsolatedUser::WriteFile(file, pulled);
    // Closing would have nothing to save without this mark, and the file would stay as it is for
    // the wrong reason.
    Active()->SetModified(true);
    FreeActiveProject();
    EXPECT_EQ(Read(file), pulled);
    EXPECT_EQ(Form.Notices.size(), 1u);
}

TEST_F(ProjectModelTest, AutoSaveWritesThroughTheMainThread) {
    const std::string file = Write("p.prj", "{}");
    ASSERT_TRUE(OpenProjectFile(file));
    auto p = Active();
    p->SetAutoSave(1000);
    p->SetName("Auto");
    // The ticks come from another thread, as they do from the application timer, while the save
    // itself has to run on the main thread.
    std::thread timer([&] {
        for (int i = 0; i < 3; ++i) FireAppEvent(AppEventTimerTick, nullptr);
    });
    // The save waits for the main thread.
    for (int i = 0; i < 200 && p->Modified; ++i) {
        // Serving the queue here lets the posted save run. The loop ends after 200 rounds of 10
        // ms, about two seconds, so a save that never comes fails the test and does not hang it.
        CheckSynchronize(10);
    }
    timer.join();
    // Calls posted by the last ticks are run here, while the project and the file are still there.
    while (CheckSynchronize()) {
    }
    EXPECT_FALSE(p->Modified);
    TJSONConfig saved;
    saved.SetFilename(file);
    EXPECT_EQ(saved.ReadString("/name", ""), "Auto");
    p->SetAutoSave(0);
}

TEST_F(ProjectModelTest, CreateProjectFileReplacesInOneStepAndAddsTheExtension) {
    const std::string file = Write("n.prj", "old");
    // "n" becomes n.prj, whose old content is replaced. With false as the last argument the file
    // is written but not opened.
    EXPECT_TRUE(CreateProjectFileByClass(Dir + "/n", R"({"type":"x"})", false));
    EXPECT_EQ(Read(file), R"({"type":"x"})");
    const std::string templ = Write("t.json", R"({"name":"from template"})");
    // The second argument may also be the path of a template file, whose content is then used;
    // true opens the new project, which is why its name can be read from the active one.
    EXPECT_TRUE(CreateProjectFileByClass(Dir + "/m.prj", templ, true));
    EXPECT_EQ(Active()->Name, "from template");
    EXPECT_TRUE(CreateProjectFileByClass(Dir + "/e.prj", "", false));
    // Empty content is written as an empty object, so the file can be opened as a project.
    EXPECT_EQ(Read(Dir + "/e.prj"), "{}");
}

TEST_F(ProjectModelTest, TreeLocks) {
    ASSERT_TRUE(OpenProjectFile(Write("p.prj", "{}")));
    auto p = Active();
    // While the tree is locked an update is refused with an exception and does not wait, since a
    // wait on the thread that holds the lock could not end.
    ASSERT_TRUE(p->BeginLockTree());
    try {
        p->BeginUpdateTreeProject();
        // Reached only if nothing was thrown; without it a missing exception would pass unnoticed.
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "TCustomProject.BeginUpdateTreeProject: FLockTreeCount > 0");
    }
    p->EndLockTree();

    // A lock waits for a running update, serving the main thread meanwhile.
    p->BeginUpdateTreeProject();
    bool served = false;
    // The thread ends the update only after its Synchronize call has been served. The main thread
    // is inside BeginLockTree by then, so the lock has to run the queue while it waits, or each
    // would wait for the other until the timeout.
    std::thread update([&] {
        TThread::Synchronize(nullptr, [&] { served = true; });
        p->EndUpdateTreeProject();
    });
    EXPECT_TRUE(p->BeginLockTree());
    EXPECT_TRUE(served);
    p->EndLockTree();
    update.join();

    // Past the (lowered) wait: False, the count undone.
    const uint32_t old = TCustomProject::LockTreeTimeoutMs();
    // The function returns a reference to a value shared by all projects, so the old wait is put
    // back at the end; later tests would otherwise run with 50 ms.
    TCustomProject::LockTreeTimeoutMs() = 50;
    p->BeginUpdateTreeProject();
    EXPECT_FALSE(p->BeginLockTree());
    // A count left above zero would make the next BeginUpdateTreeProject throw, as in the first
    // part of this test.
    EXPECT_EQ(p->LockTreeCount(), 0);
    p->EndUpdateTreeProject();
    TCustomProject::LockTreeTimeoutMs() = old;
}

TEST_F(ProjectModelTest, DefaultProjectIsMadeWithItsFolder) {
    const std::string name = GetProjectClass().GetDefaultProjectFileName();
    EXPECT_EQ(name, GetDefaultProjectsFolder() + "default.prj");
    // Asking for the name does not create the file; OpenDefaultProject does.
    EXPECT_FALSE(CheckFileExists(name));
    ASSERT_TRUE(GetProjectClass().OpenDefaultProject());
    EXPECT_TRUE(CheckFileExists(name));
    EXPECT_EQ(Active()->FileName, name);
    std::vector<std::string> dirs;
    EXPECT_FALSE(GetProjectClass().GetProjectsDirs(dirs)) << "the default project records no projects folder";
}

TEST_F(ProjectModelTest, ProjectsDirsRecordTheParentOfTheWorkingFolder) {
    ASSERT_TRUE(OpenProjectFile(Write("one/p.prj", "{}")));
    std::vector<std::string> dirs;
    ASSERT_TRUE(GetProjectClass().GetProjectsDirs(dirs));
    // The project lies in Dir/one, so its working folder is Dir/one and the recorded folder is
    // Dir.
    EXPECT_EQ(dirs, std::vector<std::string>{Dir});
    EXPECT_FALSE(GetProjectClass().AddProjectsDir(Dir)) << "listed already";
}

}  // namespace
}  // namespace orvik
