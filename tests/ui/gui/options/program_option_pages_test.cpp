/*
 * Exercises the program's option pages, first in a bare dialog built by the fixture and then in
 * the real options dialog. Open() creates the pages, loads the settings and shows the highlighter
 * page; a test changes controls, calls SaveOptions and reads the ini files back. The pages share
 * one State, which holds the selected highlighter, the modified flag and a single preview editor
 * that moves to the page in front. Ini files are cached, so the cache is cleared where a test must
 * see or replace what is on disk.
 */
#include "ui/gui/options/program_option_pages.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "documents/browsers/installed_browsers.h"
#include "editor/gui/lexer/highlighter_install.h"
#include "editor/gui/lexer/lexer_adapter.h"
#include "editor/gui/source_editor/editor_control.h"
#include "editor/settings/highlighter_colors.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "platform/synedit/custom_highlighter.h"
#include "support/scoped_test_user.h"
#include "support/user_env_fixture.h"
#include "ui/options/program_options.h"
#include "widgets/controls/color_box.h"
#include "widgets/controls/history_combo.h"
#include "widgets/dialogs/dialog_hooks.h"
#include "widgets/dialogs/message_dialogs.h"

namespace orvik::test {
namespace {

class ProgramOptionPagesTest : public ::testing::Test {
protected:
    TIsolatedUser User;
    TScopedTestUser Short;
    std::vector<std::string> Messages;
    std::unique_ptr<QDialog> Dialog;
    QTabWidget* Tabs = nullptr;
    std::unique_ptr<TProgramOptionsPages> Pages;

