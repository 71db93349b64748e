// The text frame's typing aids and editor commands: auto-close with the JavaScript and Python
// suffixes, selections, tab-based indentation (typing, Enter, Tab, paste), bookmarks and match
// bracket commands, jumps to the top in the navigation history, Escape and the parameter hint,
// links under the mouse, the replace prompt; and the XML configuration frame.
#include "documents/support/text_frame_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include "codemodel/languages/lang_options.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/parsing/parse_requests.h"
#include "codemodel/items/code_items.h"
#include "codemodel/store/file_items_intf.h"
#include "codemodel/vbscript/langs_scan_startup.h"
#include "codemodel/scriptlangs/script_lang_opts.h"
#include "documents/gui/frames/config_xml_frame.h"
#include "documents/gui/search/editor_search.h"
#include "documents/gui/services/common_child.h"
#include "documents/navigation/navigation_history.h"
#include "editor/completion/completion_settings.h"
#include "editor/gui/hints/param_hint_window.h"
#include "editor/gui/text/editor_text_routines.h"
#include "foundation/core/app_events.h"
#include "foundation/settings/config_files.h"
#include "libmodels/markup/dm_html.h"
#include "widgets/dialogs/dialog_hooks.h"
#include "widgets/dialogs/message_dialogs.h"

using namespace orvik;
using namespace orvik::test;
using Sci = QsciScintillaBase;

namespace {

class TypingTest : public TextFrameTest {
protected:
    void SetUp() override {
        TextFrameTest::SetUp();
        GetLangsOptsList()->Add(NewLangOpts<TJsOpts>());
        GetLangsOptsList()->Add(NewLangOpts<TVbsOpts>());
        SetSmartBracket(true);
    }
    void TearDown() override {
        SetSmartBracket(true);
        DialogHooks() = TDialogHooks();
        NavigationHistory().Clear();
        TextFrameTest::TearDown();
    }
    // The caret at the end of line Line (1-based).
    static void CaretAtLineEnd(TfmeChild* f, int line) {
        Sci(f, Sci::SCI_GOTOPOS, Sci(f, Sci::SCI_GETLINEENDPOSITION, line - 1));
    }
    static void Command(TfmeChild* f, TSynEditorCommand c, const std::string& ch = std::string()) {
        f->Editor()->CommandProcessor(c, ch);
    }
    // A document that keeps tabs, four wide.
    TfmeChild* OpenTabbed(const std::string& name, const std::string& text) {
        TfmeChild* f = Form->Open(Write(name, text));
        f->Editor()->SetUseTabs(true);
        f->Editor()->SetIndentSize(4);
        return f;
    }
    // The caret at Column (1-based, virtual space beyond the end) of Line.
    static void CaretAtColumn(TfmeChild* f, int line, int column) {
        TSourceEditor& ed = *f->Editor();
        ed.Sci(Sci::SCI_SETVIRTUALSPACEOPTIONS, Sci::SCVS_USERACCESSIBLE);
        const long start = ed.Sci(Sci::SCI_POSITIONFROMLINE, line - 1);
        const long length = long(ed.GetLineText(line - 1).size());
        const long pos = start + std::min<long>(column - 1, length);
        ed.Sci(Sci::SCI_SETEMPTYSELECTION, pos);
        const long virt = std::max<long>(0, column - 1 - length);
        ed.Sci(Sci::SCI_SETSELECTIONNCARETVIRTUALSPACE, 0, virt);
        ed.Sci(Sci::SCI_SETSELECTIONNANCHORVIRTUALSPACE, 0, virt);
    }
};

}  // namespace

