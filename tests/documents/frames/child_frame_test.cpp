/*
 * Drives document frames through naming, the modified flag, saving, closing and release, using a
 * test frame that records its calls. Frames are counted by reference: each holds one on itself,
 * and others may hold more, even on a worker thread. The last release leads to destruction in the
 * main thread, which is why the queue has to run before a frame is really gone. The fixture gives
 * each test its own user folder, collects error messages and afterwards releases the frames it
 * made.
 */
#include "documents/frames/child_frame.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>

#include "documents/frames/document_temp_files.h"
#include "support/test_frame.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/files/files.h"
#include "foundation/settings/ini_files.h"
#include "foundation/threads/thread.h"
#include "foundation/threads/waits.h"
#include "support/user_env_fixture.h"

namespace orvik::test {
namespace {

// Records what a frame tells its window.
class TRecordingHost : public IChildFrameHost {
public:
    // The same index is given for every frame; 3 is simply a value that can be told from the -1 of
    // a frame without a host.
    int Index = 3;
    std::vector<std::pair<int, bool>> Updates;
    int GetFrameTabIndex(const TCustomChildFrame*) override { return Index; }
    void UpdateTabCaption(int tabIndex, bool modified) override { Updates.emplace_back(tabIndex, modified); }
};

class ChildFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Messages land in Errors instead of a box that would wait for somebody to close it.
        SetErrorBoxHook([this](const std::string& m, const std::string&) { Errors.push_back(m); });
    }
    // Releasing the self references comes first and may queue destructions; the last loop runs the
    // queue until it is empty, so no frame reaches into the next test. The ini cache is dropped
    // because the next test has another user folder.
    void TearDown() override {
        for (TTestFrame* f : FFrames) f->ReleaseSelfReference();
        SetErrorBoxHook(nullptr);
        SetChildFrameHost(nullptr);
        ClearIniCache();
        while (CheckSynchronize()) {}
    }
    // The pointer does not own the frame: it stays valid through the frame's self reference, which
    // TearDown releases. A test must not release that one itself for a frame made here.
    TTestFrame* NewFrame(const std::string& name) {
        auto* f = static_cast<TTestFrame*>(TTestFrame::Class().CreateChild(name));
        FFrames.push_back(f);
        return f;
    }
    std::string Dir() const { return User.Tmp.Path() + "/docs"; }
    std::string Write(const std::string& name, const std::string& text) {
        std::string full = Dir() + "/" + name;
        TIsolatedUser::WriteFile(full, text);
        return full;
    }

    TIsolatedUser User;
    std::vector<std::string> Errors;
    std::vector<TTestFrame*> FFrames;
};

