// The messages window's frames: a group's files in the combo, the shown file's text in the
// editor and the others' kept aside, file-type sniffing, the double-click and the configuration menu.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QToolBar>

#include <filesystem>
#include <memory>

#include "editor/gui/source_editor/source_editor.h"
#include "foundation/core/active_project.h"
#include "foundation/settings/app_folders.h"
#include "foundation/tools/tool_config_files.h"
#include "support/user_env_fixture.h"
#include "widgets/messages/messages_frames.h"

namespace orvik::test {
namespace {

// Counts how often the frame announces a new file type. The override does not call the base
// method, so the frame's own reaction to a new type is left out.
class CountingFrame : public TSynEditMsgFrame {
public:
    int TypeChanges = 0;
    void FileTypeChanged() override { ++TypeChanges; }
};

// Two texts for the shown file "a" or for another file "b" (with "a" shown), with Replace and
// Activate as given: what the editor shows and what each file holds afterwards.
struct TAddCase {
    const char* Name;
    const char* File;
    // Applies to the second text only; the first is added with replacement in each case.
    bool Replace;
    // Applies to both texts. With false, "/d/a" stays the shown file.
    bool Activate;
    const char* Shown;      // the editor's text afterwards
    const char* TextOfA;    // FileText("/d/a")
    const char* TextOfB;    // FileText("/d/b")
};

// In the append row, "shown" is replaced by "first" and "second" is then added on a new line,
// giving "first\nsecond" in the editor and in the file's text. In the rows for "/d/b" without
// activation, the editor must keep "shown" while b's text is built up aside.
TEST(MessagesFramesTest, AddingTextsAsATable) {
    const TAddCase cases[] = {
        {"replace on the shown file", "/d/a", true, true, "second", "second", ""},
        {"append on the shown file", "/d/a", false, true, "first\nsecond", "first\nsecond", ""},
        {"another file, not activated", "/d/b", true, false, "shown", "shown", "second"},
        {"another file, appended", "/d/b", false, false, "shown", "shown", "first\nsecond"},
        {"another file, activated", "/d/b", true, true, "second", "shown", "second"},
    };
    for (const TAddCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new frame for each case, so no text carries over.
        TSynEditMsgFrame f;
        f.AddFileMessages("shown", "/d/a", 0, true, true);
        f.AddFileMessages("first", c.File, 0, true, c.Activate);
        f.AddFileMessages("second", c.File, 0, c.Replace, c.Activate);
        EXPECT_EQ(f.Editor->GetText(), c.Shown);
        EXPECT_EQ(f.CurrentFile, c.Activate ? c.File : "/d/a");
        // The shown file's text must be the same whether asked for here or read from the editor. A
        // file that was never given a text yields an empty string.
        EXPECT_EQ(f.FileText("/d/a"), c.TextOfA);
        EXPECT_EQ(f.FileText("/d/b"), c.TextOfB);
    }
}

TEST(MessagesFramesTest, FilesInTheComboSwitchCountAndClear) {
    TSynEditMsgFrame f;
    EXPECT_TRUE(f.objectName().startsWith("SynEditMsgFrame"));
    TSynEditMsgFrame other;
    EXPECT_NE(f.objectName(), other.objectName()) << "each frame gets its own name";

    f.AddFileMessages("a1\na2", "/d/a", 0, true, true);
    f.AddFileMessages("b1\nb2\nb3", "/d/b", 0, true, false);
    f.AddFileMessages("c1", "/d/C", 0, true, false);
    // Upper case sorts before lower case, so C comes first and b has index 2, which the combo step
    // below relies on.
    EXPECT_EQ(f.Files(), (std::vector<std::string>{"/d/C", "/d/a", "/d/b"})) << "sorted by the file-name order";
    EXPECT_EQ(f.FileIndex("/d/A", false, false), -1) << "names differing in case are two files";
    EXPECT_EQ(f.GetLineCount("/d/a"), 2) << "the shown file";
    EXPECT_EQ(f.GetLineCount("/d/b"), 3) << "a stored file";
    EXPECT_EQ(f.GetLineCount("/d/x"), 0) << "an unknown file";

    // Choosing b in the combo shows its text; a's text is kept.
    f.cmbGroup->setCurrentIndex(2);
    // Setting the index from code does not emit activated, which Qt keeps for a user's choice, so
    // the test emits it.
    emit f.cmbGroup->activated(2);
    EXPECT_EQ(f.CurrentFile, "/d/b");
    EXPECT_EQ(f.Editor->GetText(), "b1\nb2\nb3");
    EXPECT_EQ(f.FileText("/d/a"), "a1\na2");
    // a was counted from the editor before and is now counted from its stored text, with the same
    // result of 2.
    EXPECT_EQ(f.GetLineCount("/d/a"), 2);

    // ClearFileText with and without KeepEntry, for another file and the shown one.
    f.RemoveFile("/d/a", true);
    EXPECT_EQ(f.FileText("/d/a"), "");
    EXPECT_NE(f.FileIndex("/d/a", false, false), -1) << "kept in the list";
    // Taking out C moves b from index 2 to 1 in the list, yet b must remain the current file.
    f.RemoveFile("/d/C", false);
    EXPECT_EQ(f.FileIndex("/d/C", false, false), -1);
    EXPECT_EQ(f.CurrentFile, "/d/b") << "removing another file leaves the display";
    // With the entry kept, the shown file loses its text but stays current.
    f.RemoveFile("/d/b", true);
    EXPECT_EQ(f.Editor->GetText(), "");
    EXPECT_EQ(f.CurrentFile, "/d/b");
    // Activate is false, but b is still the shown file, so the text reaches the editor. Appending
    // to an empty text puts no line break in front.
    f.AddFileMessages("again", "/d/b", 0, false, false);
    EXPECT_EQ(f.Editor->GetText(), "again");
    // Removing the shown file clears the combo's choice and the editor.
    f.RemoveFile("/d/b", false);
    EXPECT_EQ(f.cmbGroup->currentIndex(), -1);
    EXPECT_EQ(f.CurrentFile, "");
    // The id is reset together with the name, so no part of the removed file stays selected.
    EXPECT_EQ(f.CurrentFileId, -1);
    EXPECT_EQ(f.Editor->GetText(), "");
    // a is still listed although its text was cleared earlier, because its entry was kept.
    EXPECT_EQ(f.Files(), std::vector<std::string>{"/d/a"});
    // A file without messages selected anyway shows an empty text.
    f.AddFileMessages("x", "/d/a", 0, true, true);
    EXPECT_EQ(f.Editor->GetText(), "x");
    // The -1 says that the file is not in the list. It does not mean a refusal, since the file
    // becomes the current one all the same.
    EXPECT_EQ(f.SelectFile("/d/none", true), -1);
    EXPECT_EQ(f.CurrentFile, "/d/none");
    EXPECT_EQ(f.Editor->GetText(), "");
    // Unlike SelectFile, this looks for the file first and changes nothing when it is absent.
    EXPECT_FALSE(f.SelectFileIfHasMessages("/d/other", false));
    EXPECT_EQ(f.CurrentFile, "/d/none") << "not selected when absent";
    // The x put aside when "/d/none" was selected comes back into the editor.
    EXPECT_TRUE(f.SelectFileIfHasMessages("/d/a", false));
    EXPECT_EQ(f.Editor->GetText(), "x");
    EXPECT_FALSE(f.Editor->isUndoAvailable()) << "appended without undo";
}

// Detection ends in one of two ways: a type is found and announced once, or ten texts pass without
// one.
TEST(MessagesFramesTest, FileTypeIsSniffedFromTheFirstTexts) {
    CountingFrame json;
    json.AddFileMessages("{\n  \"a\": 1\n}", "/d/a", 0, true, true);
    EXPECT_EQ(json.FileType, 29);
    EXPECT_EQ(json.TypeChanges, 1);
    // The type is already known, so a further text of the same kind announces nothing.
    json.AddFileMessages("{}", "/d/b", 0, true, false);
    EXPECT_EQ(json.TypeChanges, 1);

    CountingFrame plain;
    for (int i = 0; i < 10; ++i) plain.AddFileMessages("line " + std::to_string(i), "/d/a", 0, false, true);
    // Ten plain texts use up the detection and leave SniffCount at 0.
    EXPECT_EQ(plain.SniffCount, 0);
    // Opens with a brace like the text that was recognised above, but as the eleventh text it is
    // no longer examined.
    plain.AddFileMessages("{\n}", "/d/a", 0, false, true);
    EXPECT_EQ(plain.FileType, 0) << "ten texts without a type stop the detection";
    EXPECT_EQ(plain.TypeChanges, 0);
}

TEST(MessagesFramesTest, DoubleClickPassesTheFirstNonBlankLineAbove) {
    TSynEditMsgFrame f;
    std::vector<std::string> gotLines;
    int gotIndex = -1;
    std::string gotFile;
    // The handler gets all the lines, blank ones included, with the index of the chosen line and
    // the shown file.
    f.LineHandler = [&](const std::vector<std::string>& lines, int index, const std::string& file) {
        gotLines = lines;
        gotIndex = index;
        gotFile = file;
        return true;
    };
    f.AddFileMessages("first\nsecond\n   \n\nfifth", "/d/a", 0, true, true);
    EXPECT_TRUE(f.EditorDblClick(3));
    EXPECT_EQ(gotIndex, 1);
    ASSERT_EQ(gotLines.size(), 5u);
    EXPECT_EQ(gotLines[1], "second");
    EXPECT_EQ(gotFile, "/d/a");
    EXPECT_TRUE(f.EditorDblClick(4));
    EXPECT_EQ(gotIndex, 4);
    f.LineHandler = nullptr;
    EXPECT_FALSE(f.EditorDblClick(0)) << "no handler";
}

// Gives the frame a program folder, a project folder and a home folder of its own to look for
// configuration files in. No project is active after SetUp; a test that needs one sets it. Files
// to open and hide requests are recorded instead of carried out.
class ConfigMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folders end in a slash because file names are appended to them directly.
        Prog = User.Tmp.Path() + "/prog/";
        Project = User.Tmp.Path() + "/project/";
        std::filesystem::create_directories(Prog);
        std::filesystem::create_directories(Project);
        SetProgramFolder(Prog);
        // The mask finds .eslintrc as well as .eslintrc.json. For a new file the star is dropped,
        // which gives .eslintrc.
        Config = std::make_unique<TCustomConfigFile>("EsLint", ".eslintrc*");
        Frame.SetTool(Config.get());
        Frame.OnOpenFile = [this](const std::string& f) {
            Opened.push_back(f);
            // Reports the file as opened.
            return true;
        };
        Frame.OnHide = [this](TCustomMessagesFrame*) { ++Hides; };
    }
    void TearDown() override {
        // The project and program folders are set through global functions, so they are cleared
        // for the tests that follow.
        SetActiveProjectDir("");
        SetProgramFolder("");
    }
    // The menu's items: caption, tag, enabled.
    std::vector<std::tuple<std::string, int, bool>> Items() {
        // Fills the menu anew on each call, so the items reflect the files present at that moment.
        // Separators are left out: index 0 is the user item and index 1 the project item.
        Frame.PopupMenu1Popup();
        std::vector<std::tuple<std::string, int, bool>> r;
        for (QAction* a : Frame.PopupMenu1->actions())
            if (!a->isSeparator()) r.emplace_back(a->text().toStdString(), a->data().toInt(), a->isEnabled());
        return r;
    }
    std::string Home() const { return User.Home + "/"; }

