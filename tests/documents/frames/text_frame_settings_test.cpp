// The text frame's settings and conveniences: EditorConfig of the application and of the document
// (watched on disk), the status bar's panels and clicks, the EditorConfig menu, incremental search
// and the marks of a find, bracket marks drawn on the editor, the match-bracket command, the
// go-to commands and context help.
#include "documents/support/text_frame_fixture.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QTest>

#include <sys/stat.h>

#include <chrono>

#include "codemodel/languages/lang_options.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/registries/project_hooks.h"
#include "documents/files/file_monitor.h"
#include "documents/frames/help_hooks.h"
#include "documents/search/search_settings.h"
#include "documents/text/bracket_search.h"
#include "editor/gui/lexer/highlighter_install.h"
#include "editor/gui/text/editor_text_routines.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "widgets/dialogs/dialog_hooks.h"

using namespace orvik;
using namespace orvik::test;
using Sci = QsciScintillaBase;

namespace {

class SettingsTest : public TextFrameTest {
protected:
    void TearDown() override {
        DialogHooks() = TDialogHooks();
        HelpHooks() = THelpHooks();
        SetActiveProject(nullptr);
        TextFrameTest::TearDown();
        StopFileMonitor();
        ResetSearchSettings();
    }
    std::string AppConfig() { return GetVendorCommonFolder(true) + ".editorconfig"; }
    void WaitFor(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < deadline) TTestMainForm::Idle(), CheckSynchronize(20);
    }
    // Answers the next choice popup with the item whose text is Text.
    void AnswerPopup(const std::string& text) {
        DialogHooks().Popup = [text](QMenu& menu, const QPoint&) -> QAction* {
            for (QAction* a : menu.actions())
                if (a->text().toStdString() == text) return a;
            return nullptr;
        };
    }
    void Click(TfmeChild* f, int panel, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(f->StatusBar(), button, {}, f->StatusBar()->PanelRect(panel).center());
    }
    void Command(TfmeChild* f, TSynEditorCommand c, const std::string& ch = std::string()) {
        f->Editor()->CommandProcessor(c, ch);
    }
    void SetProject(const std::string& folder) {
        auto project = std::make_shared<TProjectBase>();
        project->SetRootDir(folder);
        SetActiveProject(project);
    }
};

// Help for HTML: the keyword at the caret and its topic in "htm4.01".
class HelpOpts : public TCustomLangOpts {
public:
    explicit HelpOpts(uint8_t kind) { LangKind = kind; }
    bool IsKeywordAtCaret(TLangsItemInfo&) override { return true; }
    void GetHelpTopic(TLangsItemInfo& info, std::string& topic, std::string& helpFile) override {
        topic = info.ContextName;
        helpFile = "htm4.01";
    }
};

}  // namespace

TEST_F(SettingsTest, EditorConfigOfTheApplicationAndOfTheDocument) {
    TIsolatedUser::WriteFile(AppConfig(), "root = true\n[*]\nindent_style = tab\nindent_size = 8\n");
    TIsolatedUser::WriteFile(Path("proj/.editorconfig"), "root = true\n[*]\nindent_size = 2\nend_of_line = crlf\n");
    const std::string path = Write("proj/a.js", "function a() {\n    b();\n}\n");
    TfmeChild* f = Form->Open(path);
    EXPECT_EQ(f->Editor()->GetIndentSize(), 2);
    EXPECT_EQ(Panel(f, spLineBreaks), "Win");  // not detected again from the LF file
    EXPECT_TRUE(f->EditorConfigFlags & 0x02);
    EXPECT_TRUE(f->EditorConfigFlags & 0x10);
    EXPECT_FALSE(f->EditorConfigFlags & 0x08);
    EXPECT_FALSE(f->Editor()->GetUseTabs());  // the space-indented text decides

    // A charset of the document's file is used by the next load.
    TIsolatedUser::WriteFile(path, "caf\xE9\n");
    TIsolatedUser::WriteFile(Path("proj/.editorconfig"), "root = true\n[*]\nindent_size = 2\ncharset = latin1\n");
    f->ApplyEditorSettings(true);
    EXPECT_TRUE(f->EditorConfigFlags & 0x04);
    f->LoadFromFile(path, "", nullptr);
    EXPECT_EQ(f->Encoding(), "ansi");
    EXPECT_EQ(f->Editor()->GetText(), "caf\xC3\xA9\n");

    // Saving a watched ".editorconfig" applies the settings again, without the "Editor" section.
    GetCachedIniFile(GetVendorCommonIniFileName())->WriteBool("Editor", "Gutter", false);
    TIsolatedUser::WriteFile(Path("proj/.editorconfig"), "root = true\n[*]\nindent_size = 3\n");
    WaitFor([&] { return f->Editor()->GetIndentSize() == 3; });
    EXPECT_EQ(f->Editor()->GetIndentSize(), 3);
    EXPECT_TRUE(f->Editor()->GutterVisible()) << f->FileTypeApplications;
    Form->Close(f);

    // An untitled document without a project gets only the application-wide values.
    TfmeChild* u = Form->Open("Untitled1.js");
    EXPECT_EQ(u->EditorConfigFlags, 0);
    EXPECT_EQ(u->Editor()->GetIndentSize(), 8);
    EXPECT_EQ(u->EditorConfigPath(), "");
}

