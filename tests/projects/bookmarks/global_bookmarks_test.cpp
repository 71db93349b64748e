// The global bookmarks over a fake editor side: toggling and navigation across documents, the
// positions kept over saves and reloads, and the "bookmarks" key of the project file.
#include <map>

#include "documents/frames/child_frame.h"
#include "foundation/settings/json_settings.h"
#include "projects/bookmarks/global_bookmarks.h"
#include "tests/projects/support/project_fixture.h"

namespace orvik {
namespace {

// The marks live in the frame, apart from the global slots. A test can therefore shift a mark, as
// typing in an editor would, and see when the slot catches up.
class TFakeFrame : public TCustomChildFrame {
public:
    TFakeFrame() = default;
    std::map<int, std::pair<int, int>> Marks;  // index: column, line
    int Column = 1, Line = 1;
};

// Documents by file name, each with its numbered marks and caret; the jumps recorded.
class TFakeEditors : public IGlobalBookmarkEditors {
public:
    std::vector<TFakeFrame*> Frames;
    TFakeFrame* Active = nullptr;
    std::vector<std::string> Jumps;
    int Focused = 0;

    // The frames are held as plain pointers here and keep themselves alive through a self
    // reference, which has to be released for them to go.
    ~TFakeEditors() override {
        for (TFakeFrame* f : Frames) f->ReleaseSelfReference();
    }
    // A file that is already open gets its existing frame back. Both paths make the frame active,
    // so At() switches the active document too.
    TFakeFrame* Open(const std::string& fileName) {
        for (TFakeFrame* f : Frames)
            if (f->GetFileName() == fileName) return Active = f;
        Frames.push_back(TCustomChildFrame::CreateChildOf<TFakeFrame>(fileName));
        return Active = Frames.back();
    }
    // The cast holds because the frames in these tests are created by Open as TFakeFrame.
    static TFakeFrame* Fake(TCustomChildFrame* frame) { return static_cast<TFakeFrame*>(frame); }