TEST_F(ChildFrameTest, SetFileNameCases) {
    std::string a = Write("a.js", "A");
    TTestFrame* f = NewFrame(a);
    EXPECT_EQ(f->GetFileName(), a);
    EXPECT_EQ(f->Caption(), "a.js");
    EXPECT_FALSE(f->Untitled());
    EXPECT_NE(f->FileTime(), 0);
    // Creating the frame has already recorded calls; they are cleared so that the checks below see
    // only their own.
    f->Calls.clear();

    // The same name: nothing happens.
    f->SetFileName(a);
    EXPECT_TRUE(f->Calls.empty());
    // "" changes nothing.
    f->SetFileName("");
    EXPECT_EQ(f->GetFileName(), a);
    EXPECT_TRUE(f->Calls.empty());

    // The same name in other letter case is another file here.
    std::string upper = Dir() + "/A.js";
    f->SetFileName(upper);
    EXPECT_EQ(f->GetFileName(), upper);
    ASSERT_EQ(f->Calls.size(), 1u);
    // The notice carries the previous name, while GetFileName already returns the new one.
    EXPECT_EQ(f->Calls[0], "FileNameChanged:" + a);
    EXPECT_EQ(f->FileTime(), 0) << "no such file";

    // Extension lower-cased, caption as written; doubled "/" collapse.
    f->SetFileName("/d//e///b.JS");
    EXPECT_EQ(f->GetFileName(), "/d/e/b.JS");
    EXPECT_EQ(f->Caption(), "b.JS");
    EXPECT_EQ(f->FileExt(), ".js");

    // A bare name is an untitled document with a scratch file in the temporary folder.
    f->SetFileName("Untitled1.js");
    EXPECT_TRUE(f->Untitled());
    EXPECT_EQ(f->Caption(), "Untitled1.js");
    // For an untitled document GetFileName returns the scratch file, while the caption keeps the
    // bare name.
    std::string scratch = f->GetFileName();
    EXPECT_EQ(GetFilePath(scratch), GetFilePath(TempIniFileName()));
    EXPECT_TRUE(CheckFileExists(scratch));
    EXPECT_EQ(GetFileExt(scratch), ".js");
    // The scratch file is also entered in the temporary ini file, under the caption as its key;
    // closing the frame removes that entry.
    EXPECT_EQ(IniReadString(TempIniFileName(), "NewFiles", "Untitled1.js", ""), scratch);
    // Only the owner may enter the scratch folder; perms::all masks off everything but the
    // permission bits before comparing.
    EXPECT_EQ(std::filesystem::status(GetFileDir(scratch)).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
}

TEST_F(ChildFrameTest, SetModifiedTellsTheHostOnlyOfChanges) {
    TRecordingHost host;
    TTestFrame* f = NewFrame(Write("a.js", ""));
    f->SetModified(false);
    EXPECT_TRUE(host.Updates.empty());
    f->SetModified(true);  // no host yet: stored only
    EXPECT_TRUE(f->GetModified());
    SetChildFrameHost(&host);
    // The flag is already true, so setting it again is no change and the new host hears nothing.
    f->SetModified(true);
    EXPECT_TRUE(host.Updates.empty());
    f->SetModified(false);
    ASSERT_EQ(host.Updates.size(), 1u);
    EXPECT_EQ(host.Updates[0], std::make_pair(3, false));
    EXPECT_EQ(f->GetTabIndex(), 3);
    SetChildFrameHost(nullptr);
    EXPECT_EQ(f->GetTabIndex(), -1);
}

TEST_F(ChildFrameTest, SaveToOwnAndOtherNames) {
    std::vector<std::string> events;
    // Only the address counts: it marks both handlers so that one call can unregister them at the
    // end, before events goes out of scope.
    int tag = 0;
    for (int id : {23, 24})
        RegisterAppEvent(id, AppEventProc(&tag, std::to_string(id), [&events, id](void* d, bool&, int&) {
            events.push_back(std::to_string(id));
        }));
    std::string a = Write("a.js", "old");
    TTestFrame* f = NewFrame(a);
    f->LoadFromFile(a, "", nullptr);
    // Typing makes the text "old+new" and sets the modified flag, which the saves below keep or
    // clear.
    f->Type("+new");
    double time = f->FileTime();

    // To a second name: modified stays, no events, the frame's time stays.
    std::string b = Dir() + "/sub/b.js";
    EXPECT_TRUE(f->SaveToFile(b, true));
    EXPECT_EQ(TIsolatedUser::ReadFile(b), "old+new");
    EXPECT_TRUE(f->GetModified());
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(f->FileTime(), time);
    EXPECT_EQ(f->GetFileName(), a);
    // The check for changes on disk was suspended once while the save ran, and the count is back
    // at 0 afterwards.
    EXPECT_EQ(f->IgnoreCountDuringSave, 1);
    EXPECT_EQ(IgnoreDiskChangesCount(), 0);

    // To its own name: 23 then 24, modified cleared, the file's time stored.
    SetFileDateTime(a, 40000.0);
    // File and frame both start from an old time, so a value other than 40000.0 afterwards proves
    // that the save's own time was read back.
    f->SetFileTime(40000.0);
    EXPECT_TRUE(f->SaveToFile(a, true));
    EXPECT_EQ(events, (std::vector<std::string>{"23", "24"}));
    EXPECT_FALSE(f->GetModified());
    EXPECT_FALSE(f->ChangedSinceBackup());
    EXPECT_EQ(f->FileTime(), GetFileDateTime(a));
    EXPECT_NE(f->FileTime(), 40000.0);

    // A save that throws passes the error on and still resumes the check.
    f->ThrowOnSave = true;
    // Sets the modified flag again, since the successful save before cleared it.
    f->Type("x");
    EXPECT_THROW(f->SaveToFile(a, true), std::runtime_error);
    EXPECT_EQ(IgnoreDiskChangesCount(), 0);
    EXPECT_TRUE(f->GetModified());

    // A folder that cannot be written: the message, false, modified kept, nothing saved.
    f->ThrowOnSave = false;
    f->Calls.clear();
    // Even root cannot create files in /proc, so the refusal does not depend on who runs the test.
    EXPECT_FALSE(f->SaveToFile("/proc/a.js", true));
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0], "\"/proc\" write access denied");
    EXPECT_TRUE(f->GetModified());
    EXPECT_EQ(f->Count("Save"), 0);
    UnregisterAppEventObject(&tag);
}