TEST_F(SettingsTest, StatusBarPanelsAndClicks) {
    const std::string path = Write("s.txt", "one\ntwo\n");
    TfmeChild* f = Form->Open(path);
    Sci(f, Sci::SCI_GOTOPOS, 6);
    f->UpdateStatusBar();
    EXPECT_EQ(Panel(f, spCaret), "2: 3");
    EXPECT_EQ(Panel(f, spInsertMode), "INS");
    EXPECT_EQ(Panel(f, spModified), "");
    EXPECT_EQ(Panel(f, spReadOnly), "Writable");
    EXPECT_EQ(Panel(f, spEditorConfig), "Config");

    // Panel 3 toggles overwrite; a right click does nothing.
    Click(f, spInsertMode, Qt::RightButton);
    EXPECT_EQ(Panel(f, spInsertMode), "INS");
    Click(f, spInsertMode);
    EXPECT_EQ(Panel(f, spInsertMode), "OVR");
    EXPECT_TRUE(f->Editor()->overwriteMode());
    Click(f, spInsertMode);

    // Panel 2 of an unmodified document toggles the file's permission and the editor.
    Click(f, spReadOnly);
    struct stat st {};
    ::stat(path.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0222, 0u);
    EXPECT_TRUE(f->Editor()->isReadOnly());
    EXPECT_EQ(Panel(f, spReadOnly), "ReadOnly");
    Click(f, spReadOnly);
    ::stat(path.c_str(), &st);
    EXPECT_NE(st.st_mode & S_IWUSR, 0u);
    EXPECT_FALSE(f->Editor()->isReadOnly());
    // Of a modified one nothing.
    Type(f, "x");
    EXPECT_EQ(Panel(f, spModified), "Modified");
    Click(f, spReadOnly);
    ::stat(path.c_str(), &st);
    EXPECT_NE(st.st_mode & S_IWUSR, 0u);
    EXPECT_FALSE(f->Editor()->isReadOnly());
    f->Undo();

    // Panel 4 runs the window's encoding command; a panel-5 choice converts the file's breaks.
    Click(f, spEncoding);
    EXPECT_EQ(Form->EncodingCommands, 1);
    AnswerPopup("Windows");
    Click(f, spLineBreaks);
    EXPECT_EQ(Panel(f, spLineBreaks), "Win");
    EXPECT_EQ(Read(path), "one\r\ntwo\r\n");
}

TEST_F(SettingsTest, TheEditorConfigMenu) {
    TIsolatedUser::WriteFile(AppConfig(), "root = true\n[*]\nindent_style = space\nindent_size = 4\n");
    std::filesystem::create_directories(Path("project"));
    SetProject(Path("project"));
    const std::string path = Write("project/t.txt", "a\n\tb\n\t\tc\n");
    TfmeChild* f = Form->Open(path);
    EXPECT_EQ(f->EditorConfigMenuText(),
              "All Options,-,Edit Application \".editorconfig\",Create Project \".editorconfig\",-,"
              "Adjust Indent Style (space 4)");
    // Create copies the application-wide file into the project folder and opens it.
    AnswerPopup("Create Project \".editorconfig\"");
    Click(f, spEditorConfig);
    EXPECT_EQ(Read(Path("project/.editorconfig")), Read(AppConfig()));
    ASSERT_EQ(Form->Frames().size(), 2u);
    EXPECT_EQ(Form->Frames().back()->GetFileName(), Path("project/.editorconfig"));
    EXPECT_NE(f->EditorConfigMenuText().find("Edit Project"), std::string::npos);
    Form->Close(Form->Frames().back());
    Form->Activate(f);

    // Adjust converts the indentation as one undo step.
    f->EditorConfigMenuChoice(5);
    EXPECT_EQ(f->Editor()->GetText(), "a\n    b\n        c\n");
    f->Undo();
    EXPECT_EQ(f->Editor()->GetText(), "a\n\tb\n\t\tc\n");
    // All Options opens the options at the editor's page.
    f->EditorConfigMenuChoice(0);
    ASSERT_EQ(Form->OptionsPages.size(), 1u);
    EXPECT_EQ(Form->OptionsPages[0], "Editor");

    // Without a project the project item does nothing.
    SetActiveProject(nullptr);
    const size_t frames = Form->Frames().size();
    f->EditorConfigMenuChoice(3);
    EXPECT_EQ(Form->Frames().size(), frames);
}