    void SetUp() override {
        FinalizeHighlighterColors();
        // Records the text and answers OK at once, so no real message box can block a test.
        DialogHooks().MessageDlg = [this](const TMsgDlgRequest& r) {
            Messages.push_back(r.Text);
            return mrOk;
        };
    }
    void TearDown() override {
        // Destroying the tab widget can still change its current page, and the connected handler
        // uses Pages, which is gone by then. The connection is therefore cut first.
        if (Dialog) QObject::disconnect(Tabs, nullptr, Dialog.get(), nullptr);
        // The pages object was built on Tabs, which the dialog owns, so it goes before the dialog.
        Pages.reset();
        Dialog.reset();
        DialogHooks().MessageDlg = nullptr;
        // A test may install hooks that refer to its own local variables, so they must not outlive
        // it.
        OptionsShellHooks() = TOptionsShellHooks();
        FinalizeHighlighterColors();
        ClearBrowserCache();
    }
    IPtr<IFPThreadIniFileUTF8> Config() { return GetCachedIniFile(GetUserIniFileName()); }
    // The tabs are added before the signal is connected, since adding the first one already
    // changes the current page and nothing has been loaded yet. LoadOptions comes before the
    // dialog is shown.
    void Open() {
        Dialog = std::make_unique<QDialog>();
        Tabs = new QTabWidget(Dialog.get());
        (new QVBoxLayout(Dialog.get()))->addWidget(Tabs);
        Pages = std::make_unique<TProgramOptionsPages>(Tabs);
        for (TProgramOptionsPage* p : Pages->Pages()) Tabs->addTab(p, QString::fromStdString(p->Caption()));
        QObject::connect(Tabs, &QTabWidget::currentChanged, Dialog.get(),
                         [this](int i) { Pages->PageChanged(Tabs->widget(i)); });
        Pages->LoadOptions(Config().get());
        Dialog->show();
        Tabs->setCurrentWidget(Pages->Highlighters);
        // Called directly as well, because no signal comes when the highlighter page is already
        // the current one.
        Pages->PageChanged(Pages->Highlighters);
    }
    // DialogClose stores the closing state and needs the pages alive, so it comes first. Tabs
    // dangles afterwards; TearDown checks Dialog before touching it.
    void Close() {
        Pages->DialogClose(Config().get());
        QObject::disconnect(Tabs, nullptr, Dialog.get(), nullptr);
        Pages.reset();
        Dialog.reset();
    }
    void SelectLanguage(const std::string& name) {
        QComboBox* c = Pages->Highlighters->cmbHighlighter;
        const int i = c->findText(QString::fromStdString(name));
        ASSERT_GE(i, 0) << name;
        c->setCurrentIndex(i);
        // Changing the index in code does not count as a user's choice, so the page is told to
        // show the language explicitly. The attribute box below needs no such call.
        Pages->Highlighters->ShowHighlighter(true);
    }
    void SelectAttribute(const std::string& caption) {
        QComboBox* c = Pages->Highlighters->cmbAttr;
        const int i = c->findText(QString::fromStdString(caption));
        ASSERT_GE(i, 0) << caption;
        c->setCurrentIndex(i);
    }
    TSynCustomHighlighter* Selected() { return Pages->State.Selected->Highlighter; }
    // Looks among the attributes of the selected language only and gives null when the caption is
    // not there. The attribute belongs to the highlighter.
    TSynHighlighterAttributes* Attribute(const std::string& caption) {
        TSynCustomHighlighter* hl = Selected();
        for (int i = 0; i < hl->AttrCount(); ++i)
            if (hl->Attribute(i)->Caption() == caption) return hl->Attribute(i);
        return nullptr;
    }
    // Returns the raw text from the section's header up to the line break before the next header,
    // or to the end of the file for the last section; a missing section gives an empty string.
    // With [Editor], A=1, [Help], B=2 on four lines, "Editor" gives the first two. Comparing raw
    // text also catches changes in order or format.
    static std::string Section(const std::string& file, const std::string& section) {
        std::string text = TIsolatedUser::ReadFile(file), out;
        const size_t start = text.find("[" + section + "]");
        if (start == std::string::npos) return out;
        const size_t end = text.find("\n[", start + 1);
        return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }
};

TEST_F(ProgramOptionPagesTest, HighlighterStylesColoursResetAndTheAttributeAtTheCaret) {
    Open();
    EXPECT_EQ(Pages->Highlighters->cmbHighlighter->count(), 16);
    SelectLanguage("Javascript");
    TqxSynEdit* preview = Pages->State.PreviewEditor;
    ASSERT_EQ(preview->parentWidget(), Pages->Highlighters->pnlSynEditHL) << "the preview moved here";
    TSynLexerAdapter* adapter = EditorLexerAdapter(*preview);
    ASSERT_TRUE(adapter);

    // "&U" underlines and "&S" strikes out the attribute in the preview.
    SelectAttribute("Comment");
    TSynHighlighterAttributes* comment = Attribute("Comment");
    ASSERT_TRUE(comment);
    Pages->Highlighters->chkStyleUnderline->click();
    Pages->Highlighters->chkStyleStrikeOut->click();
    EXPECT_TRUE(comment->Style() & fsUnderline);
    EXPECT_TRUE(comment->Style() & fsStrikeOut);
    // The attribute and the preview are checked separately: the adapter maps the attribute to a
    // style number, and the font of that style is what the editor draws.
    const int style = adapter->StyleOf(comment);
    EXPECT_TRUE(adapter->font(style).underline());
    EXPECT_TRUE(adapter->font(style).strikeOut());
    EXPECT_TRUE(Pages->State.HLModified);

    // "For All": a background recolours every attribute; checking it recolours at once.
    Pages->Highlighters->chkForAll->setChecked(false);
    Pages->Highlighters->cmbBackColor->SetSelected(clYellow);
    // The change handler is called by hand after the colour has been set in code.
    Pages->Highlighters->cmbBackColorChange();
    EXPECT_EQ(comment->Background(), clYellow);
    EXPECT_NE(Attribute("Reserved word")->Background(), clYellow);
    // click() and not setChecked(), since only a click emits clicked(), as a user's action does.
    Pages->Highlighters->chkForAll->click();
    for (int i = 0; i < Selected()->AttrCount(); ++i) EXPECT_EQ(Selected()->Attribute(i)->Background(), clYellow) << i;
    Pages->Highlighters->cmbBackColor->SetSelected(clLime);
    Pages->Highlighters->cmbBackColorChange();
    for (int i = 0; i < Selected()->AttrCount(); ++i) EXPECT_EQ(Selected()->Attribute(i)->Background(), clLime) << i;

    // "Default": the class defaults, and no current-line background of its own.
    Pages->Highlighters->cmbLineBg->SetSelected(clRed);
    Pages->Highlighters->cmbLineBgChange();
    EXPECT_EQ(preview->CurrentLineBackground(), clRed);
    Pages->Highlighters->btnHLDefault->click();
    EXPECT_EQ(Pages->State.Selected->Colors.LineBg, clNone);
    EXPECT_EQ(comment->Style(), comment->StyleDefault());
    EXPECT_EQ(comment->Background(), comment->BackgroundDefault());

    // "Reload": what "hl.ini" holds.
    comment->SetForeground(clRed);
    IniWriteInteger(GetHighlighterIniFileName(), comment->StoredName(), "Foreground", clGreen);
    // Settings of a whole language sit in a section named after its class, while each attribute
    // has a section of its own under StoredName().
    IniWriteInteger(GetHighlighterIniFileName(), "TSynJScriptSyn", "LineBg", clSilver);
    Pages->Highlighters->btnHLReload->click();
    EXPECT_EQ(comment->Foreground(), clGreen);
    EXPECT_EQ(Pages->State.Selected->Colors.LineBg, clSilver);
    EXPECT_EQ(Pages->Highlighters->cmbLineBg->Selected(), clSilver);

    // The caret on a token selects its attribute.
    preview->SetText("// note\nvar x = 1;");
    // Selects something else first, so that "Comment" below can come only from the caret.
    SelectAttribute("Number");
    // "// note" takes positions 0 to 6 and the line break 7, so "var" starts at 8. Position 2 is
    // inside the comment and 9 inside "var".
    preview->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 2);
    // The caret change is reported through the event loop, so the pending events have to run
    // before the box is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(Pages->Highlighters->cmbAttr->currentText().toStdString(), "Comment");
    preview->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 9);
    QCoreApplication::processEvents();
    EXPECT_EQ(Pages->Highlighters->cmbAttr->currentText().toStdString(), "Reserved word");
    Close();
    EXPECT_EQ(IniReadInteger(GetUserIniFileName(), "Common", "hlIdx", -1),
              3) << "Javascript is the fourth language";
}

