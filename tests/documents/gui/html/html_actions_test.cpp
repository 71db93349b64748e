// The HTML insert and format commands, run through their actions: markup in the source view, the
// page's commands in the design view, the dialogs answered by the dialog hooks.
#include "documents/gui/html/html_actions.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFont>
#include <QMenu>
#include <QTest>

#include "codemodel/valueeditors/value_dialogs.h"
#include "documents/design/design_editing.h"
#include "documents/gui/design/design_view.h"
#include "documents/gui/html/htm_child_frame.h"
#include "documents/support/design_page.h"
#include "documents/support/text_frame_fixture.h"
#include "editor/gui/idle/idle_handlers.h"
#include "widgets/actions/action_list.h"
#include "widgets/controls/history_combo.h"
#include "widgets/dialogs/dialog_hooks.h"

using namespace orvik;
using namespace orvik::test;

namespace {

// Runs the HTML commands by action name on a document opened in a real form, then checks the
// editor's text in the source view or the page's DOM, read back by script, in the design view. The
// file and font dialogs are replaced by hooks that take their answer from one shared string, so a
// test sets that string before it runs the command. Enabled and checked states are current only
// after a call to UpdateActions or an idle pass, so the selection has to be placed first.
class HtmlActionsTest : public TextFrameTest {
protected:
    void SetUp() override {
        TextFrameTest::SetUp();
        Actions = std::make_unique<THtmlActions>(nullptr);
        // The dialog hooks are global and capture this fixture. An empty Chosen plays the part of
        // a cancelled dialog, and anything else is handed back as the picked file.
        DialogHooks().OpenFile = [this](TFileDialogParams& p) {
            ++Dialogs;
            if (Chosen.empty()) return false;
            p.FileName = Chosen;
            return true;
        };
        // Here Chosen only decides between OK and Cancel. Its text is ignored, and the font is
        // fixed so that the expected markup can be fixed too.
        DialogHooks().Font = [this](QFont& font) {
            ++Dialogs;
            if (Chosen.empty()) return false;
            font = QFont("Serif", 18);
            return true;
        };
    }
    void TearDown() override {
        // The actions go before the base class takes the form down, and the hooks are replaced
        // because their lambdas would otherwise point to a fixture that no longer exists.
        Actions.reset();
        DialogHooks() = TDialogHooks();
        ValueDialogHooks() = TValueDialogHooks();
        TextFrameTest::TearDown();
    }
    // Runs the action as a click does.
    void Run(const char* name) {
        TAction* a = Actions->Find(name);
        // A fatal assertion leaves only this helper, not the test that called it, so the caller's
        // later checks still run after an unknown name.
        ASSERT_TRUE(a) << name;
        a->Execute();
    }
    // A document with the caret at "|" and the selection up to a second "|".
    TfmeChild* OpenAt(const std::string& name, const std::string& marked) {
        // The markers are removed one after the other, so both offsets are valid in the final
        // text. "<p>|x|</p>" gives a = 3, then "<p>x|</p>" gives b = 4, and the file holds
        // "<p>x</p>" with x selected. At least one "|" is required, since erasing at npos throws.
        std::string text = marked;
        const size_t a = text.find('|');
        text.erase(a, 1);
        size_t b = text.find('|');
        if (b != std::string::npos) text.erase(b, 1);
        else b = a;
        // A name may contain folders, as "x/y/a.html" does, and they have to exist before the file
        // is written.
        std::filesystem::create_directories(std::filesystem::path(Path(name)).parent_path());
        TfmeChild* f = Form->Open(Write(name, text));
        f->Editor()->Sci(QsciScintillaBase::SCI_SETSEL, (unsigned long)a, long(b));
        return f;
    }
    static std::string Js(TfmeHtmChild* f, const std::string& code) { return RunJs(f->DesignView(), code); }
    // Script results come back as JSON, so a string arrives in quotes and has to be unquoted
    // before it is compared with markup.
    static std::string Body(TfmeHtmChild* f) { return JsonUnquote(Js(f, "return document.body.innerHTML;")); }
    static bool ToDesign(TfmeHtmChild* f) {
        f->Pages()->setCurrentIndex(0);
        // Switching the page does not finish at once. The events are pumped until the view is
        // active, the document is loaded and the browser is idle, with a bound on the passes so
        // that a page that never loads fails the test instead of hanging it.
        for (int i = 0; i < 3000 && (!f->InDesignView() || !f->DesignLoaded() || f->Browser()->Busy()); ++i) Pump(10);
        return f->DesignLoaded() && !f->Browser()->Busy() && ActiveDesignBrowser();
    }
    TfmeHtmChild* OpenDesign(const std::string& body) {
        auto* f = Form->OpenAs<TfmeHtmChild>(Write("page.html", "<html><body>" + body + "</body></html>"));
        EXPECT_TRUE(ToDesign(f));
        return f;
    }
    // With whole set, the range encloses the element itself. An image needs this because it has no
    // contents to select. The id is pasted into the script as it is, so it must not contain a
    // quote.
    static void Select(TfmeHtmChild* f, const std::string& id, bool whole = false) {
        Js(f, std::string("const r = document.createRange(); r.") + (whole ? "selectNode" : "selectNodeContents") +
                  "(document.getElementById('" + id + "')); getSelection().removeAllRanges(); getSelection().addRange(r); return 0;");
    }