TEST_F(TypingTest, AutoCloseInJavaScript) {
    struct Case {
        const char* name;
        std::string text;
        int line;      // the caret at the end of this line, or at Column when given
        int column;
        std::string result;
        int caret;     // offset after the typing
    } cases[] = {
        {"var line", "var x = foo\n", 1, 0, "var x = foo();\n", 12},
        {"next line opens", "var x = foo\n(bar);\n", 1, 0, "var x = foo()\n(bar);\n", 12},
        {"mid-line", "var x = foo bar\n", 1, 12, "var x = foo() bar\n", 12},
        {"if line", "if (a) foo\n", 1, 0, "if (a) foo()\n", 11},
        {"array element", "var a = [\n  foo\n  bar\n];\n", 2, 0, "var a = [\n  foo(),\n  bar\n];\n", 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TfmeChild* f = Form->Open(Write("a.js", c.text));
        if (c.column) Sci(f, Sci::SCI_GOTOPOS, Sci(f, Sci::SCI_POSITIONFROMLINE, c.line - 1) + c.column - 1);
        else CaretAtLineEnd(f, c.line);
        QTest::keyClick(f->Editor(), '(');
        EXPECT_EQ(f->Editor()->GetText(), c.result);
        EXPECT_EQ(f->Editor()->CaretPos(), c.caret);
        // One undo step.
        f->Undo();
        EXPECT_EQ(f->Editor()->GetText(), c.text);
        Form->Close(f);
    }
    // With "SmartBracket" off only "(" is typed.
    SetSmartBracket(false);
    TfmeChild* f = Form->Open(Write("b.js", "var x = foo\n"));
    CaretAtLineEnd(f, 1);
    Command(f, ecChar, "(");
    EXPECT_EQ(f->Editor()->GetText(), "var x = foo(\n");
}

TEST_F(TypingTest, AutoCloseInPython) {
    TfmeChild* f = Form->Open(Write("p.py", "def f\n"));
    CaretAtLineEnd(f, 1);
    Command(f, ecChar, "(");
    EXPECT_EQ(f->Editor()->GetText(), "def f():\n");
    EXPECT_EQ(f->Editor()->CaretPos(), 6);
    Form->Close(f);
    f = Form->Open(Write("q.py", "def g:\n"));
    Sci(f, Sci::SCI_GOTOPOS, 5);
    Command(f, ecChar, "(");
    EXPECT_EQ(f->Editor()->GetText(), "def g():\n");
}

TEST_F(TypingTest, TypedLinesComeOutAsTypedWithAutoClose) {
    struct Case {
        const char* File;
        const char* Before;  // the caret at its end
        const char* Typed;
        const char* After;
    };
    const Case cases[] = {
        {"q.js", "", "var u = 'q';", "var u = 'q';\n"},
        {"d.js", "", "var d = \"q\";", "var d = \"q\";\n"},
        {"n.js", "", "if (a[0]) { b(); }", "if (a[0]) { b(); }\n"},
        {"f.js", "", "var x = f(a[0]);", "var x = f(a[0]);\n"},
        {"c.js", "", "var x = f(1, g(2), 'z');", "var x = f(1, g(2), 'z');\n"},
        {"o.js", "", "var o = {a: [1, 2]};", "var o = {a: [1, 2]};\n"},
        {"arr.js", "var a = [\n  foo", "(),", "var a = [\n  foo(),\n"},
        {"p.py", "", "def f(a):", "def f(a):\n"},
        {"t.txt", "", "say(\"x\", [y], {z: 1})", "say(\"x\", [y], {z: 1})\n"},
    };
    for (bool smart : {true, false}) {
        SetSmartBracket(smart);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(smart ? "smart " : "plain ") + c.File + ": " + c.Typed);
            TfmeChild* f = Form->Open(Write(c.File, std::string(c.Before) + "\n"));
            Sci(f, Sci::SCI_GOTOPOS, long(std::string(c.Before).size()));
            QTest::keyClicks(f->Editor(), QString::fromUtf8(c.Typed));
            EXPECT_EQ(f->Editor()->GetText(), c.After);
            // Undo of everything typed gives the line back.
            while (f->CanUndo()) f->Undo();
            EXPECT_EQ(f->Editor()->GetText(), std::string(c.Before) + "\n");
            Form->Close(f);
        }
    }
    SetSmartBracket(true);
}