TEST_F(ProgramOptionPagesTest, ApplyWritesOnlyWhatChangedAndKeepsWhatCouldNotBeRead) {
    const std::string common = GetVendorCommonIniFileName();
    IniWriteString(common, "Editor", "RightMarginVal", "90");
    // "blue" is not a number and must be reported; 12 is a valid value and must not be. Exactly
    // one message is expected.
    TIsolatedUser::WriteFile(GetHighlighterIniFileName(),
                             "[TSynCssSyn_Comment]\nForeground=blue\n[TSynPythonSyn]\nLineBg=12\n");
    ClearIniCache();
    const std::string hlBefore = TIsolatedUser::ReadFile(GetHighlighterIniFileName());
    Open();
    ASSERT_EQ(Messages.size(), 1u) << "the value that is no number is reported";
    EXPECT_NE(Messages[0].find("TSynCssSyn_Comment/Foreground"), std::string::npos);

    // No change: neither "hl.ini" nor the "Editor" section is written, twice.
    const std::string editorBefore = Section(common, "Editor");
    ASSERT_TRUE(Pages->SaveOptions(Config().get()));
    ASSERT_TRUE(Pages->SaveOptions(Config().get()));
    EXPECT_EQ(TIsolatedUser::ReadFile(GetHighlighterIniFileName()), hlBefore);
    EXPECT_EQ(Section(common, "Editor"), editorBefore);

    // "MaxUndo" "abc" becomes 1024; the Editor section is written once.
    Tabs->setCurrentWidget(Pages->Editor);
    // Switching the tab moved the one preview editor over to this page.
    EXPECT_EQ(Pages->State.PreviewEditor->parentWidget(), Pages->Editor->pnlSynEditEd);
    EXPECT_EQ(Pages->Editor->spinRightMargin->value(), 90);
    // Text that is no number falls back to 1024, and the box is corrected as well as the stored
    // value.
    Pages->Editor->EditMaxUndo->setText("abc");
    Pages->Editor->OnChangeSynEditOptions();
    EXPECT_EQ(Pages->Editor->EditMaxUndo->text().toStdString(), "1024");
    ASSERT_TRUE(Pages->SaveOptions(Config().get()));
    EXPECT_EQ(IniReadInteger(common, "Editor", "MaxUndo", 0), 1024);
    const std::string editorAfter = Section(common, "Editor");
    IniWriteString(common, "Editor", "Probe", "x");  // a write of the section would drop nothing, so probe it
    ASSERT_TRUE(Pages->SaveOptions(Config().get()));
    EXPECT_EQ(IniReadString(common, "Editor", "Probe", ""), "x");

    // A change to one highlighter writes that one; the malformed value of another stays.
    Tabs->setCurrentWidget(Pages->Highlighters);
    SelectLanguage("Python");
    SelectAttribute("Comment");
    Pages->Highlighters->chkStyleBold->click();
    ASSERT_TRUE(Pages->SaveOptions(Config().get()));
    // Forces the checks below to read the file and not the copy kept in memory.
    ClearIniCache();
    // The unreadable text survives because the CSS highlighter was not modified, so its sections
    // were left alone.
    EXPECT_EQ(IniReadString(GetHighlighterIniFileName(), "TSynCssSyn_Comment", "Foreground", ""), "blue");
    // Masking with fsBold tests that one bit and leaves the other style bits free to have any
    // value.
    EXPECT_EQ(IniReadInteger(GetHighlighterIniFileName(), "TSynPythonSyn_Comment", "Style", 0) & fsBold, fsBold);
    Close();
}