// Deletes itself through the frame's last reference; remembers on which thread.
std::atomic<bool> destroyedOnMain{false};
// Counted by the destructor across threads, and set back to 0 by the test that uses it.
std::atomic<int> destroyed{0};
class TTrackedFrame : public TTestFrame {
public:
    ~TTrackedFrame() override {
        destroyedOnMain = IsMainThread();
        ++destroyed;
    }
};

class THolder : public TThread {
public:
    // The worker's own counted reference; it keeps the frame alive after the creator has let go.
    IPtr<ICustomChildForm> Doc;
    TEvent Go;
    std::string SeenName;

protected:
    void Execute() override {
        // Holds the worker until the test has released the self reference, so that the worker's
        // reference is certainly the last.
        Go.WaitFor(INFINITE);
        SeenName = Doc->GetFileName();
        // Released here, on the worker, and not later with the THolder object, which is destroyed
        // in the main thread.
        Doc = nullptr;
    }
};

TEST_F(ChildFrameTest, WorkerReferenceKeepsTheFrameUntilItsRelease) {
    destroyed = 0;
    int before = TCustomChildFrame::FrameCount();
    // Not made through NewFrame: this frame is destroyed within the test, and TearDown would
    // otherwise release a dead pointer.
    TCustomChildFrame* f = TCustomChildFrame::CreateChildOf<TTrackedFrame>(Write("a.js", ""));
    THolder worker;
    worker.Doc = IPtr<ICustomChildForm>(f);
    worker.Start();
    f->ReleaseSelfReference();
    // The worker has not been let go yet, so its reference must still keep the frame alive.
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(TCustomChildFrame::FrameCount(), before + 1);
    worker.Go.SetEvent();
    worker.WaitFor();
    EXPECT_EQ(worker.SeenName, Dir() + "/a.js");
    // The release on the worker queued the destruction for the main thread.
    EXPECT_TRUE(TCustomChildFrame::WaitForFramesReleased());
    EXPECT_EQ(destroyed, 1);
    EXPECT_TRUE(destroyedOnMain);
}

TEST_F(ChildFrameTest, WaitForFramesReleasedGivesUpAfterItsLimit) {
    TTestFrame* f = NewFrame(Write("a.js", ""));
    // A second reference on top of the frame's own, which makes the count 2 and keeps the wait
    // from succeeding. It is dropped at the end of the test, before TearDown releases the other.
    IPtr<ICustomChildForm> held(f);
    TCustomChildFrame::SetFramesReleaseTimeout(50);
    EXPECT_FALSE(TCustomChildFrame::WaitForFramesReleased());
    // The limit is shared by all frames, so the long one is put back for later tests.
    TCustomChildFrame::SetFramesReleaseTimeout(60000);
    EXPECT_EQ(f->RefCount(), 2);
}

TEST_F(ChildFrameTest, CloseRestoresTheBackupAndDropsTheScratchFile) {
    std::string a = Write("a.js", "saved");
    TTestFrame* f = NewFrame(a);
    f->LoadFromFile(a, "", nullptr);
    f->Type(" auto");
    // The backup writes the unsaved text into the document's own file, as the next check shows,
    // and keeps the former content for closing.
    EXPECT_TRUE(BackupChildToTemp(f, true, false));
    EXPECT_EQ(TIsolatedUser::ReadFile(a), "saved auto");
    TCloseAction action = TCloseAction::caNone;
    // Closing without a save undoes the backup, so "saved auto" becomes "saved" again. The frame
    // itself still exists, with caFree only reported through action.
    f->DoClose(action);
    EXPECT_EQ(action, TCloseAction::caFree);
    EXPECT_EQ(TIsolatedUser::ReadFile(a), "saved");

    TTestFrame* u = NewFrame("Untitle1.txt");
    std::string scratch = u->GetFileName();
    ASSERT_TRUE(CheckFileExists(scratch));
    u->DoClose(action);
    EXPECT_FALSE(CheckFileExists(scratch));
    // The default "-" comes back only when the key is missing, so an entry left with an empty
    // value would fail.
    EXPECT_EQ(IniReadString(TempIniFileName(), "NewFiles", "Untitle1.txt", "-"), "-");
}

}  // namespace
}  // namespace orvik::test