TEST_F(TypingTest, OnlyAutoInsertedClosersAreSteppedOver) {
    // A closer the user typed earlier is not stepped over: a second one goes in.
    TfmeChild* f = Form->Open(Write("u.txt", "g()\n"));
    Sci(f, Sci::SCI_GOTOPOS, 2);
    QTest::keyClicks(f->Editor(), ")");
    EXPECT_EQ(f->Editor()->GetText(), "g())\n");
    Form->Close(f);
    // Leaving the line forgets what auto-close inserted there.
    f = Form->Open(Write("l.txt", "\nnext\n"));
    QTest::keyClicks(f->Editor(), "h(");
    EXPECT_EQ(f->Editor()->GetText(), "h()\nnext\n");
    QTest::keyClick(f->Editor(), Qt::Key_Down);
    QTest::keyClick(f->Editor(), Qt::Key_Up);
    QTest::keyClick(f->Editor(), Qt::Key_End);
    Sci(f, Sci::SCI_GOTOPOS, 2);
    QTest::keyClicks(f->Editor(), ")");
    EXPECT_EQ(f->Editor()->GetText(), "h())\nnext\n");
    Form->Close(f);
    // A deleted closer is gone for good: typing it again inserts it.
    f = Form->Open(Write("d.txt", "\n"));
    QTest::keyClicks(f->Editor(), "k(x");
    Sci(f, Sci::SCI_DELETERANGE, 3, 1);
    EXPECT_EQ(f->Editor()->GetText(), "k(x\n");
    QTest::keyClicks(f->Editor(), ")");
    EXPECT_EQ(f->Editor()->GetText(), "k(x)\n");
    Form->Close(f);
}

TEST_F(TypingTest, BackspaceRightAfterAnAutoCloseRemovesThePair) {
    struct Case {
        const char* File;
        const char* Typed;
        const char* Want;
    };
    const Case cases[] = {
        {"b.js", "var x = f(", "var x = f\n"},
        {"q.txt", "a '", "a \n"},
        {"s.txt", "a [", "a \n"},
        {"t.txt", "a (x", "a ()\n"},  // something typed between: only the typed character goes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Typed);
        TfmeChild* f = Form->Open(Write(c.File, "\n"));
        QTest::keyClicks(f->Editor(), c.Typed);
        QTest::keyClick(f->Editor(), Qt::Key_Backspace);
        EXPECT_EQ(f->Editor()->GetText(), c.Want);
        Form->Close(f);
    }
}

TEST_F(TypingTest, AutoCloseWithASelection) {
    TfmeChild* f = Form->Open(Write("s.txt", "x = 'a' + word + )\n"));
    // A selected quote typed over with a quote stays one quote.
    Sci(f, Sci::SCI_SETSEL, 4, 5);
    Command(f, ecChar, "'");
    EXPECT_EQ(f->Editor()->GetText(), "x = 'a' + word + )\n");
    // A selected word typed over with "[" is wrapped.
    Sci(f, Sci::SCI_SETSEL, 10, 14);
    Command(f, ecChar, "[");
    EXPECT_EQ(f->Editor()->GetText(), "x = 'a' + [word] + )\n");
    // A selected ")" typed over with "(" is replaced as usual.
    Sci(f, Sci::SCI_SETSEL, 19, 20);
    Command(f, ecChar, "(");
    EXPECT_EQ(f->Editor()->GetText(), "x = 'a' + [word] + (\n");
}