TEST_F(SettingsTest, IncrementalSearch) {
    const std::string path = Write("i.txt", "xx ab yy Ab zz ab\nab end\n");
    TfmeChild* f = Form->Open(path);
    TSourceEditor& ed = *f->Editor();
    Sci(f, Sci::SCI_GOTOPOS, 18);  // start of line 2
    f->StartIncrementalSearch();
    EXPECT_TRUE(f->IncrementalSearchActive());
    Command(f, ecChar, "a");
    Command(f, ecChar, "b");
    EXPECT_EQ(ed.Sci(Sci::SCI_GETSELECTIONSTART), 18);
    EXPECT_EQ(ed.Sci(Sci::SCI_GETSELECTIONEND), 20);
    EXPECT_TRUE(f->StatusBar()->Simple());
    EXPECT_EQ(f->StatusBar()->SimpleText(), "Searching: ab");
    EXPECT_EQ(f->MarkCount(), 4);
    // A character that matches nothing keeps the match and the text.
    Command(f, ecChar, "q");
    EXPECT_EQ(f->IncrementalSearchText(), "ab");
    EXPECT_EQ(ed.Sci(Sci::SCI_GETSELECTIONSTART), 18);
    // Backspace shortens the text.
    Command(f, ecDeleteLastChar);
    EXPECT_EQ(f->IncrementalSearchText(), "a");
    Command(f, ecChar, "b");
    // The command again finds the previous occurrence.
    f->StartIncrementalSearch();
    EXPECT_EQ(ed.Sci(Sci::SCI_GETSELECTIONSTART), 15);
    EXPECT_EQ(f->IncrementalSearchText(), "ab");
    // Escape empties the text and the caret returns to the start.
    Command(f, ecChar, "\x1b");
    EXPECT_EQ(f->IncrementalSearchText(), "");
    EXPECT_EQ(ed.CaretPos(), 15);
    EXPECT_EQ(f->MarkCount(), 0);
    // Enter ends it.
    Command(f, ecChar, "a");
    Command(f, ecLineBreak);
    EXPECT_FALSE(f->IncrementalSearchActive());
    EXPECT_FALSE(f->StatusBar()->Simple());
    EXPECT_EQ(ed.GetText(), "xx ab yy Ab zz ab\nab end\n");

    // Another command ends the search and then runs.
    f->StartIncrementalSearch();
    const int caret = ed.CaretPos();
    Command(f, ecLineEnd);
    EXPECT_FALSE(f->IncrementalSearchActive());
    EXPECT_NE(ed.CaretPos(), caret);
    // Deactivation ends it.
    f->StartIncrementalSearch();
    TfmeChild* g = Form->Open(Write("j.txt", ""));
    EXPECT_FALSE(f->IncrementalSearchActive());
    (void)g;
}

TEST_F(SettingsTest, AFindMarksEveryMatchUntilTheCaretMoves) {
    TfmeChild* f = Form->Open(Write("m.txt", "ab ab\nab\nxx\n"));
    SearchSettings().SearchText = "ab";
    f->DoSearch(false, false, false);
    EXPECT_TRUE(f->SearchMarkShown());
    EXPECT_EQ(f->MarkCount(), 3);
    Sci(f, Sci::SCI_GOTOPOS, Sci(f, Sci::SCI_POSITIONFROMLINE, 2));
    f->UpdateStatusBar();
    EXPECT_FALSE(f->SearchMarkShown());
    EXPECT_EQ(f->MarkCount(), 0);
}