TEST_F(ProgramOptionPagesTest, CompletionAndHelpPages) {
    const std::string common = GetVendorCommonIniFileName();
    const std::string chromium = User.Bin + "/chromium";
    // An executable stub in the test user's own program folder, so the browser lookup finds a
    // Chrome without one being installed.
    TIsolatedUser::WriteFile(chromium, "#!/bin/sh\n", 0755);
    std::vector<std::string> dropped;
    OptionsShellHooks().RemoveHelpDatabase = [&](const std::string& n) { dropped.push_back(n); };
    Open();

    // Completion: defaults are not written.
    Pages->Completion->chkLimitMatched->setChecked(true);
    Pages->Completion->chkAutoOnDot->setChecked(true);
    Pages->Completion->cmbIgnoreSmartCompletionKey->setCurrentIndex(2);
    Pages->Completion->chkAutoLaunch->setChecked(true);
    Pages->Completion->spinAutoLaunchCount->setValue(3);
    ASSERT_TRUE(Pages->SaveOptions(Config().get()));
    ClearIniCache();
    // Reading back "-" means that the key is missing: a setting equal to its default is left out.
    // Only the letter count of 3 differs from its default and is written.
    EXPECT_EQ(IniReadString(common, "scpCode", "MatchText", "-"), "-");
    EXPECT_EQ(IniReadString(common, "scpCode", "SmartKey", "-"), "-");
    EXPECT_EQ(IniReadInteger(common, "scpCode", "LettersCount", 0), 3);

    // Help: leaving a box tidies it; the browser chosen is stored as "_id" and the resolver uses it.
    Tabs->setCurrentWidget(Pages->Help);
    // An address and a folder gain a closing slash, while the path of a .chm file is kept as
    // typed.
    struct Case {
        int Row;
        const char* Typed;
        const char* Kept;
    } cases[] = {{1, "http://x", "http://x/"}, {2, "/docs/css", "/docs/css/"}, {0, "/help/script56.chm", "/help/script56.chm"}};
    for (const Case& c : cases) {
        Pages->Help->Rows[size_t(c.Row)].Combo->SetText(c.Typed);
        // Stands in for the box losing the focus.
        Pages->Help->EditPathExit(c.Row);
        EXPECT_EQ(Pages->Help->Rows[size_t(c.Row)].Combo->Text(), c.Kept);
    }
    Pages->Help->SetRowBrowser(4, bkChrome);
    Pages->Help->Rows[4].Combo->SetText("http://api.example/");
    // Forgets names recorded earlier, so that "jquery" can have been added only by the save that
    // follows.
    dropped.clear();
    ASSERT_TRUE(Pages->SaveOptions(Config().get()));
    ClearIniCache();
    EXPECT_EQ(IniReadInteger(common, "Help", "jquery_id", -1), bkChrome);
    // Row 1 is stored under "htm4.01", in its tidied form with the slash; row 4 is "jquery".
    EXPECT_EQ(IniReadString(common, "Help", "htm4.01", ""), "http://x/");
    EXPECT_NE(IniReadString(common, "Help", "jquery_a", "").find("http://api.example/"), std::string::npos);
    EXPECT_NE(std::find(dropped.begin(), dropped.end(), "jquery"), dropped.end()) << "rebuilt with the new browser";
    std::string program, params;
    // The stored browser number is turned back into a program, here the stub created above.
    EXPECT_TRUE(ResolveHelpBrowser("jquery", program, params));
    EXPECT_EQ(program, chromium);
    Close();
}