TEST_F(TypingTest, TabIndentationInADocumentThatKeepsTabs) {
    // A letter on a line of spaces at column 10: two tabs and a space before it.
    TfmeChild* f = OpenTabbed("t.txt", "         \nend\n");
    CaretAtLineEnd(f, 1);
    Command(f, ecChar, "x");
    EXPECT_EQ(f->Editor()->GetLineText(0), "\t\t x");
    // Enter on an empty line at column 9: the line break and two tabs.
    TIsolatedUser::WriteFile(f->GetFileName(), "\nend\n");
    f->LoadFromFile(f->GetFileName(), "", nullptr);
    f->Editor()->SetUseTabs(true);
    CaretAtColumn(f, 1, 9);
    Command(f, ecLineBreak);
    EXPECT_EQ(f->Editor()->GetText(), "\n\t\t\nend\n");
    // Enter after text indented with a tab and two spaces.
    TIsolatedUser::WriteFile(f->GetFileName(), "\t  foo\n");
    f->LoadFromFile(f->GetFileName(), "", nullptr);
    f->Editor()->SetUseTabs(true);
    CaretAtLineEnd(f, 1);
    Command(f, ecLineBreak);
    EXPECT_EQ(f->Editor()->GetText(), "\t  foo\n\t  \n");
    // Tab after a mix with a space: tabs only; after tabs only a plain tab.
    TIsolatedUser::WriteFile(f->GetFileName(), "a  \nb\t\n");
    f->LoadFromFile(f->GetFileName(), "", nullptr);
    f->Editor()->SetUseTabs(true);
    CaretAtLineEnd(f, 1);
    Command(f, ecTab);
    EXPECT_EQ(f->Editor()->GetLineText(0), "a\t");
    CaretAtLineEnd(f, 2);
    Command(f, ecTab);
    EXPECT_EQ(f->Editor()->GetLineText(1), "b\t\t");
    f->Undo();
    EXPECT_EQ(f->Editor()->GetLineText(1), "b\t");

    // With tabs turned into spaces none of this happens.
    TIsolatedUser::WriteFile(f->GetFileName(), "         \n");
    f->LoadFromFile(f->GetFileName(), "", nullptr);
    f->Editor()->SetUseTabs(false);
    CaretAtLineEnd(f, 1);
    Command(f, ecChar, "x");
    EXPECT_EQ(f->Editor()->GetLineText(0), "         x");
}

TEST_F(TypingTest, PastingOnABlankLineAndDuringIncrementalSearch) {
    TfmeChild* f = OpenTabbed("p.txt", "      \nab ab\n");
    QApplication::clipboard()->setText("foo");
    CaretAtLineEnd(f, 1);
    f->Editor()->paste();
    EXPECT_EQ(f->Editor()->GetLineText(0), "\t  foo");
    f->Undo();
    EXPECT_EQ(f->Editor()->GetLineText(0), "      ");

    // During incremental search typed characters, Backspace, Enter and paste go to the search.
    Sci(f, Sci::SCI_GOTOPOS, 0);
    f->StartIncrementalSearch();
    QApplication::clipboard()->setText("b");
    Command(f, ecChar, "a");
    f->Editor()->paste();
    EXPECT_EQ(f->IncrementalSearchText(), "ab");
    Command(f, ecDeleteLastChar);
    EXPECT_EQ(f->IncrementalSearchText(), "a");
    Command(f, ecLineBreak);
    EXPECT_FALSE(f->IncrementalSearchActive());
    EXPECT_EQ(f->Editor()->GetText(), "      \nab ab\n");
}

