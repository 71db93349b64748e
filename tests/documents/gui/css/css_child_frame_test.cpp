// The style-sheet frame: its Code and Design pages, the design view's cycle through the code
// explorer (a double holding the sheet's rules under group nodes), the rule rename, the preview
// with its selection, and what activation, deactivation and closing keep.
#include "documents/gui/css/css_child_frame.h"

#include <QApplication>
#include <QTabWidget>

#include <filesystem>

#include "codemodel/files/files_list_intf.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/items/code_items.h"
#include "codemodel/store/file_items_intf.h"
#include "codemodel/vbscript/langs_scan_startup.h"
#include "documents/design/design_editing.h"
#include "documents/frames/document_temp_files.h"
#include "documents/frames/frame_help.h"
#include "documents/gui/css/css_design_frame.h"
#include "documents/gui/design/design_view.h"
#include "documents/gui/proptree/tv_prop_frame.h"
#include "documents/gui/services/code_model_text.h"
#include "documents/gui/services/definitions_check.h"
#include "documents/services/services_state.h"
#include "documents/support/design_page.h"
#include "documents/support/rule_explorer.h"
#include "documents/support/text_frame_fixture.h"
#include "editor/gui/text/editor_text_routines.h"
#include "foundation/core/app_events.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "libmodels/dom/markup_startup.h"
#include "libmodels/markup/dm_html.h"
#include "libmodels/markup/html_text_routines.h"
#include "widgets/controls/history_combo.h"
#include "widgets/trees/string_tree.h"

using namespace orvik;
using namespace orvik::test;

namespace {

// The tests drive a style-sheet frame through its whole cycle: text is parsed into items, the
// explorer double shows them as nodes, and the focused node decides the designer's selector, the
// property tree and the preview. The fixture supplies the program folder, markup models, scanner
// and explorer that this cycle needs, and undoes them afterwards. Parsing runs partly on a check
// thread, so the helpers wait on counters and flags such as Refreshes, CssChanged and
// PendingChange. Where the focus is matters throughout: an edit made outside the editor counts as
// the property tree's and is parsed later.
class CssFrameTest : public TextFrameTest {
protected:
    // The base class comes first because its temporary folder holds the program folder made here.
    // The explorer and the text provider are in place before a test opens a frame.
    void SetUp() override {
        TextFrameTest::SetUp();
        std::filesystem::create_directories(User.Tmp.Path() + "/prog");
        // The link lets the temporary program folder offer the build's real data without copying
        // it.
        std::filesystem::create_directory_symlink(ORVIK_BINARY_DIR "/data", User.Tmp.Path() + "/prog/data");
        SetProgramFolder(User.Tmp.Path() + "/prog/");
        // Freed here after the folder switch and again in TearDown before the folder is reset, so
        // no instance is carried from one test's folder into another's.
        FreeDmHtml();
        dmHtml().SetCssLevel(2);
        RegisterMarkupModels();
        InitLangsScan();
        InitEditorServicesUnit();
        FSavedState = AppState;
        AppState |= asStarted;
        SetCodeExplorer(&Explorer);
        InstallCodeModelTextProvider();
    }
    // The order matters: the check thread ends first, then the frames close while the explorer and
    // the text provider still exist, and then those two are unregistered.
    void TearDown() override {
        EXPECT_TRUE(WaitForDefinitionsCheck(20000));
        Form->CloseAll();
        GetLangsFilesIntf()->SetTextProvider(nullptr);
        SetCodeExplorer(nullptr);
        AppState = FSavedState;
        // The cached ini file belongs to this test's user folder; left in the cache, it could
        // carry settings over to a later test.
        RemoveCachedIniFile(GetUserIniFileName());
        FreeDmHtml();
        SetProgramFolder("");
        TextFrameTest::TearDown();
    }