// The program's dialog as the main window gets it: its pages in order; a second OK without a
// change writes neither "hl.ini" nor the "Editor" section; a changed style reaches "hl.ini".
TEST_F(ProgramOptionPagesTest, TheProgramsDialogHostsThePages) {
    InstallProgramOptionsDialog();
    const std::string common = GetVendorCommonIniFileName();
    IniWriteString(common, "Editor", "MaxUndo", "512");
    ClearIniCache();
    std::vector<std::string> tabs;
    // Each call builds a new dialog, as the main window would. The timer fires once exec() runs
    // its event loop, performs the act and clicks OK. The dialog is destroyed on return, so the
    // second and third runs start from what was stored.
    auto run = [&](std::function<void(TfrmOpts*)> act) {
        std::unique_ptr<QDialog> d(CreateProgramOptionsDialog(nullptr));
        auto* opts = dynamic_cast<TfrmOpts*>(d.get());
        ASSERT_TRUE(opts);
        QTimer::singleShot(0, [opts, act] {
            act(opts);
            opts->btnOK->click();
        });
        d->exec();
    };
    run([&](TfrmOpts* o) {
        // The ampersand that marks a shortcut letter is removed before the names are compared.
        for (int i = 0; i < o->pc1->count(); ++i) tabs.push_back(o->pc1->tabText(i).remove('&').toStdString());
        EXPECT_TRUE(o->pc1->usesScrollButtons());
    });
    EXPECT_EQ(tabs, (std::vector<std::string>{"General", "Highlighters", "Editor", "Code Completion", "Help",
                                              "Code Tools", "Environment", "Key Mappings"}));
    // Taken after the first OK, so whatever that one wrote is already included and only the second
    // OK is measured.
    const std::string editor = Section(common, "Editor");
    const std::string hl = TIsolatedUser::ReadFile(GetHighlighterIniFileName());
    run([](TfrmOpts*) {});
    EXPECT_EQ(Section(common, "Editor"), editor);
    EXPECT_EQ(TIsolatedUser::ReadFile(GetHighlighterIniFileName()), hl);
    run([](TfrmOpts* o) {
        // The tab holds a wrapper widget with the page inside it, and setCurrentWidget() accepts
        // only the widget that was added as a tab.
        o->pc1->setCurrentWidget(o->Highlighters->parentWidget());
        QComboBox* c = o->Highlighters->cmbHighlighter;
        c->setCurrentIndex(c->findText("Python"));
        o->Highlighters->ShowHighlighter(true);
        o->Highlighters->cmbAttr->setCurrentIndex(o->Highlighters->cmbAttr->findText("Comment"));
        o->Highlighters->chkStyleStrikeOut->click();
        EXPECT_TRUE(o->State.HLModified);
    });
    ClearIniCache();
    EXPECT_EQ(IniReadInteger(GetHighlighterIniFileName(), "TSynPythonSyn_Comment", "Style", 0) & fsStrikeOut, fsStrikeOut);
    // The index counts from 0, so 10 is the eleventh entry.
    EXPECT_EQ(IniReadInteger(GetUserIniFileName(), "Common", "hlIdx", -1), 10) << "Python's place in the list";
    // The installed dialog class is global and would otherwise stay in place for later tests.
    SetProgramOptionsDialogClass(nullptr);
}