TEST_F(TypingTest, BookmarkMatchBracketAndJumpCommands) {
    std::vector<int> gone;
    std::vector<std::pair<int, TfmeChild*>> toggled;
    TextFrameHooks().GotoGlobalBookmark = [&](int slot) { gone.push_back(slot); };
    TextFrameHooks().ToggleGlobalBookmark = [&](int slot, TfmeChild* f) { toggled.emplace_back(slot, f); };
    std::string text = "f(a, b);\n";
    for (int i = 2; i <= 50; ++i) text += "line " + std::to_string(i) + "\n";
    TfmeChild* f = Form->Open(Write("c.js", text));
    const std::string before = f->Editor()->GetText();
    Command(f, 303);
    Command(f, 365);
    EXPECT_EQ(gone, std::vector<int>{2});
    ASSERT_EQ(toggled.size(), 1u);
    EXPECT_EQ(toggled[0], std::make_pair(4, f));
    EXPECT_EQ(f->Editor()->GetText(), before);
    // 250: match bracket.
    Sci(f, Sci::SCI_GOTOPOS, 2);
    Command(f, ecMatchBracket);
    EXPECT_EQ(f->Editor()->CaretPos(), 6);
    // Ctrl+Home from line 40 records the jump; from line 1 nothing.
    Sci(f, Sci::SCI_GOTOPOS, Sci(f, Sci::SCI_POSITIONFROMLINE, 39));
    QTest::keyClick(f->Editor(), Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(f->CaretPoint().Y, 1);
    ASSERT_EQ(NavigationHistory().Entries().size(), 2u);
    EXPECT_EQ(NavigationHistory().Entries()[0].Offset, Sci(f, Sci::SCI_POSITIONFROMLINE, 39));
    EXPECT_EQ(NavigationHistory().Entries()[1].Offset, 0);
    QTest::keyClick(f->Editor(), Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(NavigationHistory().Entries().size(), 2u);
}

TEST_F(TypingTest, EscapeHidesTheParameterHint) {
    TfmeChild* f = Form->Open(Write("e.js", "f(1)\n"));
    TfrmCommonChild services;
    ASSERT_NE(frmCommonChild, nullptr);
    ASSERT_NE(frmCommonChild->scpParams, nullptr);
    frmCommonChild->scpParams->setVisible(true);
    QTest::keyClick(f->Editor(), Qt::Key_Escape);
    EXPECT_FALSE(frmCommonChild->scpParams->isVisible());
}

TEST_F(TypingTest, SmartBracketWakesTheParameterHintAsATypedBracket) {
    TfmeChild* f = Form->Open(Write("h.js", "var r = calc\n"));
    std::vector<std::string> typed;
    f->Editor()->RegisterCommandHandler([&](TSourceEditor&, TSynEditorCommand c, const std::string& ch) {
        if (c == ecChar) typed.push_back(ch);
    });
    CaretAtLineEnd(f, 1);
    Command(f, ecChar, "(");
    EXPECT_EQ(f->Editor()->GetText(), "var r = calc();\n");
    EXPECT_EQ(f->Editor()->CaretPos(), 13);
    EXPECT_EQ(typed, std::vector<std::string>{"("});
    SetSmartBracket(false);
    typed.clear();
    Command(f, ecChar, "(");
    EXPECT_EQ(typed, std::vector<std::string>{"("});
}

// The services' hint wakes on the "(" the aid inserted: over a function the code model knows it
// shows, with the caret inside the brackets; without the aid the plain "(" shows it the same way.
TEST_F(TypingTest, SmartBracketShowsTheParameterHintOfAKnownFunction) {
    InitLangsScan();
    TfrmCommonChild services;
    TfmeChild* f = Form->Open(Write("h.vbs", "Function Calc(a, b)\nEnd Function\nx = Calc\n"));
    IPtr<ILangsFile> model;
    f->GetCodeModel(model);
    ASSERT_TRUE(model);
    ASSERT_TRUE(ParseFileItems(model, prPriorityEditor, nullptr, nullptr));
    // What the main window does for every frame it made.
    services.AttachEditor(f->Editor());
    // The hint's owner answers with the parameters of the called name when the model has an item
    // of that name (the services' own lookup is theirs).
    std::vector<TPoint> asked;
    // Whether a hint may show at all is the services' rule too: this test lets it show.
    services.scpParams->OnActivate = nullptr;
    services.scpParams->OnGetParams = [&](TqxFuncParametersHint& hint, TPoint& point, bool& show) {
        asked.push_back(point);
        const std::string line = f->Editor()->GetLineText(point.Y - 1);
        const size_t open = line.rfind('(', size_t(point.X - 2));
        if (open == std::string::npos) return;
        size_t start = open;
        while (start > 0 && std::isalnum(static_cast<unsigned char>(line[start - 1]))) --start;
        const std::string name = line.substr(start, open - start);
        IPtr<ILangsFileItems> items;
        model->GetItems(items);
        for (int32_t i = 0; items && i < items->Count(); ++i)
            if (items->GetItem(i)->Name == name) {
                hint.Lines = {items->GetItem(i)->Params};
                show = true;
            }
    };
    for (bool smart : {true, false}) {
        SCOPED_TRACE(smart ? "SmartBracket" : "plain");
        SetSmartBracket(smart);
        f->Editor()->SetText("Function Calc(a, b)\nEnd Function\nx = Calc\n");
        CaretAtLineEnd(f, 3);
        asked.clear();
        QTest::keyClick(f->Editor(), '(');
        EXPECT_EQ(f->Editor()->GetLineText(2), smart ? "x = Calc()" : "x = Calc(");
        for (int i = 0; i < 3; ++i) TTestMainForm::Idle();
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked.front().X, 10) << "the caret right after the (";
        EXPECT_TRUE(services.scpParams->isVisible());
        ASSERT_FALSE(services.scpParams->Lines.empty());
        // The current parameter carries the hint's marks.
        EXPECT_NE(services.scpParams->Lines[0].find("a\\*, b)"), std::string::npos) << services.scpParams->Lines[0];
        services.scpParams->SetVisible(false);
    }
}

TEST_F(TypingTest, LinksUnderTheMouse) {
    // Code: the word go to definition can follow is a link; the click follows it.
    std::vector<std::string> followed;
    TextFrameHooks().CanGotoDefinition = [](TLangsItemInfo& info) { return info.ContextName == "known"; };
    TextFrameHooks().GotoDefinition = [&](TLangsItemInfo& info) { followed.push_back(info.ContextName); };
    TfmeChild* f = Form->Open(Write("l.js", "known(other);\n"));
    TSourceEditor& ed = *f->Editor();
    auto pointOf = [&](long pos) {
        return QPoint(int(ed.Sci(Sci::SCI_POINTXFROMPOSITION, 0, pos)) + 2,
                      int(ed.Sci(Sci::SCI_POINTYFROMPOSITION, 0, pos)) + 3);
    };
    ed.UpdateMouseLink(pointOf(2), Qt::ControlModifier);
    EXPECT_EQ(ed.LinkStart(), 0);
    EXPECT_EQ(ed.LinkEnd(), 5);
    QTest::mouseClick(ed.viewport(), Qt::LeftButton, Qt::ControlModifier, pointOf(2));
    EXPECT_EQ(followed, std::vector<std::string>{"known"});
    ed.UpdateMouseLink(pointOf(8), Qt::ControlModifier);
    EXPECT_EQ(ed.LinkStart(), -1);
    // Without Ctrl nothing is a link.
    ed.UpdateMouseLink(pointOf(2), Qt::NoModifier);
    EXPECT_EQ(ed.LinkStart(), -1);
    Form->Close(f);

    // Plain text: a URL opens with the desktop's opener, an e-mail address as "mailto:".
    std::vector<std::string> opened;
    TextFrameHooks().OpenUrl = [&](const std::string& url) { opened.push_back(url); };
    TfmeChild* t = Form->Open(Write("l.txt", "see https://example.org/x or me@example.org\n"));
    TSourceEditor& te = *t->Editor();
    auto tPoint = [&](long pos) {
        return QPoint(int(te.Sci(Sci::SCI_POINTXFROMPOSITION, 0, pos)) + 2,
                      int(te.Sci(Sci::SCI_POINTYFROMPOSITION, 0, pos)) + 3);
    };
    QTest::mouseClick(te.viewport(), Qt::LeftButton, Qt::ControlModifier, tPoint(8));
    QTest::mouseClick(te.viewport(), Qt::LeftButton, Qt::ControlModifier, tPoint(33));
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.org/x", "mailto:me@example.org"}));
}

TEST_F(TypingTest, AReplacementWithPromptAsksAtTheMatch) {
    std::vector<std::string> asked;
    DialogHooks().ConfirmReplace = [&](const std::string& search, const QRect&, int) {
        asked.push_back(search);
        return mrYes;
    };
    TfmeChild* f = Form->Open(Write("r.txt", "one ab two ab\n"));
    SearchReplace(*f->Editor(), "ab", "X", ssoReplace | ssoReplaceAll | ssoPrompt | ssoEntireScope);
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(f->Editor()->GetText(), "one X two X\n");
}

TEST_F(TypingTest, TheConfigurationFrameFollowsItsRegistryEntry) {
    // The markup data module is the program's one, and a set of tables already open is not loaded
    // again: an earlier test's React document (the same tables) would leave its own type behind.
    FreeDmHtml();
    std::vector<int> heard;
    // The registry keeps its records for the process: a name of this run's own.
    static int run = 0;
    const std::string name = "typingtest" + std::to_string(++run) + ".xml";
    // The entry's name picks the reference tables: one whose tables are in the data folder.
    TConfigFileInfo* entry = ConfigManager().Register(name, "ReactJs", 67);
    // AllocAppEventIds answers the last of the numbers it reserved.
    const int ids[] = {AllocAppEventIds(2) - 1};
    entry->Handler = AppEventIdProc(&heard, "entry", [&](void*, bool&, int&, int id) { heard.push_back(id); });
    AddConfigFileEvents(entry, {ids[0], ids[0] + 1});
    const int index = ConfigManager().IndexOfFile(Path(name));
    ASSERT_GE(index, 0);

    auto* a = static_cast<TfmeConfigXmlChild*>(
        Form->Place(CreateConfigXmlChild(Write(name, "<debug/>\n")), "", true));
    auto* b = static_cast<TfmeConfigXmlChild*>(
        Form->Place(CreateConfigXmlChild(Write("other/" + name, "<debug/>\n")), "", true));
    EXPECT_EQ(a->ConfigIndex(), index);
    EXPECT_EQ(TfmeConfigXmlChild::OpenDocumentsOfEntry(index), 2);
    EXPECT_EQ(dmHtml().DocType(), dtConfigXml);
    EXPECT_EQ(dmHtml().TableSuffix(), "ReactJs");
    FireAppEvent(ids[0]);
    FireAppEvent(ids[0] + 1);
    EXPECT_EQ(heard, (std::vector<int>{ids[0], ids[0] + 1}));
    // Closing one of the two keeps the handler for the other. A frame goes when the last holder
    // of a reference lets it go (a watcher thread may hold one for a moment).
    auto closeAndWait = [&](TCustomChildFrame* frame) {
        const int left = TCustomChildFrame::FrameCount() - 1;
        Form->Close(frame);
        for (int i = 0; i < 10000 && TCustomChildFrame::FrameCount() > left; ++i) {
            CheckSynchronize(1);
            QApplication::processEvents();
        }
        EXPECT_EQ(TCustomChildFrame::FrameCount(), left);
    };
    closeAndWait(b);
    FireAppEvent(ids[0]);
    EXPECT_EQ(heard.size(), 3u);
    closeAndWait(a);
    FireAppEvent(ids[0]);
    EXPECT_EQ(heard.size(), 3u);

    // A file the registry does not know: a plain text frame.
    dmHtml().SetDocType(10);
    auto* c = static_cast<TfmeConfigXmlChild*>(
        Form->Place(CreateConfigXmlChild(Write("unknown.cfgx", "<x/>\n")), "", true));
    EXPECT_EQ(c->ConfigIndex(), -1);
    EXPECT_NE(dmHtml().DocType(), dtConfigXml);
    EXPECT_NE(dmHtml().TableSuffix(), "ReactJs");
    EXPECT_EQ(TfmeConfigXmlChild::OpenDocumentsOfEntry(-1), 0);
    UnregisterAppEventsAll(entry->Handler);
    entry->Handler = TAppEventIdHandler();
}