    // Unlike Open, this neither creates a frame nor changes the active one.
    TCustomChildFrame* FindFrame(const std::string& fileName) override {
        for (TFakeFrame* f : Frames)
            if (f->GetFileName() == fileName) return f;
        return nullptr;
    }
    bool IsEditorFrame(TCustomChildFrame*) override { return true; }
    void SetMark(TCustomChildFrame* frame, int index, int column, int line) override {
        Fake(frame)->Marks[index] = {column, line};
    }
    void ClearMark(TCustomChildFrame* frame, int index) override { Fake(frame)->Marks.erase(index); }
    // When there is no such mark, column and line are left as the caller set them.
    bool GetMark(TCustomChildFrame* frame, int index, int& column, int& line) override {
        auto it = Fake(frame)->Marks.find(index);
        if (it == Fake(frame)->Marks.end()) return false;
        column = it->second.first;
        line = it->second.second;
        return true;
    }
    bool GetCaret(TCustomChildFrame* frame, int& column, int& line) override {
        column = Fake(frame)->Column;
        line = Fake(frame)->Line;
        return true;
    }
    TCustomChildFrame* ActiveFrame() override { return Active; }
    // Checks the disk first, so a file that does not exist gives nullptr and no frame is created.
    TCustomChildFrame* OpenFile(const std::string& fileName) override {
        return CheckFileExists(fileName) ? Open(fileName) : nullptr;
    }
    // Going to a mark moves the caret of that frame; without the mark the caret stays where it is.
    void GotoMark(TCustomChildFrame* frame, int index) override {
        int column = 0, line = 0;
        if (GetMark(frame, index, column, line)) {
            Fake(frame)->Column = column;
            Fake(frame)->Line = line;
        }
    }
    // Records file names without their folders, so the expected text does not depend on the
    // temporary directory.
    void RecordJump(int fromLine, int toLine, const std::string& fromFile, const std::string& toFile) override {
        Jumps.push_back(GetFileName(fromFile) + ":" + std::to_string(fromLine) + ">" + GetFileName(toFile) + ":" +
                        std::to_string(toLine));
    }
    void CenterAndFocus(TCustomChildFrame*) override { ++Focused; }
};

class TModifiedProject : public TProjectBase {
public:
    int Marks = 0;
    // Counts only calls that set the flag; clearing it leaves the count alone.
    void SetModified(bool value) override { Marks += value ? 1 : 0; }
};

class GlobalBookmarksTest : public ProjectFixture {
protected:
    // The slots, the current index and the hooks are global and outlive a test. Slots are emptied
    // before the hooks go in, so leftovers of an earlier test cannot add to Changes.
    void SetUp() override {
        ProjectFixture::SetUp();
        ClearGlobalBookmarks(false);
        GlobalBookmarkIndex() = 0;
        SetGlobalBookmarkEditors(&Editors);
        SetOnGlobalBookmarkChange([this](int index) { Changes.push_back(index); });
        Project = std::make_shared<TModifiedProject>();
        SetActiveProject(Project);
        // The files are really written, because opening a file and loading a bookmark both require
        // it to exist.
        A = Write("a.js");
        B = Write("sub/b.js");
    }
    // The hooks point to members of this fixture, so they are taken out before those members are
    // destroyed. By the time the slots are emptied no editors are installed, hence false.
    void TearDown() override {
        SetActiveProject(nullptr);
        SetOnGlobalBookmarkChange(nullptr);
        SetGlobalBookmarkEditors(nullptr);
        ClearGlobalBookmarks(false);
        ProjectFixture::TearDown();
    }
    // Sets the caret that toggling reads through GetCaret. The arguments are line, then column,
    // while Marks stores column, then line.
    TFakeFrame* At(const std::string& file, int line, int column = 1) {
        TFakeFrame* f = Editors.Open(file);
        f->Line = line;
        f->Column = column;
        return f;
    }
    TFakeEditors Editors;
    std::vector<int> Changes;
    std::shared_ptr<TModifiedProject> Project;
    std::string A, B;
};

TEST_F(GlobalBookmarksTest, ToggleMovesAndClearsMarksAcrossDocuments) {
    TFakeFrame* a = At(A, 4, 3);
    ToggleGlobalBookmark(a, 5);
    EXPECT_EQ(GetGlobalBookmark(5).Line, 4);
    EXPECT_EQ(GetGlobalBookmark(5).Column, 3);
    EXPECT_EQ(GetGlobalBookmark(5).SavedLine, 4);
    EXPECT_EQ(a->Marks.count(5), 1u);
    EXPECT_EQ(Changes, std::vector<int>{5});
    EXPECT_GT(Project->Marks, 0);

    // Slot 2 on the line slot 5 marks takes it over.
    Changes.clear();
    ToggleGlobalBookmark(a, 2);
    EXPECT_FALSE(GetGlobalBookmark(5).IsSet());
    EXPECT_EQ(a->Marks.count(5), 0u) << "its editor mark is gone";
    EXPECT_EQ(GetGlobalBookmark(2).FileName, A);
    // The slot that lost the line is reported before the one that took it.
    EXPECT_EQ(Changes, (std::vector<int>{5, 2}));

    // Slot 2 set in another document moves there: the first document's mark goes.
    TFakeFrame* b = At(B, 7);
    ToggleGlobalBookmark(b, 2);
    EXPECT_EQ(GetGlobalBookmark(2).FileName, B);
    EXPECT_EQ(a->Marks.count(2), 0u);
    EXPECT_EQ(b->Marks.count(2), 1u);

    // Again on the same line of the same document: off.
    Changes.clear();
    ToggleGlobalBookmark(b, 2);
    EXPECT_FALSE(GetGlobalBookmark(2).IsSet());
    EXPECT_EQ(b->Marks.count(2), 0u);
    EXPECT_EQ(Changes, std::vector<int>{2});

    // The first free slot.
    ToggleGlobalBookmark(At(A, 1), 0);
    ToggleFirstFreeGlobalBookmark(At(A, 9));
    // Slot 0 is taken, so the lowest free slot is 1.
    EXPECT_EQ(GetGlobalBookmark(1).Line, 9);
}

TEST_F(GlobalBookmarksTest, NextAndPreviousWrapAndGoingRecordsTheJump) {
    // Only slot 7 is set, so each search below has to end there.
    ToggleGlobalBookmark(At(B, 20, 4), 7);
    TFakeFrame* a = At(A, 3);
    // Going forward from 8 passes 9, wraps to 0 and climbs to 7; going back from 0 wraps to 9 and
    // comes down to 7. Starting on 7 goes full circle and arrives at 7 again.
    struct Case {
        int from;
        bool next;
        int arrives;
    } const cases[] = {{8, true, 7}, {0, false, 7}, {7, true, 7}, {9, false, 7}};
    for (const Case& c : cases) {
        // Each jump leaves B active, so A is put back before the next one.
        Editors.Active = a;
        GlobalBookmarkIndex() = c.from;
        if (c.next) GotoNextGlobalBookmark();
        else GotoPrevGlobalBookmark();
        EXPECT_EQ(GlobalBookmarkIndex(), c.arrives) << c.from;
        // In the fake only Open changes the active frame, so this also shows that the jump went
        // through OpenFile.
        EXPECT_EQ(Editors.Active->GetFileName(), B) << c.from;
        EXPECT_EQ(Editors.Active->Line, 20);
        EXPECT_EQ(Editors.Active->Column, 4);
    }
    EXPECT_EQ(Editors.Jumps.front(), "a.js:3>b.js:20");
    // One focus for each of the four cases.
    EXPECT_EQ(Editors.Focused, 4);

    // Going to an empty slot does nothing; with nothing set navigation stays.
    Editors.Jumps.clear();
    GotoGlobalBookmark(3);
    ClearGlobalBookmarks(true);
    GlobalBookmarkIndex() = 4;
    GotoNextGlobalBookmark();
    // With no slot set the search finds nothing, and the index keeps its value instead of ending
    // on an empty slot.
    EXPECT_EQ(GlobalBookmarkIndex(), 4);
    EXPECT_TRUE(Editors.Jumps.empty());
}

TEST_F(GlobalBookmarksTest, ClearingAndRemovingADocumentsSlots) {
    TFakeFrame* a = At(A, 2);
    ToggleGlobalBookmark(a, 1);
    ToggleGlobalBookmark(At(A, 5), 4);
    TFakeFrame* b = At(B, 6);
    ToggleGlobalBookmark(b, 3);

    // Slots are chosen by their document: 1 and 4 belong to A and lose both slot and editor mark,
    // while 3 belongs to B and stays.
    RemoveDocumentGlobalBookmarks(a);
    EXPECT_FALSE(GetGlobalBookmark(1).IsSet());
    EXPECT_FALSE(GetGlobalBookmark(4).IsSet());
    EXPECT_TRUE(a->Marks.empty());
    EXPECT_TRUE(GetGlobalBookmark(3).IsSet());

    // Without the editors the marks stay; with them they go.
    ClearGlobalBookmarks(false);
    EXPECT_FALSE(GetGlobalBookmark(3).IsSet());
    EXPECT_EQ(b->Marks.count(3), 1u);
    // The slot is empty although its old mark is still in the editor, so this toggle sets it again
    // instead of switching it off.
    ToggleGlobalBookmark(b, 3);
    ClearGlobalBookmarks(true);
    EXPECT_TRUE(b->Marks.empty());
}

TEST_F(GlobalBookmarksTest, SavedPositionFollowsTheMarkAndAReloadPutsItBack) {
    TFakeFrame* a = At(A, 10, 2);
    ToggleGlobalBookmark(a, 6);
    // Three lines inserted above the mark: the editor moved it.
    a->Marks[6] = {2, 13};
    // Reset so that the check below counts only what the save does.
    Project->Marks = 0;
    // Saving reads the live mark from the editor and takes its line, 13, as both the current and
    // the saved line.
    GlobalBookmarksDocumentSaved(A);
    EXPECT_EQ(GetGlobalBookmark(6).Line, 13);
    EXPECT_EQ(GetGlobalBookmark(6).SavedLine, 13);
    EXPECT_GT(Project->Marks, 0);
    // Edited again, then the file is reloaded from disk: the mark returns to the saved place.
    a->Marks[6] = {2, 30};
    // Refreshes only the current line, to 30. The saved line stays 13, and that is where the
    // reload returns both the slot and the editor mark.
    UpdateGlobalBookmark(6);
    EXPECT_EQ(GetGlobalBookmark(6).Line, 30);
    GlobalBookmarksDocumentReloaded(A);
    EXPECT_EQ(GetGlobalBookmark(6).Line, 13);
    EXPECT_EQ(a->Marks[6], std::make_pair(2, 13));
}

TEST_F(GlobalBookmarksTest, ProjectFileKeyReadAndWritten) {
    const std::string projectFile = Write("p.orvpr", "{}");
    // An entry maps a slot digit to "file,line,column", with the file relative to the project
    // file. The refused entries have a key that is no digit or lies past the last slot, a missing
    // file, too few parts, a line that is no number, or an object in place of the text.
    struct Case {
        const char* json;
        int slot;       // the slot that is set, -1 for none
        int line, column;
        const char* file;
    } const cases[] = {
        {R"({"bookmarks":{"3":"sub/b.js,12,5"}})", 3, 12, 5, "sub/b.js"},
        {R"({"bookmarks":{"0":"a.js,1,1"}})", 0, 1, 1, "a.js"},
        {R"({"bookmarks":{"x":"a.js,1,1"}})", -1, 0, 0, ""},
        {R"({"bookmarks":{"10":"a.js,1,1"}})", -1, 0, 0, ""},
        {R"({"bookmarks":{"2":"gone.js,1,1"}})", -1, 0, 0, ""},
        {R"({"bookmarks":{"2":"a.js,1"}})", -1, 0, 0, ""},
        {R"({"bookmarks":{"2":"a.js,x,2"}})", -1, 0, 0, ""},
        {R"({"bookmarks":{"2":{"a":"a.js,1,1"}}})", -1, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        ToggleGlobalBookmark(At(A, 8), 9);  // emptied by every load
        TIsolatedUser::WriteFile(projectFile, c.json);
        // A new config in each round, given its name after the file was rewritten, so it reads the
        // current case.
        TJSONConfig config;
        config.SetFilename(projectFile);
        LoadGlobalBookmarks(config, projectFile);
        for (int i = 0; i < GlobalBookmarkCount; ++i) {
            const TGlobalBookmark b = GetGlobalBookmark(i);
            if (i != c.slot) {
                EXPECT_FALSE(b.IsSet()) << i;
                continue;
            }
            EXPECT_EQ(b.FileName, Dir + "/" + c.file);
            EXPECT_EQ(b.Line, c.line);
            EXPECT_EQ(b.Column, c.column);
            // The file stores one line per slot, which serves as both the current and the saved
            // line.
            EXPECT_EQ(b.SavedLine, c.line);
        }
    }

    // Written back relative to the project file; a slot whose file is gone is left out.
    ToggleGlobalBookmark(At(B, 4, 2), 1);
    // The file has to exist while its slot is set; it is removed before saving, so slot 2 is full
    // but must not be written.
    const std::string gone = Write("gone.js");
    ToggleGlobalBookmark(At(gone, 1), 2);
    std::filesystem::remove(gone);
    {
        TJSONConfig config;
        // Starts without the keys already in the file, so the result holds only what
        // SaveGlobalBookmarks writes.
        config.SetStartEmpty(true);
        config.SetFilename(projectFile);
        SaveGlobalBookmarks(config, projectFile);
        config.Flush();
    }
    EXPECT_EQ(Canon(Read(projectFile)), Canon(R"({"bookmarks":{"1":"sub/b.js,4,2"}})"));

    // After loading, an open editor's mark refreshes its slot.
    Editors.Open(B)->Marks[1] = {7, 40};
    TJSONConfig config;
    config.SetFilename(projectFile);
    LoadGlobalBookmarks(config, projectFile);
    EXPECT_EQ(GetGlobalBookmark(1).Line, 40);
    EXPECT_EQ(GetGlobalBookmark(1).SavedLine, 4);
}

}  // namespace
}  // namespace orvik
