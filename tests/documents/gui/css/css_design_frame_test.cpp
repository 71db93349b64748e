// The CSS designer on its own editor: the generated preview page, the selector, the preview file,
// its settings in the user's settings file, following the editor's first line, and links.
#include "documents/gui/css/css_design_frame.h"

#include <gtest/gtest.h>

#include <QComboBox>

#include <filesystem>
#include <fstream>

#include "documents/gui/design/design_view.h"
#include "documents/gui/proptree/tv_prop_frame.h"
#include "editor/gui/source_editor/source_editor.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "libmodels/markup/dm_html.h"
#include "documents/support/design_page.h"
#include "support/user_env_fixture.h"
#include "widgets/controls/history_combo.h"
#include "widgets/trees/string_tree.h"

namespace orvik {
namespace {

// Each fixture test drives a real TCssDesignFrame inside a plain parent widget, with the program
// folder placed in a temporary user directory. The body sets the frame's public fields or calls
// its setters, then reads back the page text, callback counts, stored settings or the property
// tree. The shared HTML model is dropped before and after each such test, so none inherits
// another's state. The selector parser is tested alone, without the fixture.
std::string ReadAll(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// User is declared first and so destroyed last: the temporary folder outlives the widgets that use
// files in it.
class CssDesignTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(User.Tmp.Path() + "/prog");
        // A link is enough to make the built data tables appear under the temporary program folder
        // without copying them.
        std::filesystem::create_directory_symlink(ORVIK_BINARY_DIR "/data", User.Tmp.Path() + "/prog/data");
        SetProgramFolder(User.Tmp.Path() + "/prog/");
        // Dropped only after the program folder is set, so the model dmHtml() hands out next is
        // not one left by an earlier test.
        FreeDmHtml();
        dmHtml().SetCssLevel(2);
        Parent.resize(900, 700);
        Design = new TCssDesignFrame(&Parent);
        Design->Initialize();
    }
    void TearDown() override {
        // The frame goes first, while its settings, the model and the program folder are still in
        // place. A test that deleted it itself leaves null here, which delete ignores.
        delete Design;
        RemoveCachedIniFile(GetUserIniFileName());
        FreeDmHtml();
        SetProgramFolder("");
    }
    TIsolatedUser User;
    QWidget Parent;
    TCssDesignFrame* Design = nullptr;
};

TEST(CssSelectorTest, PartsOfTheFirstSelector) {
    // Only the text before the comma counts, so "em" adds no part. The space splits the rest in
    // two: "div.note" has kind 2 with a class name, and "p:hover" has kind 0 with the pseudo-class
    // kept out of Tag.
    const TSelectorRecArray parts = ParseSelector("div.note p:hover, em");
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].Kind, 2);
    EXPECT_EQ(parts[0].Tag, "div");
    EXPECT_EQ(parts[0].Name, "note");
    EXPECT_EQ(parts[1].Kind, 0);
    EXPECT_EQ(parts[1].Tag, "p");
    const TSelectorRecArray id = ParseSelector(" #main ");
    ASSERT_EQ(id.size(), 1u);
    EXPECT_EQ(id[0].Kind, 1);
    EXPECT_EQ(id[0].Tag, "");
    EXPECT_EQ(id[0].Name, "main");
}

TEST_F(CssDesignTest, TheGeneratedPreviewPage) {
    Design->LinkTag = "<link rel=\"stylesheet\" type=\"text/css\" href=\"/w/a.css\">";
    Design->SelectorParts = ParseSelector("div.note p");
    std::string page = Design->BuildPreviewPage();
    EXPECT_NE(page.find("<head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
                        "<link rel=\"stylesheet\" type=\"text/css\" href=\"/w/a.css\"></head>"),
              std::string::npos)
        << page;
    // A descendant selector becomes nested elements: the outer part carries its class, and the
    // innermost holds the sample text with its tag in capitals.
    EXPECT_NE(page.find("<body><div class=note><p>Element P</p></div></body>"), std::string::npos) << page;
    // With no tag in the selector, a div stands in and takes the id.
    Design->SelectorParts = ParseSelector("#main");
    page = Design->BuildPreviewPage();
    EXPECT_NE(page.find("<body><div id=main>Element DIV</div></body>"), std::string::npos) << page;
    // A sample body replaces the elements made from the selector, although SelectorParts still
    // holds "#main".
    Design->SampleBody = "<b>x</b>";
    EXPECT_NE(Design->BuildPreviewPage().find("<body><b>x</b></body>"), std::string::npos);

    // Refreshing writes the page to the frame's own temporary file and shows it.
    Design->SampleBody.clear();
    Design->RefreshPreview();
    EXPECT_EQ(ReadAll(Design->TempFile), Design->BuildPreviewPage());
    EXPECT_TRUE(Design->Navigated);
    // Loading is asynchronous, so the script must wait for the page; its result comes back as
    // JSON, hence the quotes around DIV.
    ASSERT_TRUE(test::WaitIdle(Design->Browser));
    EXPECT_EQ(test::RunJs(Design->Browser, "return document.getElementById('main').tagName;"), "\"DIV\"");
    // Copied because the field dies with the frame, and the name is still needed to look for the
    // file.
    const std::string temp = Design->TempFile;
    delete Design;
    Design = nullptr;
    EXPECT_FALSE(std::filesystem::exists(temp)) << "the page goes with the frame";
}