    TIsolatedUser User;
    std::string Prog, Project;
    // Declared before Frame, which was given a bare pointer to it, so that Frame is destroyed
    // first.
    std::unique_ptr<TCustomConfigFile> Config;
    TSynEditMsgFrame Frame;
    std::vector<std::string> Opened;
    int Hides = 0;
};

TEST_F(ConfigMenuTest, ToolButtonShowsWithAConfigurationFile) {
    // The frame is never shown, so isVisible would be false in both cases; isHidden tells whether
    // the bar itself was hidden.
    EXPECT_FALSE(Frame.ToolBar1->isHidden());
    Frame.SetTool(nullptr);
    EXPECT_TRUE(Frame.ToolBar1->isHidden());
    Frame.PopupMenu1Popup();
    EXPECT_TRUE(Frame.PopupMenu1->isEmpty());
}

TEST_F(ConfigMenuTest, WithoutAProjectTheProjectItemIsDisabled) {
    using Item = std::tuple<std::string, int, bool>;
    EXPECT_EQ(Items(), (std::vector<Item>{{"Edit user .eslintrc", cmtEditUser, true},
                                          {"Create project .eslintrc", cmtCreateProject, false},
                                          {"Hide", cmtHide, true}}));
    // Called directly, past the disabled item, so the click handler has to refuse by itself. With
    // an empty project folder the bare file name would otherwise land in the current folder.
    Frame.ConfigMenuClick(cmtCreateProject);
    EXPECT_TRUE(Opened.empty());
    EXPECT_FALSE(std::filesystem::exists(".eslintrc")) << "nothing made in the current folder";
    Frame.ConfigMenuClick(cmtHide);
    EXPECT_EQ(Hides, 1);
}