TEST_F(SettingsTest, BracketsAreDrawnOnTheEditor) {
    TfmeChild* f = Form->Open(Write("b.js", "var q = (1 + [2, 3]);\nvar m = (a];\n"));
    TSourceEditor& ed = *f->Editor();
    // Whether the character cell at Pos shows Color somewhere.
    auto cellShows = [&](long pos, const QColor& color) {
        QApplication::processEvents();
        const QImage shot = ed.grab().toImage();
        const QPoint vp = ed.viewport()->mapTo(&ed, QPoint(0, 0));
        const int x0 = int(ed.Sci(Sci::SCI_POINTXFROMPOSITION, 0UL, pos)) + vp.x();
        const int x1 = int(ed.Sci(Sci::SCI_POINTXFROMPOSITION, 0UL, pos + 1)) + vp.x();
        const int y0 = int(ed.Sci(Sci::SCI_POINTYFROMPOSITION, 0UL, pos)) + vp.y();
        const int h = int(ed.Sci(Sci::SCI_TEXTHEIGHT, 0UL));
        const double sx = double(shot.width()) / ed.width(), sy = double(shot.height()) / ed.height();
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x1; ++x)
                if (shot.pixelColor(int(x * sx), int(y * sy)) == color) return true;
        return false;
    };
    const QColor yellow(255, 255, 0), red(255, 0, 0), white(255, 255, 255);
    // Inside "[2, 3]": the enclosing pair on yellow.
    Sci(f, Sci::SCI_GOTOPOS, 15);
    f->UpdateBrackets();
    EXPECT_EQ(f->BracketPairs().EnclosingOpen, (TBracketPos{14, 1, 2}));
    EXPECT_EQ(f->BracketPairs().EnclosingClose, (TBracketPos{19, 1, 2}));
    EXPECT_TRUE(cellShows(13, yellow));
    EXPECT_TRUE(cellShows(18, yellow));
    EXPECT_FALSE(cellShows(8, yellow));
    // After "]" of "(a]": the mismatched pair on red with white text.
    const long line2 = Sci(f, Sci::SCI_POSITIONFROMLINE, 1);
    Sci(f, Sci::SCI_GOTOPOS, line2 + 11);
    f->UpdateBrackets();
    EXPECT_TRUE(f->BracketPairs().AdjacentMismatch);
    EXPECT_TRUE(cellShows(line2 + 8, red));
    EXPECT_TRUE(cellShows(line2 + 8, white));
    EXPECT_TRUE(cellShows(line2 + 10, red));
    EXPECT_FALSE(cellShows(13, yellow));
}

TEST_F(SettingsTest, MatchBracketInEachSituation) {
    TfmeChild* f = Form->Open(Write("mb.js", "f(a, [b], c);\n"));
    struct Case {
        int caret;   // 0-based offset
        int target;  // where the caret goes
    } cases[] = {
        {2, 11},  // after "(": onto the enclosing ")"
        {11, 2},  // at ")": just after the enclosing "("
        {8, 6},   // after "]": just after the adjacent "["
        {5, 7},   // at "[": onto the adjacent "]"
        {3, 2},   // elsewhere inside: just after the enclosing "("
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caret);
        Sci(f, Sci::SCI_GOTOPOS, c.caret);
        f->FindMatchingBracket();
        EXPECT_EQ(f->Editor()->CaretPos(), c.target);
    }
}

