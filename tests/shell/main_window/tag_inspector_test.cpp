// The tag inspector in the main window: it follows the tag at the caret of an HTML document and
// the element selected in its design view, writes edits back (one undo step each), keeps its
// column widths, re-parses the active document when shown and empties itself at the end.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QHeaderView>
#include <QTimer>

#include <functional>

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/filetypes/file_types.h"
#include "codemodel/registries/project_hooks.h"
#include "codemodel/startup/code_model_startup.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/items/code_items.h"
#include "codemodel/store/file_items_intf.h"
#include "ui/gui/tool_windows/code_explorer.h"
#include "documents/frames/frame_classes.h"
#include "documents/gui/html/htm_child_frame.h"
#include "documents/gui/html/htm_prop_manager.h"
#include "documents/gui/proptree/tv_prop.h"
#include "documents/gui/proptree/tv_prop_frame.h"
#include "documents/hooks/text_frame_hooks.h"
#include "documents/support/design_page.h"
#include "editor/gui/idle/idle_handlers.h"
#include "editor/gui/source_editor/editor_control.h"
#include "editor/gui/source_editor/source_editor.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/settings/ini_files.h"
#include "foundation/threads/thread.h"
#include "libmodels/markup/dm_html.h"
#include "shell/gui/main_window/script_main_window.h"
#include "shell/uiconfig/ui_config.h"
#include "support/scoped_test_user.h"
#include "support/user_env_fixture.h"
#include "ui/gui/tool_windows/object_inspector.h"
#include "widgets/trees/string_tree.h"
#include "widgets/trees/two_combo_editor.h"
#include "widgets/dialogs/dialog_hooks.h"
#include "widgets/dialogs/message_dialogs.h"

namespace orvik::test {
namespace {

// The tests find their tags by searching this text for "<p id=", "<img" and "</p>", and compare
// its exact attributes. A change here has to be followed in their expected values.
const char* kPage =
    "<html><head><title>t</title></head><body>\n<p id=\"a\" class=\"k\">Some words</p>\n"
    "<img src=\"a.png\" alt=\"pic\">\n</body></html>\n";

// Opens HTML documents in a real main window and reads the inspector's tree as a user would see
// it. Parsing happens in idle time, so tests move the caret and then wait for the tree to catch
// up.
class TagInspectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppState.store(0);
        SetActiveProject(nullptr);
        CodeModelStartUp();
        CreateLangsFilesList();
        InitUICfg();
        // Makes HTML files open in the HTML frame; Open depends on that for its cast.
        RegisterChildFrameClass(TfmeHtmChild::HtmFrameClass());
        InstallHtmPropManagerFactory();
        DialogHooks().MessageDlg = [](const TMsgDlgRequest&) { return mrCancel; };
        MakeWindow();
    }
    void TearDown() override {
        // The window is destroyed before the interface settings and code model lists are released,
        // as it was created after them.
        Window.reset();
        SetHtmPropManagerFactory(nullptr);
        TextFrameHooks() = TTextFrameHooks();
        DoneUICfg();
        FreeLangsFilesList();
        FreeFileTypes();
        FreeDmHtml();
        DialogHooks() = TDialogHooks();
        SetActiveProject(nullptr);
        ClearIniCache();
        while (CheckSynchronize()) {}
        AppState.store(0);
    }
    void MakeWindow() {
        Window.reset(CreateScriptMainWindow());
        ASSERT_TRUE(Window);
        Window->resize(1000, 750);
        Window->show();
        // The tests set the keyboard focus to the editor or the design view, which needs an active
        // window.
        Window->activateWindow();
        QApplication::processEvents();
        // The inspector belongs to the window, so the pointer has to be fetched again for each new
        // one.
        Inspector = Window->ObjectInspector();
        ASSERT_TRUE(Inspector);
    }
    // Returns null with a recorded failure when the file opens in another kind of frame, so
    // callers assert the result.
    TfmeHtmChild* Open(const std::string& name, const std::string& text) {
        const std::string path = User.Tmp.Path() + "/docs/" + name;
        TIsolatedUser::WriteFile(path, text);
        auto* f = dynamic_cast<TfmeHtmChild*>(Window->OpenFile(path, true, false, true, "", true, true));
        EXPECT_TRUE(f) << "an HTML frame for " << name;
        QApplication::processEvents();
        return f;
    }
    // Lets the event loop (and its idle pass, where the parse requests run) work until Done.
    static bool WaitFor(const std::function<bool()>& done, int ms = 10000) {
        // The limit is counted in rounds of 10 ms, so 10000 gives 1000 rounds; time spent in the
        // idle handlers comes on top. The condition is tested once more after the last round.
        for (int i = 0; i < ms / 10 && !done(); ++i) {
            Pump(10);
            RunIdleHandlers();
        }
        return done();
    }
    // Goes to the first occurrence of the marker plus the shift: "<p id=" with 2 puts the caret
    // just after "<p", inside the opening tag.
    static void CaretAt(TfmeHtmChild* f, const std::string& marker, int shift) {
        const size_t at = f->Editor()->GetText().find(marker);
        ASSERT_NE(at, std::string::npos) << marker;
        f->Editor()->setFocus();
        f->Editor()->SetCaretPos(int(at) + shift);
    }
    TTVPropFrame* Tree() const { return Inspector->fmeProp; }
    // Returns the first node of that name with a positive property id, so headings and other nodes
    // without one are passed over. Null means the property is not listed.
    TPropTreeNode* Node(const std::string& name) const {
        TPropTreeNode* found = nullptr;
        Tree()->tv1->ForEach([&](TPropTreeNode* n) {
            if (!found && n->Data.PropId > 0 && n->Data.Name == name) found = n;
        });
        return found;
    }
    // A marker text keeps a property that is missing apart from one that is listed with an empty
    // value.
    std::string Value(const std::string& name) const {
        TPropTreeNode* n = Node(name);
        return n ? n->Data.Value : "<absent>";
    }
    // Edits the value the way the user does: the value's editor opens, takes the text, closes.
    void Edit(const std::string& name, const std::string& text) {
        TPropTreeNode* n = Node(name);
        ASSERT_TRUE(n) << name;
        // Column 1 holds the value; column 0 is the name.
        Tree()->tv1->EditNode(n, 1);
        ASSERT_TRUE(Tree()->tv1->EditLink()) << name;
        Tree()->tv1->EditLink()->SetEditorText(text);
        Tree()->tv1->EndEditNode();
    }