TEST_F(CssDesignTest, SelectorAndPreviewFile) {
    int changes = 0, previewChanges = 0;
    Design->OnSelectorChange = [&](TCssDesignFrame*) { ++changes; };
    Design->OnPreviewFileChange = [&](TCssDesignFrame*, std::string&) { ++previewChanges; };
    Design->SetSelector("  p.x ");
    // The first call trims its text to "p.x"; this one differs only in case, so the earlier
    // spelling stays and the callback is not run again.
    Design->SetSelector("P.X");
    EXPECT_EQ(Design->Selector, "p.x");
    EXPECT_EQ(changes, 1) << "the same selector in another case is no change";

    const std::string page = User.Tmp.Path() + "/page.html";
    TIsolatedUser::WriteFile(page, "<html><body><p>hi</p></body></html>");
    Design->SetPreviewFile(page);
    EXPECT_EQ(Design->PreviewFile, page);
    Design->SetPreviewFile(page);
    EXPECT_EQ(previewChanges, 1) << "the same name changes nothing";
    // No file of this name was written; a different name is enough to report the change.
    Design->SetPreviewFile(User.Tmp.Path() + "/PAGE.html");
    EXPECT_EQ(previewChanges, 2) << "another letter case is another file here";
}

TEST_F(CssDesignTest, SettingsKeepTheFileList) {
    Design->LoadSettings("TestDesigner", false);
    EXPECT_EQ(Design->cmbWBfiles->count(), 0) << "absent settings: an empty list";
    EXPECT_EQ(Design->PreviewFile, "");

    // The space and comma in the first name show that the stored list is not split at such
    // characters.
    const std::vector<std::string> files = {"/w/my page, one.html", "/w/b.html"};
    Design->cmbWBfiles->SetHistoryItems(files);
    Design->cmbWBfiles->setCurrentIndex(1);
    Design->SaveSettings();
    // Forgetting the cached settings makes the second frame depend on what reached the disk, not
    // on a copy in memory.
    RemoveCachedIniFile(GetUserIniFileName());

    TCssDesignFrame again(&Parent);
    again.Initialize();
    again.LoadSettings("TestDesigner", false);
    EXPECT_EQ(again.cmbWBfiles->HistoryItems(), files);
    EXPECT_EQ(again.cmbWBfiles->currentIndex(), 1);
    // The preview file is not set directly anywhere here; it follows from the restored list index
    // 1.
    EXPECT_EQ(again.PreviewFile, "/w/b.html");
    again.SettingsSection.clear();  // nothing more to store
}

TEST_F(CssDesignTest, FollowingTheEditorAndItsLinks) {
    Design->FollowEditor = true;
    Design->Editor->setFocus();
    Design->Editor->SetText("p{ color: red; }\n");
    // Called directly, so the test does not depend on when the editor reports a change.
    Design->fmeWBseChange(true);
    EXPECT_EQ(Design->Selector, "p");
    Design->Editor->SetText("nosuchtag { color: red; }\n");
    Design->fmeWBseChange(true);
    EXPECT_EQ(Design->Selector, "p") << "a word that is no tag is not taken";

    Design->Editor->SetText("p { color: red; }\n");
    // Offset 5 is the "o" after the "c" of "color", a property name and so a link; offset 13 is
    // the "d" of "red", a value, which is not.
    EXPECT_TRUE(Design->IsLinkAt(5));
    EXPECT_FALSE(Design->IsLinkAt(13));
    Parent.show();
    Design->ClickLinkAt(5);
    // Stops the test here if no row took the focus, since the next line reads through the pointer.
    ASSERT_TRUE(Design->fmeProp->tv1->FocusedNode());
    EXPECT_EQ(Design->fmeProp->tv1->FocusedNode()->Data.Name, "color");
}

}  // namespace
}  // namespace orvik