// The marks are found again whenever what they depend on changes, also while the caret stays
// where it is (an edit after it, the highlighter), and the idle pass keeps them right.
TEST_F(SettingsTest, BracketMarksFollowEveryChangeAtTheSameCaret) {
    TfmeChild* f = Form->Open(Write("bm.js", "f(a, [b]);\ng(c);\n"));
    TSourceEditor& ed = *f->Editor();
    auto fresh = [&] {
        const long pos = ed.CaretPos();
        const long line = Sci(f, Sci::SCI_LINEFROMPOSITION, pos);
        const int x = int(pos - Sci(f, Sci::SCI_POSITIONFROMLINE, line)) + 1;
        return FindBracketPairs(f->BracketLines(), x, int(line) + 1);
    };
    auto insert = [&](long at, const char* text) { ed.SendScintilla(Sci::SCI_INSERTTEXT, (unsigned long)at, text); };
    struct Step {
        const char* what;
        std::function<void()> change;
        TBracketPos open, close;  // the enclosing pair expected
        bool mismatch;
    } steps[] = {
        {"caret after a", [&] { Sci(f, Sci::SCI_GOTOPOS, 3); }, {2, 1, 1}, {9, 1, 1}, false},
        {"nothing changed", [] {}, {2, 1, 1}, {9, 1, 1}, false},
        {"a closing bracket typed after the caret", [&] { insert(4, ")"); }, {2, 1, 1}, {5, 1, 1}, false},
        {"and taken away again", [&] { Sci(f, Sci::SCI_DELETERANGE, 4, 1); }, {2, 1, 1}, {9, 1, 1}, false},
        {"the closing bracket commented out", [&] { insert(8, "//"); }, {2, 1, 1}, {}, true},
        {"undone", [&] { Sci(f, Sci::SCI_UNDO); Sci(f, Sci::SCI_GOTOPOS, 3); }, {2, 1, 1}, {9, 1, 1}, false},
        {"a line added above", [&] { insert(0, "x;\n"); Sci(f, Sci::SCI_GOTOPOS, 6); }, {2, 2, 1}, {9, 2, 1},
         false},
        {"no highlighter", [&] { SetEditorHighlighter(ed, nullptr); }, {}, {}, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        for (int pass = 0; pass < 3; ++pass) {
            f->UpdateBrackets();
            TTestMainForm::Idle();
            EXPECT_EQ(f->BracketPairs(), fresh());
            EXPECT_EQ(f->BracketPairs().EnclosingOpen, step.open);
            EXPECT_EQ(f->BracketPairs().EnclosingClose, step.close);
            EXPECT_EQ(f->BracketPairs().EnclosingMismatch, step.mismatch);
        }
    }
}

TEST_F(SettingsTest, GoToCommands) {
    std::string text;
    for (int i = 1; i <= 400; ++i) text += "line " + std::to_string(i) + "\n";
    TfmeChild* f = Form->Open(Write("g.txt", text));
    TSourceEditor& ed = *f->Editor();
    const int lines = LinesInWindow(ed);
    ASSERT_GT(lines, 5);
    // The caret's line was in view: no centring, the editor scrolls just enough.
    Sci(f, Sci::SCI_SETFIRSTVISIBLELINE, 0);
    Sci(f, Sci::SCI_GOTOPOS, 0);
    f->FrameMessage(19, Sci(f, Sci::SCI_POSITIONFROMLINE, 249) + 2);
    EXPECT_EQ(f->CaretPoint(), (TPoint{3, 250}));
    EXPECT_EQ(TopLine(ed), 250 - lines + 1);
    // It was out of view: centred.
    Sci(f, Sci::SCI_SETFIRSTVISIBLELINE, 0);
    f->FrameMessage(19, Sci(f, Sci::SCI_POSITIONFROMLINE, 99));
    EXPECT_EQ(f->CaretPoint().Y, 100);
    EXPECT_EQ(TopLine(ed), 100 - lines / 2);
    // 20: column 1 of the line, centred.
    f->FrameMessage(20, 300);
    EXPECT_EQ(f->CaretPoint(), (TPoint{1, 300}));
    EXPECT_EQ(TopLine(ed), 300 - lines / 2);
    // 1025: the run and debug commands are read again.
    EXPECT_FALSE(f->CanRun());
    TextFrameHooks().HasRunCommand = [](uint8_t, bool debug) { return !debug; };
    f->FrameMessage(1025, 0);
    EXPECT_TRUE(f->CanRun());
    EXPECT_FALSE(f->CanDebug());
}

TEST_F(SettingsTest, F1AsksTheHelpOfTheCaretLanguage) {
    TfmeChild* f = Form->Open(Write("h.html", "<html>\n<div>text</div>\n</html>\n"));
    GetLangsOptsList()->Add(std::make_unique<HelpOpts>(f->GetLanguage()));
    std::vector<std::pair<std::string, std::string>> asked;
    HelpHooks().ShowHelpTopic = [&](const std::string& name, const std::string& topic) { asked.emplace_back(name, topic); };
    Sci(f, Sci::SCI_GOTOPOS, Sci(f, Sci::SCI_POSITIONFROMLINE, 1) + 2);
    EXPECT_TRUE(f->ExecuteHelp());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, "htm4.01");
    EXPECT_EQ(asked[0].second, "div");
}