    TIsolatedUser User;
    TScopedTestUser TestUser;
    std::unique_ptr<TfrmMain> Window;
    TfrmObjInsp* Inspector = nullptr;
};

// Reads two tags at the caret, then makes three edits to the image tag. Each edit is undone before
// the next, so every case starts from the same source.
TEST_F(TagInspectorTest, TheTagAtTheCaretIsListedAndAnEditChangesTheSourceInOneUndoStep) {
    TfmeHtmChild* f = Open("page.html", kPage);
    ASSERT_TRUE(f);
    ASSERT_TRUE(Inspector->isVisible());
    ASSERT_EQ(HtmTagInspectorFrame(), Tree()) << "the HTML frames fill the inspector's tree";

    CaretAt(f, "<p id=", 2);
    // The tree is filled after the parse in idle time, so the caret move alone is not enough; the
    // tag name shows that the new tag has arrived.
    ASSERT_TRUE(WaitFor([&] { return Inspector->CurrentText() == "P"; })) << Inspector->CurrentText();
    EXPECT_EQ(Value("id"), "a");
    EXPECT_EQ(Value("class"), "k");
    // The tag has no title, yet the property is listed with an empty value, so that it can be
    // filled in.
    EXPECT_EQ(Value("title"), "");

    CaretAt(f, "<img", 3);
    ASSERT_TRUE(WaitFor([&] { return Inspector->CurrentText() == "IMG"; })) << Inspector->CurrentText();
    EXPECT_EQ(Value("src"), "a.png");
    EXPECT_EQ(Value("alt"), "pic");

    const std::string before = f->Editor()->GetText();
    struct Case {
        const char* name;
        const char* value;
        const char* tagAfter;
    };
    // The cases change an attribute, add one that was absent, and remove one by emptying its
    // value.
    for (const Case& c : {Case{"alt", "a photo", "<img src=\"a.png\" alt=\"a photo\">"},
                          Case{"title", "Big", "<img src=\"a.png\" alt=\"pic\" title=\"Big\">"},
                          Case{"alt", "", "<img src=\"a.png\">"}}) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        // An ASSERT, since a case that starts from a changed source would make all later results
        // meaningless.
        ASSERT_EQ(f->Editor()->GetText(), before);
        CaretAt(f, "<img", 3);
        // The undo of the case before changed the source, so the tree is made to read the tag
        // again before a value is edited.
        Tree()->Refresh();
        Edit(c.name, c.value);
        const std::string after = f->Editor()->GetText();
        EXPECT_NE(after.find(c.tagAfter), std::string::npos) << after;
        // The text in front of the image tag must be untouched; together with the tag check this
        // catches an edit written to the wrong place.
        EXPECT_EQ(after.substr(0, after.find("<img")), before.substr(0, before.find("<img")));
        // One undo takes the whole edit back.
        f->Undo();
        EXPECT_EQ(f->Editor()->GetText(), before);
    }

    // The tree follows the caret out of the tag: a closing tag shows nothing.
    CaretAt(f, "</p>", 2);
    ASSERT_TRUE(WaitFor([&] { return Inspector->CurrentText().empty(); })) << Inspector->CurrentText();
    EXPECT_EQ(Node("id"), nullptr);
}