    // Writes the sheet, opens it and returns with the opening parse settled, so counters read
    // afterwards start from rest. A failed open is reported with EXPECT, since ASSERT cannot be
    // used in a function that returns a value.
    TfmeCssChild* OpenCss(const std::string& name, const std::string& bytes) {
        const std::string path = Write(name, bytes);
        auto* f = Form->OpenAs<TfmeCssChild>(path);
        EXPECT_NE(f, nullptr);
        // The check the activation started ends, and its explorer refresh is served, first.
        EXPECT_TRUE(WaitForDefinitionsCheck(20000));
        Form->Idle();
        return f;
    }
    // Runs the loop until Done answers true (the check thread, queued calls, idle handlers, pages).
    template <class F>
    bool Until(F done, int ms = 20000) {
        // The default of 20000 gives 2000 rounds. The condition is tested before each round, so
        // one that already holds costs no wait.
        for (int i = 0; i < ms / 10; ++i) {
            if (done()) return true;
            Form->Idle();
            Pump(10);
        }
        // Asked once more, so that a condition met by the last pump still counts.
        return done();
    }
    // Shows the Design page and waits for the cycle: re-parse, rebuilt tree, the rule selected.
    bool ToDesign(TfmeCssChild* f) {
        // Read before the message, since the refresh may already arrive while the message is
        // handled.
        const int before = Explorer.Refreshes;
        // Message 1002 toggles between the pages, so this helper must be called from the Code
        // page; from Design it would switch away and return false.
        f->FrameMessage(1002, 0);
        return f->InDesignView() && Until([&] { return Explorer.Refreshes > before && !f->CssChanged; });
    }
    // Parses without waiting for the check thread; the idle call then serves the explorer's
    // refresh.
    void ReparseNowAndWait(TfmeCssChild* f) {
        f->ReparseNow();
        Form->Idle();
    }
    bool WaitPreview(TfmeCssChild* f) { return WaitIdle(f->Designer()->Browser); }
    // The editor with the focus, as when the user clicks into it.
    static bool FocusEditor(TfmeCssChild* f) {
        // A widget reports the focus only in an active window, so the window is activated first.
        // The result is returned because a test that relies on the focus has to assert it.
        f->GetWidget()->window()->activateWindow();
        f->Editor()->setFocus();
        QApplication::processEvents();
        return f->Editor()->hasFocus();
    }
    // Moves the focus to another control of the same frame, so that the next edit passes for one
    // from the property tree.
    static void FocusElsewhere(TfmeCssChild* f) {
        f->Designer()->cmbWBfiles->setFocus();
        QApplication::processEvents();
    }
    // Puts the caret at the first occurrence of the marker, which must exist in the text.
    static void CaretAt(TfmeCssChild* f, const std::string& marker) {
        const std::string text = f->Editor()->GetText();
        f->Editor()->SetCaretPos(int(text.find(marker)));
        // As the editor reports a caret move on screen.
        Q_EMIT f->Editor()->SCN_UPDATEUI(QsciScintillaBase::SC_UPDATE_SELECTION);
        QApplication::processEvents();
    }