    std::unique_ptr<THtmlActions> Actions;
    std::string Chosen;
    int Dialogs = 0;
};

TEST_F(HtmlActionsTest, SourceViewCommands) {
    struct Case {
        const char* file;
        const char* text;  // "|" the caret, a second "|" the selection's end
        const char* action;
        const char* chosen;  // the open dialog's answer (relative to the files folder)
        const char* expected;
    };
    // A form field brings its own form when none encloses the caret: "<body>|abc|</body>" gets one
    // around both the selection and the input, while inside an existing form only the input is
    // added. Links are relative to the document, so x/y/a.html reaches s.css through "../../", and
    // an ampersand in the name is escaped. The kind of reference follows the document and the
    // chosen file, and an unknown extension inserts nothing.
    const Case cases[] = {
        {"a.html", "<p>|</p>", "actHtmlBold", "", "<p><b></b></p>"},
        {"a.html", "<p>|x|</p>", "actHtmlItalic", "", "<p><i>x</i></p>"},
        {"a.html", "    |\nend", "actHtmlTable", "",
         "    <table border=\"1\" width=\"100%\">\n      <tr>\n        <td></td>\n      </tr>\n    </table>\nend"},
        {"a.html", "<body>|abc|</body>", "actFormText", "", "<body><form>abc<input type=\"text\"></form></body>"},
        {"a.html", "<form>|</form>", "actFormText", "", "<form><input type=\"text\"></form>"},
        {"a.html", "<p>|x|</p>", "actHtmlAsp", "", "<p><% x %></p>"},
        {"a.html", "<p>|</p>", "actHtmlLineBreak", "", "<p><br></p>"},
        {"a.html", "<p>|</p>", "actHtmlFont", "x", "<p><font face=\"Serif\" size=\"5\"></font></p>"},
        {"a.html", "<p>|x|</p>", "actHtmlAnchor", "b/t.html", "<p><a href=\"b/t.html\">x</a></p>"},
        {"x/y/a.html", "<head>|</head>", "actInsLink", "s.css",
         "<head><link rel=\"stylesheet\" href=\"../../s.css\" type=\"text/css\" />\n</head>"},
        {"a.html", "<head>|</head>", "actInsLink", "a&copy.css",
         "<head><link rel=\"stylesheet\" href=\"a&amp;copy.css\" type=\"text/css\" />\n</head>"},
        {"a.html", "<head>|</head>", "actInsLink", "data.zzqq", "<head></head>"},
        {"m.js", "x;\n|", "actInsLink", "lib/u.js", "x;\n/// <reference path=\"lib/u.js\"/>"},
        {"m.vbs", "x\n|", "actInsLink", "u.vbs", "x\n'@require u.vbs"},
        // Cancelled dialogs change nothing.
        {"a.html", "<p>|x|</p>", "actHtmlAnchor", "", "<p>x</p>"},
        {"a.html", "<p>|x|</p>", "actHtmlFont", "", "<p>x</p>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.action) + " " + c.text);
        TfmeChild* f = OpenAt(c.file, c.text);
        // An empty answer skips Path, because the hooks take only an empty string as Cancel.
        Chosen = *c.chosen ? Path(c.chosen) : std::string();
        Run(c.action);
        EXPECT_EQ(f->Editor()->GetText(), c.expected);
        // Most cases share the name a.html, so the frame is closed before the next pass writes
        // that file again.
        Form->Close(f);
    }
}

TEST_F(HtmlActionsTest, TheLastSymbolIsInsertedAgain) {
    TfmeChild* f = OpenAt("a.html", "<p>|</p>");
    TAction* symbol = Actions->Find("actHtmlInsSymbol");
    // The doubled ampersand is Qt's way to show a literal "&" in menu text. The inserted entity
    // has just one.
    ASSERT_EQ(THtmlActions::SymbolCaptions()[2], "&&euro;");
    Actions->SymbolMenu->actions().at(2)->trigger();
    EXPECT_EQ(f->Editor()->GetText(), "<p>&euro;</p>");
    // The picked index, 2, is kept in the action itself, which is how the plain command below
    // knows what to insert again.
    EXPECT_EQ(symbol->HelpContext, 2);
    EXPECT_EQ(symbol->ImageIndex, 48);
    Run("actHtmlInsSymbol");
    EXPECT_EQ(f->Editor()->GetText(), "<p>&euro;&euro;</p>");
    Form->Close(f);
}

TEST_F(HtmlActionsTest, LineBreakInAHistoryComboActsAsEnter) {
    TfmeChild* f = OpenAt("a.html", "<p>|</p>");
    QWidget window;
    auto* combo = new TqxComboBox(&window);
    window.show();
    QApplication::setActiveWindow(&window);
    combo->setFocus();
    // Focus arrives through the event loop, and the command chooses its target by the focused
    // control, so the test must not go on before the combo has it.
    for (int i = 0; i < 50 && QApplication::focusWidget() != combo; ++i) Pump(10);
    ASSERT_EQ(QApplication::focusWidget(), combo);
    int enters = 0;
    struct TCounter : QObject {
        int* Count;
        bool eventFilter(QObject*, QEvent* e) override {
            // Only the press is counted, so one Enter gives one and not two. Returning false lets
            // the key travel on to the combo.
            if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Return) ++*Count;
            return false;
        }
    } counter;
    counter.Count = &enters;
    combo->installEventFilter(&counter);
    Actions->UpdateActions();
    EXPECT_TRUE(Actions->Find("actHtmlLineBreak")->isEnabled());
    Run("actHtmlLineBreak");
    EXPECT_EQ(enters, 1);
    // The open document stays untouched: the command went to the combo instead of inserting
    // "<br>".
    EXPECT_EQ(f->Editor()->GetText(), "<p></p>");
    combo->removeEventFilter(&counter);
    Form->Close(f);
}

TEST_F(HtmlActionsTest, DesignViewCommands) {
    TfmeHtmChild* f = OpenDesign(
        "<p id=\"p\">some words</p><p id=\"q\">list</p><p id=\"r\">field</p>"
        "<a id=\"l\" href=\"old.html\">old.html</a><img id=\"im\" src=\"x.png\"><b id=\"bo\">bold</b>");
    // By name, and by command id.
    Select(f, "p");
    Run("actHtmlBold");
    EXPECT_NE(Body(f).find("<b>some words</b>"), std::string::npos) << Body(f);
    Select(f, "q");
    Run("actHtmlOList");
    EXPECT_NE(Body(f).find("<ol>"), std::string::npos) << Body(f);
    // An input, the page's selection emptied.
    Select(f, "r");
    Run("actFormText");
    EXPECT_NE(Body(f).find("<input type=\"text\">"), std::string::npos) << Body(f);
    // After the insertion nothing may stay selected, or the next typed character would replace it.
    EXPECT_EQ(JsonUnquote(Js(f, "return getSelection().toString();")), "");
    // A link whose text is its address: both replaced; one Undo takes it back.
    Select(f, "l");
    // The file lies below the page's own folder, so the address becomes "sub/new.html". The text
    // follows only because it was equal to the old address.
    Chosen = Path("sub/new.html");
    Run("actHtmlAnchor");
    EXPECT_EQ(JsonUnquote(Js(f, "const a = document.getElementById('l'); return a.getAttribute('href') + '|' + a.innerHTML;")),
              "sub/new.html|sub/new.html");
    // A single Undo has to restore both the attribute and the text, so the two changes must form
    // one step.
    WBExecCommand(f->Browser(), u"Undo");
    EXPECT_EQ(JsonUnquote(Js(f, "const a = document.getElementById('l'); return a.getAttribute('href') + '|' + a.innerHTML;")),
              "old.html|old.html");
    // A form around a selected image.
    Select(f, "im", true);
    Run("actForm");
    EXPECT_EQ(Js(f, "return document.getElementById('im').parentElement.tagName;"), "\"FORM\"");
    // "Bold" shows checked on bold text.
    Select(f, "bo");
    Actions->UpdateActions();
    EXPECT_TRUE(Actions->Find("actHtmlBold")->isChecked());
    Select(f, "l");
    Actions->UpdateActions();
    EXPECT_FALSE(Actions->Find("actHtmlBold")->isChecked());
    // The page's own font dialog is the window's: face and size go to the page; cancel: nothing.
    Select(f, "l");
    Chosen.clear();
    // The whole body is compared, so a cancelled dialog may not leave even an empty font element
    // behind.
    const std::string before = Body(f);
    Run("actHtmlFont");
    EXPECT_EQ(Body(f), before);
    Chosen = "x";
    Run("actHtmlFont");
    // The 18 point font from the hook becomes size 5, and the page gives the face back in lower
    // case.
    EXPECT_NE(Body(f).find("<font face=\"serif\" size=\"5\">old.html</font>"), std::string::npos) << Body(f);
    Form->Close(f);
}

TEST_F(HtmlActionsTest, DesignViewDetailsStylesAndTableStates) {
    TfmeHtmChild* f = OpenDesign("<table><tr id=\"tr\"><td id=\"c\">cell</td></tr></table><p id=\"p\">para</p>");
    // The glyph table, then empty again.
    Run("actHTMLDetails");
    EXPECT_NE(f->Browser()->Call("glyphRules", "{}"), "[]");
    Run("actHTMLDetails");
    EXPECT_EQ(f->Browser()->Call("glyphRules", "{}"), "[]");

    // The table commands follow the selected element's tag.
    struct Case {
        const char* id;
        const char* action;
        bool enabled;
    };
    // A selection in the single cell allows inserting a row and deleting the cell, but there is no
    // second cell to merge with. In the paragraph the table commands are off.
    const Case cases[] = {
        {"c", "actTableInsRowAbove", true}, {"c", "actTableDelCell", true},   {"c", "actTableMergeCells", false},
        {"p", "actTableInsRowAbove", false}, {"p", "actTableSplitCell", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + c.action);
        Select(f, c.id);
        Actions->UpdateActions();
        EXPECT_EQ(Actions->Find(c.action)->isEnabled(), c.enabled);
    }
    // A read-only document: every command off.
    f->SetReadOnly(true);
    // The cell is selected again so that only the read-only state can explain why the row command,
    // enabled there a moment ago, is now off.
    Select(f, "c");
    Actions->UpdateActions();
    for (const char* name : {"actHtmlBold", "actHtmlTable", "actFormText", "actTableInsRowAbove", "actHtmlAnchor"})
        EXPECT_FALSE(Actions->Find(name)->isEnabled()) << name;
    f->SetReadOnly(false);

    // The styles box runs command 2234 with its text.
    QComboBox box;
    box.addItems({"Normal", "Heading 1"});
    // The box is a local variable while the actions live until TearDown, so the pointer is cleared
    // before the test ends.
    Actions->StylesBox = &box;
    Select(f, "p");
    box.setCurrentIndex(1);
    Actions->StylesBoxChanged();
    EXPECT_EQ(JsonUnquote(Js(f, "const h = document.querySelector('h1'); return h ? h.textContent : '';")), "para");
    // The box follows the block format at the selection.
    Js(f, "const r = document.createRange(); r.selectNodeContents(document.querySelector('h1'));"
          "getSelection().removeAllRanges(); getSelection().addRange(r); return 0;");
    // Setting the box back to "Normal" first makes sure that "Heading 1" can only come from the
    // synchronisation.
    box.setCurrentIndex(0);
    Actions->SyncStylesBox();
    EXPECT_EQ(box.currentText().toStdString(), "Heading 1");
    Actions->StylesBox = nullptr;
    Form->Close(f);
}

// The update handlers run on every idle pass; the page's answers are taken once and kept over
// later passes until the page reports a selection move or a change.
TEST_F(HtmlActionsTest, IdlePassesKeepThePagesAnswersUntilItMoves) {
    TfmeHtmChild* f = OpenDesign("<p><b id=\"bo\">bold</b> <span id=\"pl\">plain</span></p>");
    // The handler reaches into Actions, so it has to be removed before TearDown frees them.
    const int handler = AddIdleHandler([this] { Actions->UpdateActions(); });
    TAction* bold = Actions->Find("actHtmlBold");
    // Pumping lets the page's report of a moved selection arrive, and the idle pass then refreshes
    // the action. The loop ends as soon as the state is right, or gives up after 300 rounds.
    auto passesShow = [&](bool checked) {
        for (int i = 0; i < 300 && bold->isChecked() != checked; ++i) {
            Pump(10);
            RunIdleHandlers();
        }
        return bold->isChecked() == checked;
    };
    Select(f, "bo");
    EXPECT_TRUE(passesShow(true));
    // A page that answers nothing: the passes still show what it said last.
    f->DesignView()->SetSilentForTests(true);
    // No events are pumped between these passes, so the button can stay checked only through the
    // answer that was kept.
    RunIdleHandlers();
    RunIdleHandlers();
    f->DesignView()->SetSilentForTests(false);
    EXPECT_TRUE(bold->isChecked());
    EXPECT_TRUE(Actions->Find("actHtmlBold")->isEnabled());
    // A move of the selection is asked again.
    Select(f, "pl");
    EXPECT_TRUE(passesShow(false));
    Select(f, "bo");
    EXPECT_TRUE(passesShow(true));
    RemoveIdleHandler(handler);
    Form->Close(f);
}

}  // namespace