// The tree's manager holds a pointer to an editor, so it has to change or go whenever the active
// document does. The test switches to a text, back again, closes the page and opens one in the
// background.
TEST_F(TagInspectorTest, TheManagerGoesWithItsDocument) {
    TfmeHtmChild* f = Open("page.html", kPage);
    ASSERT_TRUE(f);
    CaretAt(f, "<p id=", 2);
    ASSERT_TRUE(WaitFor([&] { return Inspector->CurrentText() == "P"; }));
    ASSERT_TRUE(Tree()->Manager);
    EXPECT_EQ(Tree()->Manager->GetEditor(), f->Editor());

    // A plain text takes the window: the page's manager is gone with its tree.
    const std::string notes = User.Tmp.Path() + "/docs/notes.txt";
    TIsolatedUser::WriteFile(notes, "some notes\n");
    ASSERT_TRUE(Window->OpenFile(notes, true, false, true, "", true, true));
    QApplication::processEvents();
    EXPECT_FALSE(Tree()->Manager);
    EXPECT_EQ(Inspector->CurrentText(), "");

    // Back on the page it links again; closing the page leaves no manager that points to it.
    Window->SetActiveChild(f);
    // No events are served after the switch, so the link must be made within SetActiveChild
    // itself.
    ASSERT_TRUE(Tree()->Manager);
    EXPECT_EQ(Tree()->Manager->GetEditor(), f->Editor());
    // The frame pointer is not used after this line, because closing gives the frame up.
    ASSERT_TRUE(Window->CloseChildFrame(f, false));
    QApplication::processEvents();
    EXPECT_FALSE(Tree()->Manager);

    // A page opened in the background does not take the inspector from the active document.
    const std::string other = User.Tmp.Path() + "/docs/b.html";
    TIsolatedUser::WriteFile(other, kPage);
    // The third flag is false here and true in the other calls: the page opens without becoming
    // the active document.
    ASSERT_TRUE(Window->OpenFile(other, true, false, false, "", true, true));
    ASSERT_EQ(Window->ActiveChild()->GetFileName(), notes);
    QApplication::processEvents();
    EXPECT_FALSE(Tree()->Manager) << "the active document is the text";
}

// Selects the paragraph by script in the loaded page, edits its class through the inspector, and
// checks the result in the page first and then in the source.
TEST_F(TagInspectorTest, TheElementSelectedInTheDesignViewIsListedAndEditedThere) {
    TfmeHtmChild* f = Open("page.html", kPage);
    ASSERT_TRUE(f);
    // Page 0 is the design view and page 1 the source.
    f->Pages()->setCurrentIndex(0);
    // Allows a minute, since the browser has to start and load the page. All three conditions are
    // needed before a script can rely on the document.
    ASSERT_TRUE(WaitFor([&] { return f->InDesignView() && f->DesignLoaded() && !f->Browser()->Busy(); }, 60000));
    f->DesignView()->setFocus();
    RunJs(f->DesignView(),
          "const r = document.createRange(); r.selectNodeContents(document.getElementById('a'));"
          "getSelection().removeAllRanges(); getSelection().addRange(r); return 0;");
    ASSERT_TRUE(WaitFor([&] { return Inspector->CurrentText() == "P"; }, 20000)) << Inspector->CurrentText();
    EXPECT_EQ(Value("class"), "k");

    Edit("class", "m");
    // RunJs returns the result as JSON text, so a string comes back in quotes that have to be
    // taken off.
    EXPECT_EQ(JsonUnquote(RunJs(f->DesignView(), "return document.getElementById('a').className;")), "m");
    // Back in the source view the page's markup carries the new class.
    f->Pages()->setCurrentIndex(1);
    // The switch back is not immediate; the editor's text is read only after the design view has
    // been left.
    ASSERT_TRUE(WaitFor([&] { return !f->InDesignView(); }, 20000));
    const std::string text = f->Editor()->GetText();
    EXPECT_NE(text.find("class=\"m\""), std::string::npos) << text;
    // The old value must be gone as well, or the edit would have added a second attribute instead
    // of changing the first.
    EXPECT_EQ(text.find("class=\"k\""), std::string::npos) << text;
}