    // A member of the fixture, so it is still alive when TearDown closes the frames that hooked
    // into it.
    TRuleExplorer Explorer;
    uint16_t FSavedState = 0;
};

const char* kSheet = "p { color: red; }\n#main { margin: 0; }\ndiv.note p { color: blue; }\n";

TEST_F(CssFrameTest, PagesAndTheDesignCycle) {
    TfmeCssChild* f = OpenCss("a.css", kSheet);
    EXPECT_EQ(f->Pages()->tabText(0).toStdString(), "Design");
    EXPECT_EQ(f->Pages()->tabText(1).toStdString(), "Code");
    EXPECT_EQ(f->Pages()->currentIndex(), 1) << "the frame opens on the Code page";
    EXPECT_EQ(f->GetViewMode(), 1);
    EXPECT_TRUE(f->GetStateFlags() & tfsHasDesignView);
    EXPECT_FALSE(f->PropTree()->isEnabled());
    EXPECT_EQ(ActiveCssFrame(), f);
    EXPECT_TRUE(Explorer.RuleCommands);
    EXPECT_TRUE(Explorer.Hooks.ItemFocus) << "activation installs the explorer's hooks";

    // Placed while still on the Code page: the caret decides which rule the switch to Design
    // selects.
    CaretAt(f, "margin");
    ASSERT_TRUE(ToDesign(f));
    EXPECT_EQ(f->GetViewMode(), 0);
    // There is one editor, moved between the two pages' panels, so text, caret and undo history
    // are shared.
    EXPECT_EQ(f->Editor()->parentWidget(), f->Designer()->pnlEditor) << "the designer works on the frame's editor";
    EXPECT_TRUE(f->GetStateFlags() & tfsNoExplorerRefresh) << "the saved state bits are back after the rebuild";
    EXPECT_EQ(Explorer.FocusedName(), "#main") << "the rule at the caret is selected";
    EXPECT_EQ(f->Designer()->Selector, "#main");
    ASSERT_EQ(f->Designer()->SelectorParts.size(), 1u);
    EXPECT_EQ(f->Designer()->SelectorParts[0].Kind, 1);
    EXPECT_TRUE(f->PropTree()->isEnabled());
    EXPECT_EQ(f->RuleStartXY, (TPoint{1, 2}));
    EXPECT_EQ(f->RuleEndXY.Y, 2);

    // Back to the Code page: the caret goes to the rule focused in the explorer.
    Explorer.FocusNode(TRuleExplorer::E(Explorer.FindByName("div.note p")));
    f->FrameMessage(1002, 0);
    EXPECT_EQ(f->Pages()->currentIndex(), 1) << "1002 twice returns to the page shown before";
    EXPECT_EQ(f->GetViewMode(), 1);
    EXPECT_EQ(f->Editor()->parentWidget()->objectName().toStdString(), "pnlEditor");
    // The designer has a pnlEditor of its own, so the name alone would not prove that the editor
    // went back to the Code page.
    EXPECT_NE(f->Editor()->parentWidget(), f->Designer()->pnlEditor);
    EXPECT_EQ(f->Editor()->CaretPos(), int(std::string(kSheet).find("div.note")));
    EXPECT_FALSE(f->GetStateFlags() & tfsNoExplorerRefresh);
}

TEST_F(CssFrameTest, CaretMovesSelectRulesOutsideTheCurrentOne) {
    TfmeCssChild* f = OpenCss("a.css", "a { color: red; } b { color: blue; }\np { margin: 0; }\n");
    CaretAt(f, "color: red");
    ASSERT_TRUE(ToDesign(f));
    ASSERT_EQ(Explorer.FocusedName(), "a");
    ASSERT_TRUE(FocusEditor(f));
    int focusCalls = 0;
    auto inner = Explorer.Hooks.ItemFocus;
    // Wrapped after the switch to Design, so that just the focus changes from caret moves are
    // counted. The frame's own handler still runs, otherwise the selector would not follow.
    Explorer.Hooks.ItemFocus = [&](TExplorerNode* n, bool& d) {
        ++focusCalls;
        inner(n, d);
    };
    CaretAt(f, "red");
    CaretAt(f, "{ color: red");
    EXPECT_EQ(focusCalls, 0) << "a caret move inside the rule keeps the explorer's node";
    EXPECT_EQ(Explorer.FocusedName(), "a");
    // Rule a ends in column 17 and "blue" stands in column 30 of the same line, so comparing lines
    // alone would miss the move to b.
    CaretAt(f, "blue");
    EXPECT_EQ(Explorer.FocusedName(), "b") << "another rule on the same line";
    EXPECT_EQ(f->Designer()->Selector, "b");
    CaretAt(f, "margin");
    EXPECT_EQ(Explorer.FocusedName(), "p");
}

TEST_F(CssFrameTest, PropertyEditsReparseLaterUserEditsAtOnce) {
    TfmeCssChild* f = OpenCss("a.css", kSheet);
    CaretAt(f, "color: red");
    ASSERT_TRUE(ToDesign(f));
    ASSERT_EQ(Explorer.FocusedName(), "p");
    // Without the editor's focus the coming change counts as a property edit, which sets
    // PendingChange instead of starting a parse.
    FocusElsewhere(f);
    ASSERT_FALSE(f->Editor()->hasFocus());

    // An edit from the property tree (the editor without the focus): no re-parse yet.
    const int refreshes = Explorer.Refreshes, parses = f->ImmediateParses;
    const std::string text = f->Editor()->GetText();
    // Selects "red", offsets 11 to 14 of the sheet, the end being exclusive.
    f->Editor()->Sci(QsciScintillaBase::SCI_SETSEL, text.find("red"), long(text.find("red") + 3));
    ReplaceEditorSelection(*f->Editor(), "green", true);
    ASSERT_TRUE(Until([&] { return f->PendingChange; }));
    // Twenty idle rounds and a finished check give an unwanted re-parse ample chance to show
    // before the counters are compared.
    for (int i = 0; i < 20; ++i) Form->Idle();
    EXPECT_TRUE(WaitForDefinitionsCheck(20000));
    Form->Idle();
    EXPECT_EQ(Explorer.Refreshes, refreshes) << "the explorer keeps its tree";
    EXPECT_EQ(f->ImmediateParses, parses);

    // The explorer's focus changes: the re-parse comes first.
    Explorer.FocusNode(TRuleExplorer::E(Explorer.FindByName("#main")));
    // Exactly one parse, done before the focus change is carried out. The tree is refreshed in the
    // process, and "#main" must still end up focused.
    EXPECT_EQ(f->ImmediateParses, parses + 1);
    EXPECT_EQ(Explorer.Refreshes, refreshes + 1);
    EXPECT_FALSE(f->PendingChange);
    EXPECT_EQ(Explorer.FocusedName(), "#main");
    EXPECT_EQ(f->Designer()->Selector, "#main");

    // A second property edit, then the editor gets the focus: the re-parse follows at once.
    f->Editor()->Sci(QsciScintillaBase::SCI_SETSEL, 0, 1);
    // Replaces "p" with "p": the text stays the same, but it is still an edit and leaves a change
    // pending.
    ReplaceEditorSelection(*f->Editor(), "p", true);
    ASSERT_TRUE(Until([&] { return f->PendingChange; }));
    ASSERT_TRUE(FocusEditor(f));
    EXPECT_EQ(f->ImmediateParses, parses + 2);

    // Typing in the editor re-parses through the check.
    const int typed = Explorer.Refreshes;
    CaretAt(f, "margin");
    Type(f, "x");
    EXPECT_TRUE(Until([&] { return Explorer.Refreshes > typed && !f->CssChanged; }));

    // An undo counts as the user's change also without the focus.
    FocusElsewhere(f);
    // Read after the typed change has settled, so the refresh awaited below can be put down to the
    // undo.
    const int undone = Explorer.Refreshes;
    f->Undo();

    EXPECT_TRUE(Until([&] { return Explorer.Refreshes > undone && !f->CssChanged; }));
    EXPECT_FALSE(f->PendingChange);
}

TEST_F(CssFrameTest, ImportsAndGroupsDisableThePropertyTree) {
    TfmeCssChild* f = OpenCss("a.css", "@import \"other.css\";\np { color: red; }\n");
    CaretAt(f, "color");
    ASSERT_TRUE(ToDesign(f));
    ASSERT_EQ(Explorer.FocusedName(), "p");
    EXPECT_TRUE(f->PropTree()->isEnabled());
    Explorer.FocusNode(TRuleExplorer::E(Explorer.FindByName("other.css")));
    EXPECT_FALSE(f->PropTree()->isEnabled()) << "an @import item";
    Explorer.FocusNode(TRuleExplorer::E(Explorer.FindByName("p")));
    EXPECT_TRUE(f->PropTree()->isEnabled());
    // Group 4 holds the rule "p" here, but the group node itself has no declarations to edit.
    Explorer.FocusNode(TRuleExplorer::E(Explorer.Group(4)));
    EXPECT_FALSE(f->PropTree()->isEnabled()) << "a group node";
    // With no node focused the selector is cleared as well, so the last rule's name does not
    // linger in the designer.
    Explorer.FocusNode(nullptr);
    EXPECT_FALSE(f->PropTree()->isEnabled());
    EXPECT_EQ(f->Designer()->Selector, "");
}

TEST_F(CssFrameTest, RulePointsAndItemsWithoutAStart) {
    TfmeCssChild* f = OpenCss("a.css", "p { color: red; }\nem { color: blue; }\n");
    CaretAt(f, "color: blue");
    ASSERT_TRUE(ToDesign(f));
    ASSERT_EQ(Explorer.FocusedName(), "em");
    // The rule at the text's first byte is selected as any other.
    Explorer.FocusNode(TRuleExplorer::E(Explorer.FindByName("p")));
    EXPECT_EQ(f->Designer()->Selector, "p");
    EXPECT_EQ(f->RuleStartXY, (TPoint{1, 1}));
    // "p { color: red; }" is 17 characters long, and the end point is the column of the brace
    // itself, not the one after it.
    EXPECT_EQ(f->RuleEndXY, (TPoint{17, 1})) << "to the rule's closing brace";
    EXPECT_EQ(f->Editor()->CaretPos(), 0) << "without the editor's focus the caret goes to the rule";

    // An item without a start position: no selector, both points (0, 0).
    TRuleExplorer::TNode* em = Explorer.FindByName("em");
    // Changes the parsed item in place. The mark for a missing position has to be negative,
    // because 0 is the valid start of the rule "p".
    const_cast<TLangsVarInfRec*>(Explorer.Item(em))->StartPos = -1;
    Explorer.FocusNode(TRuleExplorer::E(em));
    EXPECT_EQ(f->Designer()->Selector, "");
    EXPECT_EQ(f->RuleStartXY, (TPoint{0, 0}));
    EXPECT_EQ(f->RuleEndXY, (TPoint{0, 0}));
    // Unlike a group or an import, a rule without a position keeps the property tree enabled.
    EXPECT_TRUE(f->PropTree()->isEnabled());
    // So a caret move in the focused editor looks the rule up again.
    ASSERT_TRUE(FocusEditor(f));
    // Points count from 1, so the range from (0, 0) to (0, 0) contains no caret position, and this
    // move must lead to a new lookup, which finds "p".
    CaretAt(f, "red");
    EXPECT_EQ(Explorer.FocusedName(), "p");
}

TEST_F(CssFrameTest, RenamingMovesTheRuleToItsNewGroup) {
    TfmeCssChild* f = OpenCss("a.css", "p { color: red; }\n.a { margin: 0; }\n");
    CaretAt(f, "margin");
    ASSERT_TRUE(ToDesign(f));
    // In this sheet group 4 holds the element rule "p" and group 2 the class rule ".a". There is
    // no id rule yet and therefore no group 3.
    ASSERT_NE(Explorer.Group(4), nullptr);
    ASSERT_EQ(Explorer.Group(3), nullptr);
    TRuleExplorer::TNode* p = Explorer.FindByName("p");
    EXPECT_FALSE(Explorer.EditCaption(TRuleExplorer::E(Explorer.Group(2)), "x")) << "a group is not renamed";
    ASSERT_TRUE(Explorer.EditCaption(TRuleExplorer::E(p), "#top"));
    TRuleExplorer::TNode* ids = Explorer.Group(3);
    ASSERT_NE(ids, nullptr) << "the id group is made";
    EXPECT_EQ(Explorer.Roots.back().get(), ids) << "at the end of the root level";
    ASSERT_FALSE(ids->Children.empty());
    // The same node object has moved, so a pointer taken before the rename stays valid across it.
    EXPECT_EQ(ids->Children.front().get(), p);
    EXPECT_EQ(Explorer.Group(4), nullptr) << "the emptied group is deleted";
    // An item refers to its group by a negative index one beyond the group's number: group 3 gives
    // -4.
    EXPECT_EQ(Explorer.Item(p)->ParentIndex, -4);
    EXPECT_EQ(Explorer.Item(p)->Name, "#top");
    EXPECT_EQ(f->Designer()->Selector, "#top");
    EXPECT_EQ(f->Editor()->GetText(), "#top { color: red; }\n.a { margin: 0; }\n");

    // Into a group that exists: its first place.
    TRuleExplorer::TNode* a = Explorer.FindByName(".a");
    ASSERT_TRUE(Explorer.EditCaption(TRuleExplorer::E(a), "#b"));
    // The renamed rule goes before "#top", although it comes later in the text. Group 2 has lost
    // its one rule and disappears.
    EXPECT_EQ(Explorer.Group(3)->Children.front().get(), a);
    EXPECT_EQ(Explorer.Group(2), nullptr);
    EXPECT_EQ(f->Editor()->GetText(), "#top { color: red; }\n#b { margin: 0; }\n");
    f->Editor()->undo();
    EXPECT_EQ(f->Editor()->GetText(), "#top { color: red; }\n.a { margin: 0; }\n") << "one undo step per rename";

    // An edit the items do not know yet (the property tree's): the rename still replaces the
    // rule's own selector.
    ReparseNowAndWait(f);
    FocusElsewhere(f);
    f->Editor()->Sci(QsciScintillaBase::SCI_SETSEL, 0, 0);
    // Puts 7 bytes before the first rule, so ".a" moves from offset 21 to 28 while its item still
    // dates from the earlier parse. Writing the new name at the old offset would damage the "#top"
    // rule.
    ReplaceEditorSelection(*f->Editor(), "em { }\n", true);
    ASSERT_TRUE(Until([&] { return f->PendingChange; }));
    ASSERT_TRUE(Explorer.EditCaption(TRuleExplorer::E(Explorer.FindByName(".a")), ".b"));
    EXPECT_EQ(f->Editor()->GetText(), "em { }\n#top { color: red; }\n.b { margin: 0; }\n");
}

TEST_F(CssFrameTest, ThePreviewFollowsTheRules) {
    // The blank and the ampersand test two encodings in the link: the blank is percent-encoded for
    // the URL, then the ampersand is escaped for the HTML attribute.
    TfmeCssChild* f = OpenCss("my sheet&co.css", "div.note p { color: red; }\n#main { margin: 0; }\n");
    CaretAt(f, "color");
    ASSERT_TRUE(ToDesign(f));
    ASSERT_TRUE(WaitPreview(f));
    EXPECT_EQ(f->Designer()->LinkTag,
              "<link rel=\"stylesheet\" type=\"text/css\" href=\"file://" + Folder + "/my%20sheet&amp;co.css\">");
    EXPECT_EQ(JsonUnquote(RunJs(f->Designer()->Browser, "return getComputedStyle(document.querySelector('div.note p')).color;")),
              "rgb(255, 0, 0)");

    // The element the selector matches is selected in the page.
    f->SyncPreviewSelection();
    IHTMLElementPtr selected = WBGetSelectedElement(f->Designer()->Browser->Browser());
    ASSERT_TRUE(selected);
    // The selector's last part decides: the paragraph is selected, not the div around it.
    EXPECT_EQ(WideToUTF8(selected->tagName()), "P");

    // Without a preview file: an edit writes the document's file and each selection refreshes.
    FocusElsewhere(f);
    const std::string text = f->Editor()->GetText();
    f->Editor()->Sci(QsciScintillaBase::SCI_SETSEL, text.find("red"), long(text.find("red") + 3));
    ReplaceEditorSelection(*f->Editor(), "lime", true);
    ASSERT_TRUE(Until([&] { return f->PendingChange; }));
    // The page links to the document's file, so an edit can show there only once it is written,
    // even though nobody saved. That is why a backup of the earlier content must exist.
    EXPECT_EQ(Read(f->GetFileName()), f->Editor()->GetText()) << "the page reads the edited sheet";
    EXPECT_TRUE(HasChildBackup(f->GetFileName())) << "the file's own content is kept";
    ASSERT_TRUE(WaitPreview(f));
    // The color lime computes to rgb(0, 255, 0), which shows that the page has loaded the edited
    // sheet.
    EXPECT_EQ(JsonUnquote(RunJs(f->Designer()->Browser, "return getComputedStyle(document.querySelector('div.note p')).color;")),
              "rgb(0, 255, 0)");
    int refreshes = f->PreviewRefreshes;
    Explorer.FocusNode(TRuleExplorer::E(Explorer.FindByName("#main")));
    // Without a preview file the sample page has to contain an element for the newly focused rule,
    // hence exactly one refresh per selection.
    EXPECT_EQ(f->PreviewRefreshes, refreshes + 1);
    ASSERT_TRUE(WaitPreview(f));
    f->SyncPreviewSelection();
    selected = WBGetSelectedElement(f->Designer()->Browser->Browser());
    ASSERT_TRUE(selected);
    EXPECT_EQ(WideToUTF8(selected->getAttribute(u"id").value_or(u"")), "main");

    // A selector part the page lacks: nothing is selected.
    f->Designer()->SelectorParts = ParseSelector("div.other p");
    f->SyncPreviewSelection();
    EXPECT_EQ(WideToUTF8(WBSelectionType(f->Designer()->Browser->Browser())), "None");

    // A page busy beyond the bound: the wait ends without a selection.
    f->Designer()->SelectorParts = ParseSelector("#main");
    // With a limit of 0 the call has to give up at once. That the browser is still busy afterwards
    // proves that it did not wait for the reload.
    f->PreviewBusyLimitMs = 0;
    f->Designer()->Browser->Browser()->Reload();
    f->SyncPreviewSelection();
    EXPECT_TRUE(f->Designer()->Browser->Browser()->Busy());
    ASSERT_TRUE(WaitPreview(f));
    EXPECT_EQ(WideToUTF8(WBSelectionType(f->Designer()->Browser->Browser())), "None");
    // Puts a working limit back for the steps that follow.
    f->PreviewBusyLimitMs = 3000;

    // With a preview file, moving between rules only re-reads the values.
    const std::string page = Write("page.html", "<html><body><div id=\"main\">x</div></body></html>");
    f->Designer()->SetPreviewFile(page);
    ASSERT_TRUE(WaitPreview(f));
    // Read after the page has loaded, so the refresh caused by setting the file is not counted.
    refreshes = f->PreviewRefreshes;
    Explorer.FocusNode(TRuleExplorer::E(Explorer.FindByName("div.note p")));
    Explorer.FocusNode(TRuleExplorer::E(Explorer.FindByName("#main")));
    EXPECT_EQ(f->PreviewRefreshes, refreshes);
    EXPECT_EQ(f->Designer()->Selector, "#main");
}

TEST_F(CssFrameTest, ActivationDeactivationAndClose) {
    TfmeCssChild* f = OpenCss("a.css", kSheet);
    // Opening a second document activates it and so deactivates the style-sheet frame.
    TfmeChild* other = Form->Open(Write("b.txt", "x\n"));
    EXPECT_FALSE(Explorer.Hooks.Exit) << "deactivation gives the tree its own exit handler";
    IPtr<IFPThreadIniFileUTF8> ini = GetCachedIniFile(GetUserIniFileName(), 300);
    ASSERT_TRUE(ini);
    EXPECT_FALSE(ini->ValueExists("TfmeCssChild", "wbfiles")) << "an unchanged list is not written";

    Form->Activate(f);
    EXPECT_EQ(f->Designer()->cmbWBfiles->count(), 0);
    // The first name contains a comma, which also separates the entries, so it must be quoted in
    // the list; the second needs no quotes.
    const std::vector<std::string> files = {"/w/my page, one.html", "/w/b.html"};
    f->Designer()->cmbWBfiles->SetHistoryItems(files);
    // The flag decides whether deactivation writes the list, as the unchanged list above showed;
    // writing clears it again.
    f->Designer()->cmbWBfiles->Modified = true;
    Form->Activate(other);
    // Written in one more pair of quotes, which the ini file takes off on reading.
    EXPECT_EQ(ini->ReadString("TfmeCssChild", "wbfiles", ""), "\"/w/my page, one.html\",/w/b.html");
    EXPECT_NE(Read(GetUserIniFileName()).find("wbfiles=\"\"/w/my page, one.html\",/w/b.html\""), std::string::npos);
    EXPECT_FALSE(f->Designer()->cmbWBfiles->Modified);
    Form->Activate(f);
    EXPECT_EQ(f->Designer()->cmbWBfiles->HistoryItems(), files) << "read back unchanged";

    // Context help in the design view: the focused property's topic under "css2.1".
    CaretAt(f, "color");
    ASSERT_TRUE(ToDesign(f));
    std::vector<std::pair<std::string, std::string>> asked;
    SetFrameHelpHook([&](const std::string& name, const std::string& topic) { asked.emplace_back(name, topic); });
    TPropTreeNode* color = nullptr;
    f->PropTree()->ForEach([&](TPropTreeNode* n) {
        if (!color && n->Data.Name == "color") color = n;
    });
    ASSERT_NE(color, nullptr);
    f->PropTree()->SetFocusedNode(color, 0);
    FocusElsewhere(f);
    f->ShowContextHelp();
    // Removed right after the call, because the hook refers to a local of this test.
    SetFrameHelpHook(nullptr);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, "css2.1");
    std::string topic;
    // The expected topic comes from the same lookup by name and id, so the test does not depend on
    // the wording of the help data.
    dmHtml().GetCssPropertyHelp("color", color->Data.PropId, topic);
    EXPECT_EQ(asked[0].second, topic);

    // Closing stores the expanded property nodes as the file's inspector layout.
    f->PropTree()->SetExpanded(color->Parent, true);
    std::string ids;
    f->Designer()->fmeProp->GetExpandedIds(ids);
    ASSERT_FALSE(ids.empty());
    Form->Close(f);
    // The text document is still open, but it is no style sheet, so no active style-sheet frame
    // remains.
    EXPECT_EQ(ActiveCssFrame(), nullptr);
    EXPECT_FALSE(Explorer.Hooks.ItemFocus) << "the closed frame's hooks are gone";
    // The same name gives the same path, under which the new frame finds the stored layout.
    TfmeCssChild* again = OpenCss("a.css", kSheet);
    EXPECT_EQ(again->ObjInspLayout, ids);
}

}  // namespace