TEST_F(ConfigMenuTest, EditUserOpensCopiesTheDefaultOrCreatesAnEmptyFile) {
    // No default shipped: an empty file.
    Frame.ConfigMenuClick(cmtEditUser);
    ASSERT_EQ(Opened, std::vector<std::string>{Home() + ".eslintrc"});
    EXPECT_TRUE(std::filesystem::exists(Home() + ".eslintrc"));
    EXPECT_EQ(TIsolatedUser::ReadFile(Home() + ".eslintrc"), "");
    // Removed so that the next click has to create the file again, this time with a default to
    // copy.
    std::filesystem::remove(Home() + ".eslintrc");
    // The program's default is copied.
    TIsolatedUser::WriteFile(Prog + "DefaultFiles/User/.eslintrc", "{\"rules\":{}}");
    Frame.ConfigMenuClick(cmtEditUser);
    EXPECT_EQ(TIsolatedUser::ReadFile(Home() + ".eslintrc"), "{\"rules\":{}}");
    // An existing user file matching the mask opens as it is.
    TIsolatedUser::WriteFile(Home() + ".eslintrc.json", "{}");
    // Leaves .eslintrc.json as the only file in the home folder that matches the mask.
    std::filesystem::remove(Home() + ".eslintrc");
    Opened.clear();
    EXPECT_EQ(std::get<0>(Items()[0]), "Edit user .eslintrc.json");
    Frame.ConfigMenuClick(cmtEditUser);
    EXPECT_EQ(Opened, std::vector<std::string>{Home() + ".eslintrc.json"});
    // The program's default is still there, but a matching user file keeps it from being copied.
    EXPECT_FALSE(std::filesystem::exists(Home() + ".eslintrc"));
}