TEST_F(TagInspectorTest, ADoubleClickOnAnElementInTheCodeExplorerSelectsItInTheDesignView) {
    TfrmCodeExplore* explorer = Window->CodeExplorer();
    ASSERT_TRUE(explorer);
    TfmeHtmChild* f = Open("page.html", kPage);
    ASSERT_TRUE(f);
    f->Pages()->setCurrentIndex(0);
    ASSERT_TRUE(WaitFor([&] { return f->InDesignView() && f->DesignLoaded() && !f->Browser()->Busy(); }, 60000));
    IPtr<ILangsFile> model;
    f->GetCodeModel(model);
    ASSERT_TRUE(model);
    // The design view's items are the page's elements.
    f->RefreshViewItems(true);
    // The explorer is rebuilt after the items were refreshed, because its nodes are looked up by
    // item index below.
    explorer->Rebuild();
    IPtr<ILangsFileItems> items;
    model->GetItems(items);
    ASSERT_TRUE(items);
    int32_t id = -1;
    // Stops at the first item named "P" that also has an explorer node; id stays -1 when there is
    // none.
    for (int32_t i = 0; i < items->Count() && id < 0; ++i)
        if (items->GetItem(i)->Name == "P" && explorer->FindNodeByItemIndex(i)) id = i;
    ASSERT_GE(id, 0) << "an explorer node for the paragraph";
    // The loaded page may already list the body where its caret landed, never the paragraph.
    EXPECT_NE(Inspector->CurrentText(), "P") << "the paragraph is not selected yet";
    // The test sets no focus itself. The last lookup made in the explorer was the paragraph's,
    // since the loop above ends on its first hit.
    explorer->GotoFocusedItem();
    ASSERT_TRUE(WaitFor([&] { return Inspector->CurrentText() == "P"; }, 20000)) << Inspector->CurrentText();
    EXPECT_EQ(Value("class"), "k");
    const std::string selected = RunJs(f->DesignView(),
                                       "const s = getSelection();"
                                       "return s.rangeCount > 0 && s.getRangeAt(0).intersectsNode(document.getElementById('a'))"
                                       " ? 1 : 0;");
    // A number comes back from RunJs without quotes, so it is compared as it is.
    EXPECT_EQ(selected, "1") << "the element is selected in the page";
}

// Covers the inspector's own life: a width kept from one window to the next, one parse request on
// showing, and an empty tree at the program's end.
TEST_F(TagInspectorTest, ColumnWidthsLastShowingReparsesAndTheEndEmptiesTheTree) {
    EXPECT_EQ(Inspector->windowTitle(), "Object Inspector");
    EXPECT_EQ(Tree()->tv1->header()->sectionSize(0), 130);
    // Any width other than the starting 130 would do; it has to differ to prove that it was
    // stored.
    Tree()->tv1->header()->resizeSection(0, 171);
    // The next program's inspector has the width.
    Window.reset();
    // Also fetches the new window's inspector, so Tree() below no longer refers to the destroyed
    // one.
    MakeWindow();
    EXPECT_EQ(Tree()->tv1->header()->sectionSize(0), 171);

    TfmeHtmChild* f = Open("page.html", kPage);
    ASSERT_TRUE(f);
    CaretAt(f, "<p id=", 2);
    ASSERT_TRUE(WaitFor([&] { return Inspector->CurrentText() == "P"; }));

    // Showing the hidden inspector asks the active document for one parse.
    Inspector->hide();
    // Zero means that no parse is pending. Earlier requests have to be worked off first, or they
    // would be counted with the one from showing.
    ASSERT_TRUE(WaitFor([&] { return f->ParseRequestTime() == 0; }));
    const int runs = f->IdleWorkRuns;
    Inspector->show();
    // Read before any event is served, so the request must be made during show() itself.
    EXPECT_NE(f->ParseRequestTime(), 0u);
    ASSERT_TRUE(WaitFor([&] { return f->ParseRequestTime() == 0; }));
    // Exactly one more run: showing the inspector must neither skip the parse nor ask for it
    // twice.
    EXPECT_EQ(f->IdleWorkRuns, runs + 1);

    // The program's end: the tree lets go of its manager and is empty.
    Inspector->ProgramEnding();
    // The document is still open here, so it is the ending call that released the manager and not
    // a closed page.
    EXPECT_FALSE(Tree()->Manager);
    EXPECT_EQ(Inspector->CurrentText(), "");
    EXPECT_EQ(Node("id"), nullptr);
}

}  // namespace
}  // namespace orvik::test