// The dialog opens at a size its whole tab row fits in (no tab scrolled away) and with the General
// page's data-folder row at its own width; a smaller placement stored earlier grows to it.
TEST_F(ProgramOptionPagesTest, TheDialogOpensWithItsTabRowAndDataFolderRowWhole) {
    InstallProgramOptionsDialog();
    // The run without a prepared size comes first; the small one is written afterwards, so the
    // second dialog is sure to find it.
    for (const bool storedSmall : {false, true}) {
        SCOPED_TRACE(storedSmall ? "a small stored placement" : "first start");
        if (storedSmall) {
            IPtr<IFPThreadIniFileUTF8> ini = Config();
            ini->WriteInteger("frmOpts", "Width", 300);
            ini->WriteInteger("frmOpts", "Height", 220);
            // Writes the placement out before the dialog that reads it is created.
            ini->UpdateFile();
        }
        std::unique_ptr<QDialog> d(CreateProgramOptionsDialog(nullptr));
        auto* o = dynamic_cast<TfrmOpts*>(d.get());
        ASSERT_TRUE(o);
        int tabsRight = 0, barWidth = 0;
        QSize combo, comboHint, edit, editHint;
        // Capturing by reference is fine here because exec() keeps these locals in scope until
        // Cancel is clicked.
        QTimer::singleShot(0, [&] {
            o->pc1->setCurrentIndex(0);
            // Lets pending layout work finish, since the sizes are not final before that.
            QApplication::processEvents();
            QTabBar* bar = o->pc1->tabBar();
            // QRect::right() is left + width - 1, so one is added to get the outer edge. A tab at
            // 0 with width 80 has right() 79 and ends at 80, which can be compared with the width
            // of the bar.
            for (int i = 0; i < bar->count(); ++i) tabsRight = std::max(tabsRight, bar->tabRect(i).right() + 1);
            barWidth = bar->width();
            combo = o->cmbAppData->size();
            comboHint = o->cmbAppData->sizeHint();
            edit = o->edAppData->size();
            editHint = o->edAppData->sizeHint();
            o->btnCancel->click();
        });
        d->exec();
        // Without this, a callback that never ran would leave both values at 0 and the next check
        // would pass.
        EXPECT_GT(tabsRight, 0);
        EXPECT_LE(tabsRight, barWidth) << "every tab in view";
        EXPECT_GE(combo.width(), comboHint.width());
        EXPECT_GE(edit.width(), editHint.width()) << "the data folder box at its width";
    }
    SetProgramOptionsDialogClass(nullptr);
}

}  // namespace
}  // namespace orvik::test
