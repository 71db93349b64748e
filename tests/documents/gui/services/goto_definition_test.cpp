// Go to definition over text frames of the test window: HTML tag pairs and "data-main"
// references, code definitions recorded in the navigation history, and the code explorer's
// selection after its tree was rebuilt.
#include "documents/support/text_frame_fixture.h"

#include <QTimer>

#include "codemodel/files/parsed_file.h"
#include "codemodel/items/code_items.h"
#include "codemodel/jslibs/js_library.h"
#include "foundation/settings/app_folders.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/parsing/parse_requests.h"
#include "codemodel/vbscript/langs_scan_startup.h"
#include "codemodel/store/file_items_store.h"
#include "documents/gui/services/common_child.h"
#include "documents/gui/services/definitions_check.h"
#include "documents/gui/services/goto_definition.h"
#include "documents/services/services_state.h"
#include "foundation/core/helpers.h"
#include "documents/gui/services/navigation_site.h"
#include "documents/hooks/code_explorer.h"
#include "documents/navigation/navigation_history.h"
#include "foundation/core/app_events.h"

using namespace orvik;
using namespace orvik::test;

namespace {

// Stands in for the explorer tree and only records what it is asked for: the number of times it
// was made visible and the ids passed for selection, in order. ShownModel returns null and Refresh
// does nothing, so no tree is ever rebuilt here by itself; a test has to fire the rebuild event.
class TSelectingExplorer : public ICodeExplorer {
public:
    // Allocated per object, so a test can fire the rebuild event through this id and reach what
    // was registered for this explorer.
    int EventId = AllocAppEventIds(1);
    int Visible = 0;
    std::vector<int32_t> Items, Markups;
    IPtr<ILangsFile> ShownModel() override { return nullptr; }
    void Refresh(const IPtr<ILangsFile>&) override {}
    void MakeVisible() override { ++Visible; }
    void SelectItem(int32_t id) override { Items.push_back(id); }
    void SelectMarkup(int32_t id) override { Markups.push_back(id); }
    int TreeRebuiltEventId() override { return EventId; }
};

// Gives each test an installed navigation site and an empty history. The history is reached
// through a global accessor, so entries left by one test would otherwise spoil the exact counts
// and indexes checked in the next.
class GotoDefinitionTest : public TextFrameTest {
protected:
    void SetUp() override {
        TextFrameTest::SetUp();
        InstallNavigationSite();
        NavigationHistory().Clear();
    }
    void TearDown() override {
        // Undoes SetUp while the base fixture's window still exists; the base TearDown comes last.
        NavigationSite() = TNavigationSite();
        NavigationHistory().Clear();
        SetCodeExplorer(nullptr);
        TextFrameTest::TearDown();
    }
    // Scintilla positions count bytes from 0. The texts here are plain ASCII with "\n" line ends,
    // so a position equals the index in the string literal.
    static void CaretAt(TfmeChild* f, long pos) { Sci(f, QsciScintillaBase::SCI_GOTOPOS, pos); }
    static long Caret(TfmeChild* f) { return Sci(f, QsciScintillaBase::SCI_GETCURRENTPOS); }
    // An HTML context at the caret.
    static void GotoHtml() {
        TLangsItemInfo context;
        // Only the language kind is filled in, with no declaration, item or file. The target can
        // therefore come only from the caret in the active frame, which has to be placed before
        // the call.
        context.LangKind = 1;
        GotoDefinition(context);
    }
};

// Checks the scanner on plain text, without a frame. In the string, 2 lies in the first "div", 9
// is the "a" between the double quotes, 26 lies in "js/app" between single quotes, and 39 lies in
// the closing "div". Position 5 is in the attribute name "id" and 31 is the "<" of "<br/>", and
// neither gives a token.
TEST(HtmlCaretTokenTest, TagNamesAndAttributeValues) {
    const std::string text = "<div id=\"a\" data-main='js/app'><br/></div>";
    struct Case {
        size_t caret;
        THtmlCaretToken::TKind kind;
        const char* tag;
        bool closing;
        const char* attr;
        const char* value;
    } cases[] = {
        {2, THtmlCaretToken::tkTagName, "div", false, "", ""},
        {9, THtmlCaretToken::tkAttrValue, "div", false, "id", "a"},
        {26, THtmlCaretToken::tkAttrValue, "div", false, "data-main", "js/app"},
        {5, THtmlCaretToken::tkNone, "", false, "", ""},
        {39, THtmlCaretToken::tkTagName, "div", true, "", ""},
        {31, THtmlCaretToken::tkNone, "", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caret);
        const THtmlCaretToken t = ScanHtmlToken(text, c.caret);
        EXPECT_EQ(t.Kind, c.kind);
        // For tkNone only the kind is part of the check; the other fields are not compared.
        if (t.Kind == THtmlCaretToken::tkNone) continue;
        EXPECT_EQ(t.TagName, c.tag);
        EXPECT_EQ(t.Closing, c.closing);
        EXPECT_EQ(t.AttrName, c.attr);
        EXPECT_EQ(t.AttrValue, c.value);
    }
}

// A jump lands one past the "<" of the partner tag. That is the name for an opening tag (1 and 6),
// but the slash for a closing one: the outer closing tag starts at 17, so the caret goes to 18.
// Matching the first "</div>" without counting nesting would give 12 instead.
TEST_F(GotoDefinitionTest, HtmlTagsJumpToTheirPartnerSkippingNestedPairs) {
    //                                 0         1         2
    //                                 0123456789012345678901234567
    TfmeChild* f = Form->Open(Write("p.html", "<div><div>x</div></div>\n"));
    CaretAt(f, 20);  // the name of the outer closing tag
    GotoHtml();
    EXPECT_EQ(Caret(f), 1);
    CaretAt(f, 2);  // the outer opening tag
    GotoHtml();
    EXPECT_EQ(Caret(f), 18);
    CaretAt(f, 13);  // the inner closing tag
    GotoHtml();
    EXPECT_EQ(Caret(f), 6);
}

TEST_F(GotoDefinitionTest, DataMainOpensTheScriptFromThePageOrTheProjectFolder) {
    Write("js/app.js", "var a;\n");
    TfmeChild* page = Form->Open(Write("page.html", "<script data-main=\"js/app\"></script>\n"));
    // The value starts at 19, after the opening quote, so 22 is the "a" of "app". The value
    // carries no extension, yet the file reached is js/app.js.
    CaretAt(page, 22);
    GotoHtml();
    ASSERT_EQ(Form->Frames().size(), 2u);
    EXPECT_EQ(Form->Active()->GetFileName(), Path("js/app.js"));
    // One jump leaves two entries, the place it started from and the place it reached, so that
    // Back and Forward both have a target.
    ASSERT_EQ(NavigationHistory().Entries().size(), 2u);
    EXPECT_EQ(NavigationHistory().Entries()[0].FileName, Path("page.html"));
    EXPECT_EQ(NavigationHistory().Entries()[1].Offset, 0);

    // A reference that names no file does nothing.
    Form->Activate(page);
    TfmeChild* other = Form->Open(Write("other.html", "<script data-main=\"js/none\"></script>\n"));
    CaretAt(other, 22);
    GotoHtml();
    // Three frames are the page, app.js and this one: the failed reference opened nothing and left
    // the history as it was.
    EXPECT_EQ(Form->Frames().size(), 3u);
    EXPECT_EQ(Form->Active(), other);
    EXPECT_EQ(NavigationHistory().Entries().size(), 2u);
}

TEST_F(GotoDefinitionTest, CodeJumpsAreRecordedAndTheDefinitionItselfGoesNowhere) {
    TfmeChild* f = Form->Open(Write("c.vbs", "Call Later\nx = 1\nSub Later\nEnd Sub\n"));
    CaretAt(f, 6);
    TLangsItemInfo context;
    // "Later" in the call starts at 5, while the caret stands at 6. The first history entry is
    // expected at 5, so the start of a jump is recorded from ContextPos and not from the caret.
    context.ContextPos = 5;
    context.DeclPos = 22;
    EXPECT_TRUE(CanGotoDefinition(context));
    GotoDefinition(context);
    EXPECT_EQ(Caret(f), 22);
    ASSERT_EQ(NavigationHistory().Entries().size(), 2u);
    EXPECT_EQ(NavigationHistory().Entries()[0].Offset, 5);
    EXPECT_EQ(NavigationHistory().Entries()[1].Offset, 22);
    // Back and Forward walk the record.
    NavigateBack();
    EXPECT_EQ(Caret(f), 5);
    NavigateForward();
    EXPECT_EQ(Caret(f), 22);

    // On its own definition: no link, no jump.
    TLangsItemInfo self;
    // Equal positions mean that the context is the declaration itself. The caret is put at 24
    // beforehand so that an unwanted jump to 22 would show.
    self.ContextPos = self.DeclPos = 22;
    EXPECT_FALSE(CanGotoDefinition(self));
    CaretAt(f, 24);
    GotoDefinition(self);
    EXPECT_EQ(Caret(f), 24);
    EXPECT_EQ(NavigationHistory().Entries().size(), 2u);
    // Unless the item there is an alias or an import.
    IPtr<ILangsFile> model;
    f->GetCodeModel(model);
    IPtr<ILangsFileItems> items = TILangsFileItems::Create(model);
    self.FileItems = items;
    self.DeclItem = items->AddItem("Later", -1, GetLangsOptsList()->GetOpts(0), ikAlias);
    EXPECT_TRUE(CanGotoDefinition(self));
    // This item and "Plain" below differ, apart from the name, only in the last argument, so that
    // flag alone decides whether an ikVar item can be followed from its own position.
    self.DeclItem = items->AddItem("Imported", -1, GetLangsOptsList()->GetOpts(0), ikVar, 0x2000);
    EXPECT_TRUE(CanGotoDefinition(self));
    self.DeclItem = items->AddItem("Plain", -1, GetLangsOptsList()->GetOpts(0), ikVar);
    EXPECT_FALSE(CanGotoDefinition(self));
    // An alias leads to what it stands for.
    const int32_t target = items->AddItem("Target", -1, GetLangsOptsList()->GetOpts(0), ikSub);
    // 17 is where "Sub Later" starts in the text. The alias has 30 as its own position, so
    // arriving at 17 proves that the target's StartPos was used.
    items->GetItem(target)->StartPos = 17;
    TLangsItemInfo alias;
    alias.SetFileItems(items);
    alias.DeclItem = items->AddAliasItem("Other", -1, GetLangsOptsList()->GetOpts(0), target, items);
    alias.ContextPos = alias.DeclPos = 30;
    CaretAt(f, 30);
    GotoDefinition(alias);
    EXPECT_EQ(Caret(f), 17);
    // The count grows by one only, from two to three, although the jump has both a start and an
    // end; Back still finds the start at 30.
    EXPECT_EQ(NavigationHistory().Entries().size(), 3u);
    NavigateBack();
    EXPECT_EQ(Caret(f), 30);
    // Nothing resolved: nothing.
    TLangsItemInfo none;
    EXPECT_FALSE(CanGotoDefinition(none));

    // A file reference opens the file at its start.
    Write("inc.vbs", "Dim y\n");
    TLangsItemInfo ref;
    // The directive text alone is enough for a link; no declaration position or item is set.
    ref.DirectiveText = "inc.vbs";
    EXPECT_TRUE(CanGotoDefinition(ref));
    GotoDefinition(ref);
    EXPECT_EQ(Form->Active()->GetFileName(), Path("inc.vbs"));
    // Back has just left the entry for 17 ahead of the current one. The new jump discards it and
    // adds inc.vbs, so the count stays at three.
    EXPECT_EQ(NavigationHistory().Entries().size(), 3u) << "the forward part was dropped";
}

TEST_F(GotoDefinitionTest, TypesReferenceOpensTheDeclarationFile) {
    // Set before GetDataFolder is called, so that the declaration file is written to the folder
    // that the lookup will use.
    SetProgramFolder(User.Tmp.Path() + "/prog");
    const std::string decl = GetDataFolder() + "d.ts/mytypes.d.ts";
    TIsolatedUser::WriteFile(decl, "declare var x: number;\n");
    const std::string page = Write("t.js", "/// <reference types=\"mytypes\" />\n");
    TfmeChild* f = Form->Open(page);
    IPtr<ILangsFile> model;
    f->GetCodeModel(model);
    IPtr<ILangsFileItems> items = TILangsFileItems::Create(model);
    items->AddLib(GetSharedJsLib(), true);
    // Builds a fresh context for each call, so the two references to "other.js" differ in their
    // flags and in nothing else.
    auto reference = [&](const std::string& text, uint32_t flags) {
        TLangsItemInfo ref;
        ref.SetFileItems(items);
        ref.DirectiveText = text;
        ref.Flags = flags;
        GotoDefinition(ref);
    };
    // A types reference is only a declaration file: a script of that name beside the page is not it.
    Write("other.js", "var o;\n");
    reference("other.js", lifFileReference | lifTypesReference);
    EXPECT_EQ(Form->Active()->GetFileName(), page);
    EXPECT_TRUE(NavigationHistory().Entries().empty());
    reference("other.js", lifFileReference);
    EXPECT_EQ(Form->Active()->GetFileName(), Path("other.js")) << "as a plain reference it is the script";
    // Brings the page back to the front, since the plain reference has made other.js the active
    // frame.
    Form->Open(page);
    reference("mytypes", lifFileReference | lifTypesReference);
    EXPECT_EQ(Form->Active()->GetFileName(), decl);
    ASSERT_FALSE(NavigationHistory().Entries().empty());
    EXPECT_EQ(NavigationHistory().Entries().back().FileName, decl) << "the jump is recorded";
    // The fixture's own TearDown does not reset the program folder, so it is done here.
    SetProgramFolder("");
}

TEST_F(GotoDefinitionTest, AnImportedClassMemberLeadsToItsClassDefinition) {
    // The VBScript filler makes the class's items.
    const bool scan = !LangsScanInitialized();
    if (scan) InitLangsScan();
    // Ends the scan on every way out, including an ASSERT that returns early, but only if this
    // test started it. Being declared before the models and item lists, it is destroyed after
    // them.
    struct TDone {
        bool Scan;
        ~TDone() {
            if (Scan) DoneLangsScan();
        }
    } done{scan};
    const std::string libText = "Dim z\nClass Lib\nSub Helper\nEnd Sub\nEnd Class\n";
    TfmeChild* libFrame = Form->Open(Write("lib.vbs", libText));
    IPtr<ILangsFile> lib;
    libFrame->GetCodeModel(lib);
    // The library's items must exist before the link below, because the jump looks for the class
    // and its member among them.
    ASSERT_TRUE(ParseFileItems(lib, prPriorityEditor, nullptr, nullptr));
    TfmeChild* f = Form->Open(Write("main.vbs", "Helper\n"));
    IPtr<ILangsFile> model;
    f->GetCodeModel(model);
    IPtr<ILangsFileItems> items = TILangsFileItems::Create(model);
    items->LinkFile(lib, true);
    // The import: a member of an imported class, which this file knows under another name.
    TCustomLangOpts* opts = GetLangsOptsList()->GetOpts(0);
    const int32_t owner = items->AddItem("Imported", -1, opts, ikClass);
    // The item is named "Imported" but its class name is "Lib", and only the latter occurs in
    // lib.vbs.
    items->GetItem(owner)->SetClassName("Lib");
    const int32_t helper = items->AddItem("Helper", owner, opts, ikSub, 0x2000);
    TLangsItemInfo context;
    context.SetFileItems(items);
    context.DeclItem = helper;
    // Both positions are 0, which would normally mean the definition itself; the import flag on
    // the member still makes it a link.
    context.ContextPos = context.DeclPos = 0;
    ASSERT_TRUE(CanGotoDefinition(context));
    GotoDefinition(context);
    EXPECT_EQ(Form->Active(), libFrame);
    // The expected place is 20, the member's name after "Sub ", and not the class line.
    EXPECT_EQ(Caret(libFrame), long(libText.find("Helper")));
}

// Selection has two stages: the jump opens the file and shows the explorer at once, while the item
// id waits until the explorer reports that its rebuild has finished, because the old tree may not
// hold that node.
TEST_F(GotoDefinitionTest, TheExplorerSelectsTheNodeOnceItsTreeIsRebuilt) {
    TSelectingExplorer explorer;
    SetCodeExplorer(&explorer);
    TfrmCommonChild services;
    TfmeChild* f = Form->Open(Write("t.vbs", "Call Other\n"));
    Write("lib.vbs", "Sub Other\nEnd Sub\n");
    TLangsItemInfo context;
    context.DeclFile = Path("lib.vbs");
    context.DeclPos = 4;
    context.DeclItem = 7;
    // The check timer is off: nothing.
    GotoDefinitionTree(context);
    EXPECT_EQ(Form->Frames().size(), 1u);
    EXPECT_EQ(explorer.Visible, 0);

    // The jump starts a check.
    InitEditorServicesUnit();
    // The started flag is set only for the duration of the check, and the saved value is put back
    // so that later tests see the same state.
    const uint16_t savedState = AppState;
    AppState |= asStarted;
    int checks = 0;
    // The address of the counter serves as the key for removing the handler, which has to happen
    // before the counter goes out of scope.
    RegisterAppEvent(CheckStartedEventId(), AppEventProc(&checks, "count", [&](void*, bool&, int&) { ++checks; }));
    services.CheckTimer->start();
    GotoDefinitionTree(context);
    ASSERT_TRUE(WaitForDefinitionsCheck(20000));
    UnregisterAppEventObject(&checks);
    AppState = savedState;
    EXPECT_EQ(checks, 1);
    // The timer is running again after the jump, so the regular checks go on.
    EXPECT_TRUE(services.CheckTimer->isActive());
    ASSERT_EQ(Form->Frames().size(), 2u);
    EXPECT_EQ(NavigationHistory().Entries().size(), 2u);
    EXPECT_EQ(explorer.Visible, 1);
    EXPECT_TRUE(explorer.Items.empty());
    // The start of a rebuild must not trigger the selection; only the finish does.
    FireAppEvent(explorer.EventId, reinterpret_cast<void*>(kExplorerRebuildStarted));
    EXPECT_TRUE(explorer.Items.empty());
    FireAppEvent(explorer.EventId, reinterpret_cast<void*>(kExplorerRebuildFinished));
    EXPECT_EQ(explorer.Items, std::vector<int32_t>{7});
    FireAppEvent(explorer.EventId, reinterpret_cast<void*>(kExplorerRebuildFinished));
    EXPECT_EQ(explorer.Items.size(), 1u) << "the handler is gone";

    // A file that cannot be opened: the timer runs again all the same.
    Form->Activate(f);
    context.DeclFile = Path("missing.vbs");
    GotoDefinitionTree(context);
    EXPECT_TRUE(services.CheckTimer->isActive());
    EXPECT_EQ(Form->Frames().size(), 2u);
    // Leaves no timer running when the test ends.
    services.CheckTimer->stop();
}

}  // namespace