TEST_F(ConfigMenuTest, ProjectItemsCreateFromTheUsersFileOrEdit) {
    SetActiveProjectDir(Project);
    TIsolatedUser::WriteFile(Home() + ".eslintrc", "user settings");
    EXPECT_EQ(std::get<0>(Items()[1]), "Create project .eslintrc");
    EXPECT_TRUE(std::get<2>(Items()[1]));
    Frame.ConfigMenuClick(cmtCreateProject);
    EXPECT_EQ(Opened, std::vector<std::string>{Project + ".eslintrc"});
    EXPECT_EQ(TIsolatedUser::ReadFile(Project + ".eslintrc"), "user settings") << "copied from the user's file";
    // The same place in the menu changes from creating to editing once the project's file exists,
    // and its tag changes with it.
    EXPECT_EQ(std::get<0>(Items()[1]), "Edit project .eslintrc");
    EXPECT_EQ(std::get<1>(Items()[1]), cmtEditProject);
    // Differs from the user's file, so a second copy over it would show.
    TIsolatedUser::WriteFile(Project + ".eslintrc", "project settings");
    Frame.ConfigMenuClick(cmtEditProject);
    EXPECT_EQ(TIsolatedUser::ReadFile(Project + ".eslintrc"), "project settings") << "an existing file is not replaced";
    // The documentation item only with an address.
    EXPECT_EQ(Items().size(), 3u);
    // An address is all that the fourth item needs to appear.
    Config->SetDocFile("https://example.invalid/docs");
    ASSERT_EQ(Items().size(), 4u);
    EXPECT_EQ(std::get<0>(Items()[3]), "Documentation");
    EXPECT_EQ(std::get<1>(Items()[3]), cmtDocumentation);
}

}  // namespace
}  // namespace orvik::test
