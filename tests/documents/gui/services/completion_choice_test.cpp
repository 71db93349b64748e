// Choosing completion entries in real frames: insertion by the language's rules, second lists,
// value editors, the caption type chooser and the popup's helpers.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QTest>

#include "codemodel/completion/completion_request.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/items/code_items.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/parsing/parse_requests.h"
#include "codemodel/store/file_items_intf.h"
#include "codemodel/store/file_items_store.h"
#include "editor/gui/text/editor_text_routines.h"
#include "documents/gui/services/caption_completion_form.h"
#include "documents/gui/services/common_child.h"
#include "documents/gui/services/editor_services_install.h"
#include "documents/gui/services/active_document.h"
#include "documents/gui/services/definitions_check.h"
#include "codemodel/vbscript/langs_scan_startup.h"
#include "documents/support/recording_main_form.h"
#include "documents/support/text_frame_fixture.h"
#include "editor/gui/carets/edit_cells.h"
#include "editor/gui/lexer/highlighter_install.h"
#include "parsers/python/python_options.h"
#include "parsers/ipc/ipc_tool_client.h"
#include "parsers/jstree/js_tree_reader.h"
#include "parsers/startup/parser_tools_startup.h"
#include "parsers/ipc/ipc_tool_client.h"
#include "parsers/jstree/js_tree_reader.h"
#include "parsers/startup/parser_tools_startup.h"
#include "widgets/dialogs/dialog_hooks.h"
#include "documents/frames/main_form_messages.h"
#include "libmodels/dom/markup_startup.h"
#include "libmodels/markup/dm_html.h"
#include "foundation/core/app_events.h"
#include "codemodel/libraries/lib_data.h"
#include "documents/services/markup_at_caret.h"
#include "codemodel/compsettings/completion_settings_helper.h"
#include "codemodel/completion/completion_type_data.h"
#include "editor/choice/highlighter_choice.h"
#include "editor/gui/snippets/auto_complete.h"
#include "foundation/settings/app_folders.h"
#include <QApplication>
#include <QKeyEvent>
#include "codemodel/valueeditors/value_dialogs.h"
#include "foundation/files/files.h"
#include "foundation/system/urls_and_programs.h"

#include <filesystem>
#include <optional>
#include "widgets/dialogs/message_dialogs.h"
#include "editor/completion/completion_item_text.h"
#include "editor/gui/completion/code_completion.h"
#include "editor/gui/completion/completion_form.h"
#include "editor/gui/hints/param_hint_window.h"
#include "foundation/text/strings.h"

using namespace orvik;
using namespace orvik::test;

namespace {

// One item to seed a document's model with. Script copies Name and Kind into AddItem and then
// stores Params on the new item. A function row carries its bracketed argument list, such as "(a,
// b)", and a row of another kind leaves it empty.
struct TItemRow {
    std::string Name;
    uint8_t Kind;
    std::string Params;
};

// The editor's item texts, as the program gives them to the code model.
std::string ItemTextEx(const std::string& kind, const std::string& name, const std::string& type,
                       const std::string& description) {
    // ItemTextEx and ItemText are handed to ResolverStartUp in SetUp, so that entries made by the
    // code model's fill have the same format as those ShowEntries builds by hand. Choose depends
    // on this, as it reads names back out of the entry text.
    return FormatCompletionItemEx(kind, name, type, description);
}
// The signature is the one ResolverStartUp takes. The untyped third argument is not used, and an
// empty value goes to the formatter in its place.
std::string ItemText(const std::string& name, const std::string& type, const void*) {
    return FormatCompletionItem(name, type, {});
}

// Fixture for choosing an entry without a real fill. A test normally calls Script to open a
// document with known model items, ShowEntries to put names into the popup, Choose to accept one
// with a key, and TextWithCaret to compare the line and the caret together. Tests that need the
// raw flags call CompletionChosen on Services directly, and tests of a real fill open the document
// themselves and use ExecuteAtCaret.
class CompletionChoice : public TextFrameTest {
protected:
    void SetUp() override {
        TextFrameTest::SetUp();
        Window = UseRecordingMainForm(Form);
        // The resolver is shut down first so that it starts again with this fixture's two text
        // functions, whatever an earlier test in the same process left running.
        ResolverShutDown();
        ResolverStartUp({&ItemTextEx, &ItemText});
        InitLangsScan();
        InstallEditorServicesHooks();
        // The completion context is the program's one: a test that chooses without a fill must not
        // find an earlier test's lookup result, whose items went with that test's code model.
        CompletionItemInfo().ResetLocate(true);
        // No modal dialog in a test: the value editors answer only where a test says so.
        ValueDialogHooks() = TValueDialogHooks();
        // The services object is made after the editor hooks are installed, and TearDown goes the
        // other way round: it destroys the object first and removes the hooks after it.
        Services = std::make_unique<TfrmCommonChild>();
        // Many tests show a list with a single entry and then look it up in Choose. With this
        // option on, one match could be taken before the test picks it.
        Services->Popup().AutoSelIfOneMatch = false;
    }
    void TearDown() override {
        // The pointer is checked because googletest runs TearDown even when SetUp stopped early,
        // in which case Services may not have been made yet. The list is closed while the editor
        // it belongs to still exists, before the base class tears down the form.
        if (Services) Services->Popup().CloseList();
        Services.reset();
        RemoveEditorServicesHooks();
        TextFrameTest::TearDown();
    }
    // Selects the shown entry of that name and accepts it with Key.
    bool Choose(const std::string& name, const std::string& key, Qt::KeyboardModifiers shift = Qt::NoModifier) {
        // The search runs over the filtered list, not over Items, so a name that the current word
        // filters out counts as missing. In that case the function returns false and touches
        // nothing, which is why callers wrap it in ASSERT_TRUE. True means that the entry was
        // found and accepted, not that text was inserted: a read-only document also gives true.
        const auto& shown = Services->Popup().ShownItems();
        for (size_t i = 0; i < shown.size(); ++i)
            if (Trim(GetCompletionItemName(shown[i].Text)) == name) {
                Services->Popup().SetPosition(int(i));
                // Accepting can change the list that "shown" refers to, so the loop is left
                // straight after this call and the reference is not used again.
                Services->Popup().ValidateItem(key, shift);
                return true;
            }
        return false;
    }
    // A script document whose model holds Items; no parse replaces them.
    TfmeChild* Script(const std::string& name, const std::string& text,
                      const std::vector<TItemRow>& items, int caret = -1);
    // The popup shows Names as code entries of the active editor.
    void ShowEntries(TfmeChild* f, const std::vector<std::string>& names) {
        Services->Popup().SetEditor(f->Editor());
        Services->Popup().Items->Clear();
        // Entries of the model's items carry them, as the code model's fill leaves them.
        IPtr<ILangsFile> model;
        // A document may have no model, or the model no items. Both pointers then stay null and
        // the names go in as plain entries without a link.
        f->GetCodeModel(model);
        IPtr<ILangsFileItems> items;
        if (model) model->GetItems(items);
        for (const std::string& n : names) {
            TCodeCompletionListData data;
            // Declared inside the loop so that each name starts again from -1 and an index found
            // for one name cannot leak into the next.
            int32_t index = -1;
            // A name known to the model gets a linked entry, through which the choice can reach
            // the item's kind and Params and so decide on call brackets. A name such as "..." or
            // "<number>", which no test adds to the model, keeps the default data.
            if (items && items->FindItem(n, true, index, -1)) {
                data.Kind = ceLinkedItem;
                data.Items = items;
                data.Index = index;
            }
            Services->Popup().Items->AddItem(FormatCompletionItem(n, "", ""), &data);
        }
        // Items was filled directly, so the filtered list has to be rebuilt before Choose walks
        // it.
        Services->Popup().Refilter();
    }
    // Line Line's text with "|" at the caret.
    static std::string TextWithCaret(TfmeChild* f, int line) {
        TSourceEditor* e = f->Editor();
        std::string text = e->GetLineText(line);
        const int lineStart = int(e->Sci(QsciScintillaBase::SCI_POSITIONFROMLINE, line));
        const int caret = e->CaretPos() - lineStart;
        // A caret on an earlier line gives a negative offset, and one far beyond this line an
        // offset past its end. No bar is inserted then, so the comparison with an expected text
        // that has one fails instead of the insert throwing.
        if (caret >= 0 && caret <= int(text.size())) text.insert(size_t(caret), "|");
        return text;
    }

    TRecordingMainForm* Window = nullptr;
    std::unique_ptr<TfrmCommonChild> Services;
};

// Opens the file, attaches the editor to the services and fills the model by hand with the given
// rows. A negative caret, the default, means the end of the text. The rows are added as top-level
// items under the options of the model's own language, so an item of another language inside a
// page has to be added by the test itself.
TfmeChild* CompletionChoice::Script(const std::string& name, const std::string& text,
                                    const std::vector<TItemRow>& rows, int caret) {
    TfmeChild* f = Form->Open(Write(name, text));
    // The items below stand for a parse: none replaces them before a fill.
    f->SetNeedParse(false);
    Services->AttachEditor(f->Editor());
    // The caret is a byte offset into the whole text, not a column. Callers that need a place in
    // the middle work it out with find or count it.
    f->Editor()->SetCaretPos(caret < 0 ? int(text.size()) : caret);
    IPtr<ILangsFile> model;
    f->GetCodeModel(model);
    IPtr<ILangsFileItems> items;
    model->GetItems(items);
    // The list has to accept additions before the AddItem calls below.
    items->GetObject()->ReadOnly = false;
    // No parse runs to hand the model its text, so it gets the same text that the editor shows.
    items->SetSourceText(text);
    TCustomLangOpts* opts = GetLangsOptsList()->GetOpts(model->GetHighlighterKind());
    for (const TItemRow& row : rows) {
        // The second argument is the parent's index, and -1 puts the item at the top level.
        // PickingACodeItemTypeListsItsMembers passes an item's index there to add members. The
        // returned index is the way back to the new item for setting Params.
        const int32_t at = items->AddItem(row.Name, -1, opts, row.Kind);
        items->GetItem(at)->Params = row.Params;
    }
    return f;
}

// Checks which key adds the call brackets in each SmartKeyMode. In mode 2 Tab leaves the bare
// name, while Enter and an empty key add "(|);". In mode 3 Enter adds them and Alt+Enter does not.
// Modes 0 and 1 insert the bare name on Enter. The parameter hint is scheduled in exactly the rows
// where the brackets go in.
TEST_F(CompletionChoice, SmartKeyDecidesTheCallBrackets) {
    struct Case {
        int SmartKey;
        std::string Key;
        Qt::KeyboardModifiers Shift;
        std::string Expected;  // | marks the caret
        bool HintScheduled;
    };
    const Case cases[] = {
        {2, "\t", Qt::NoModifier, "x = doIt|", false},
        {2, "\r", Qt::NoModifier, "x = doIt(|);", true},
        {2, "", Qt::NoModifier, "x = doIt(|);", true},
        {3, "\r", Qt::AltModifier, "x = doIt|", false},
        {3, "\r", Qt::NoModifier, "x = doIt(|);", true},
        {0, "\r", Qt::NoModifier, "x = doIt|", false},
        {1, "\r", Qt::NoModifier, "x = doIt|", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.SmartKey);
        // The services object lives through the whole loop, so the hint is switched off before
        // each row. Otherwise an activation scheduled by one row could still be pending when the
        // next row expects none.
        Services->scpParams->SetActive(false);
        // The function takes arguments, so the caret belongs between the brackets, and the typed
        // "do" is the word that the choice replaces.
        TfmeChild* f = Script("s.js", "x = do", {{"doIt", ikFunction, "(a, b)"}});
        Services->Popup().SmartKeyMode = c.SmartKey;
        ShowEntries(f, {"doIt"});
        ASSERT_TRUE(Choose("doIt", c.Key, c.Shift));
        EXPECT_EQ(TextWithCaret(f, 0), c.Expected);
        EXPECT_EQ(Services->scpParams->ActivationScheduled(), c.HintScheduled);
        Form->CloseAll();
    }
}

// Checks what follows the inserted name, judged by the text around the caret. A statement at the
// end of its line gets ";" and an unclosed call gets ",", both placed after the caret. A ")" or
// "." already standing behind the word means that nothing is added. A Python "def" line gets
// brackets and a colon.
TEST_F(CompletionChoice, ScriptStatementEndsAndPythonDefinitions) {
    RegisterPythonLanguage();
    Services->Popup().SmartKeyMode = 2;
    struct Case {
        std::string File, Text;
        int Caret;  // -1: the end
        std::string Chosen, Key;
        std::string Expected;  // the caret's line, | at the caret
    };
    const std::vector<TItemRow> js = {{"doIt", ikFunction, "(a, b)"}, {"total", ikVar, ""}};
    // Carets given as numbers sit right behind the typed word. In "f(to)" the word takes offsets 2
    // and 3, so 4 is the place before ")". In "to.length" 2 is the place before the dot.
    const Case cases[] = {
        {"a.js", "x = to", -1, "total", "\r", "x = total|;"},
        {"a.js", "f(to", -1, "total", "\r", "f(total|,"},
        {"a.js", "f(to)", 4, "total", "\r", "f(total|)"},
        {"a.js", "to.length", 2, "total", "\r", "total|.length"},
        {"a.js", "x = do", -1, "doIt", "\r", "x = doIt(|);"},
        {"a.py", "def fo", -1, "foo", "\r", "def foo(|):"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        std::vector<TItemRow> items = js;
        // The Python row needs a function of its own name, so it replaces the script items instead
        // of adding to them.
        if (c.File == "a.py") items = {{"foo", ikFunction, "(a)"}};
        TfmeChild* f = Script(c.File, c.Text, items, c.Caret);
        ShowEntries(f, {c.Chosen});
        ASSERT_TRUE(Choose(c.Chosen, c.Key));
        EXPECT_EQ(TextWithCaret(f, 0), c.Expected);
        Form->CloseAll();
    }
}

// Accepting with "." inserts the name, the statement's ";" and the dot, with the caret between dot
// and semicolon. The popup is not reopened at once: a launch timer is started, and its "tag"
// property holds the launch mode it will use.
TEST_F(CompletionChoice, AcceptingWithADotReopensThePopup) {
    Services->Popup().AutoOnDot = true;
    Services->Popup().SmartKeyMode = 2;
    TfmeChild* f = Script("a.js", "x = to", {{"total", ikVar, ""}});
    ShowEntries(f, {"total"});
    ASSERT_TRUE(Choose("total", "."));
    EXPECT_EQ(TextWithCaret(f, 0), "x = total.|;");
    EXPECT_TRUE(Services->Popup().LaunchTimerObject().isActive());
    EXPECT_EQ(Services->Popup().LaunchTimerObject().property("tag").toInt(), int(clmTrigger));
    // The timer is stopped so that it cannot open the popup from an event loop that runs after the
    // checks.
    Services->Popup().LaunchTimerObject().stop();
}

TEST_F(CompletionChoice, ScriptBlocksOfAPageTakeTheSuffixHandlersDoNot) {
    // The model's range at the word: a script block (tag -1) takes the call suffix and ";" as a
    // script file does; a range of another tag (an event-handler attribute) neither.
    const std::string page = "<html>\n<body>\n<script>\ndo\nvar y;\n</script>\n</body>\n</html>\n";
    // find returns the line break before "do", and 3 steps over that break and the two letters.
    // Here the break is at 22, so the caret is at 25, right behind the word.
    const int caret = int(page.find("\ndo\n") + 3);
    struct Case {
        int Tag;
        std::string Expected;
    };
    const Case cases[] = {{-1, "doIt(|);"}, {5, "doIt|"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Tag);
        // Adding 1 to the tag gives the names "p0.html" and "p6.html", without a minus sign. No
        // rows are passed, because Script would add them under the page's own language and the
        // function must belong to kind 6.
        TfmeChild* f = Script("p" + std::to_string(c.Tag + 1) + ".html", page, {}, caret);
        IPtr<ILangsFile> model;
        f->GetCodeModel(model);
        IPtr<ILangsFileItems> items;
        model->GetItems(items);
        const int at = items->AddItem("doIt", -1, GetLangsOptsList()->GetOpts(6), ikFunction);
        items->GetItem(at)->Params = "(a)";
        // The range runs from just behind "<script>", which is 8 characters long, up to the "<" of
        // the closing tag, so it holds the caret. The two rows differ in nothing but the tag given
        // here.
        items->AddLangRange(6, int(page.find("<script>") + 8), int(page.find("</script>")), c.Tag);
        // A precondition for the rest of the row: with another language at the caret the insertion
        // would follow other rules, and the comparison below would say nothing about the tag.
        ASSERT_EQ(LanguageKindAtCaret(f->Editor()), 6);
        ShowEntries(f, {"doIt"});
        Services->Popup().SmartKeyMode = 2;
        ASSERT_TRUE(Choose("doIt", "\r"));
        // Lines count from 0, so 3 is the line with "do".
        EXPECT_EQ(TextWithCaret(f, 3), c.Expected);
        Form->CloseAll();
    }
}

TEST_F(CompletionChoice, SyncEditLetsThePopupInsertAReadOnlyDocumentNothing) {
    std::vector<std::string> messages;
    // The hook records the message and answers in place of a real dialog, which would block the
    // test run.
    DialogHooks().MessageDlg = [&](const TMsgDlgRequest& r) {
        messages.push_back(r.Text);
        return 1;
    };
    TfmeChild* f = Script("a.js", "x = to", {{"total", ikVar, ""}});
    f->SetReadOnly(true);
    ShowEntries(f, {"total"});
    // Choose still returns true here, because the entry is in the list. The unchanged text and the
    // recorded message show that the insertion was refused.
    ASSERT_TRUE(Choose("total", "\r"));
    EXPECT_EQ(f->Editor()->GetText(), "x = to");
    EXPECT_EQ(messages, (std::vector<std::string>{"Document is ReadOnly"}));
    f->SetReadOnly(false);

    // Sync-edit: the popup itself replaces the word (no suffix, no ";").
    f->Editor()->SetText("to + to\n");
    // The selection 0 to 7 covers "to + to", so both occurrences of the word take part in the sync
    // edit. The caret then goes to 2, behind the first of them.
    f->Editor()->Sci(QsciScintillaBase::SCI_SETSEL, 0, 7);
    ASSERT_TRUE(f->Editor()->SyncroEdit().StartFromSelection());
    f->Editor()->SetCaretPos(2);
    ShowEntries(f, {"total"});
    // Both flags start as true, so the false values checked below must have been written by the
    // call. A false "handled" leaves the insertion to the popup, and a false "reopen" asks for no
    // further list.
    bool handled = true, reopen = true;
    Services->Popup().SetPosition(0);
    Services->CompletionChosen("total", "\r", handled, reopen, Qt::NoModifier);
    EXPECT_FALSE(handled);
    EXPECT_FALSE(reopen);
    // The hook captures the local "messages" by reference and must not outlive this function.
    DialogHooks().MessageDlg = nullptr;
}

// The group entries the script libraries add for selector strings.
std::string GroupEntry(const std::string& caption, const std::string& key) {
    // The literals are split before "B" and "b" on purpose. A hex escape in C++ takes in every hex
    // digit that follows, so "\x03B" would be read as one other character. The key goes last,
    // behind the \x05, and the tests pass the same key on as LastDescription.
    return std::string("\x04I\x03" "B") + caption + " \x04i\x03" "b" + "\x05" + key;
}

// A group entry is chosen in two steps. The first choice fills the popup with the group's own list
// and asks for it to be reopened, without touching the text. The second choice replaces what
// stands between the quotes. The two rows show that single and double quotes are each kept.
TEST_F(CompletionChoice, SelectorGroupsOpenSecondListsAndReplaceTheString) {
    struct Case {
        std::string Text;
        std::string Expected;
    };
    const Case cases[] = {
        {"x = document.querySelector('di');", "x = document.querySelector('div');"},
        {"x = document.querySelector(\"di\");", "x = document.querySelector(\"div\");"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        // The caret goes right behind "di" inside the string. In the first row the word starts at
        // 28, so the caret is at 30.
        TfmeChild* f = Script("q.js", c.Text, {}, int(c.Text.find("di") + 2));
        Services->Popup().SetEditor(f->Editor());
        Services->Popup().Items->Clear();
        Services->Popup().Items->AddItem(GroupEntry("   HTML Tags >>", "htm_Tags"));
        Services->Popup().Items->AddItem(GroupEntry("   HTML IDs >>", "htm_IDs"));
        Services->Popup().Refilter();
        bool handled = true, reopen = false;
        Services->Popup().SetPosition(0);
        // The popup normally holds the key of the selected entry here. The call below bypasses it,
        // so the test sets the key itself.
        Services->Popup().LastDescription = "htm_Tags";
        Services->CompletionChosen("   HTML Tags >>", "\r", handled, reopen, Qt::NoModifier);
        EXPECT_TRUE(reopen);
        EXPECT_FALSE(handled);
        // This flag carries over from the first choice to the second one and marks that the next
        // entry stands for the content of a string.
        EXPECT_TRUE(CompletionRequest().QuotedValues);
        bool div = false;
        for (int i = 0; i < Services->Popup().Items->Count(); ++i)
            div = div || Trim(GetCompletionItemName(Services->Popup().Items->Get(i))) == "div";
        // Stops the row here when the tag list was not filled, since the second step has nothing
        // to choose without it.
        ASSERT_TRUE(div);
        // The popup shows the tags and the next choice replaces the whole string.
        Services->Popup().Refilter();
        // The typed "di" is dropped as the filter, so the new list is shown in full when Choose
        // searches it.
        Services->Popup().SetCurrentString("");
        ASSERT_TRUE(Choose("div", "\r"));
        EXPECT_EQ(f->Editor()->GetText(), c.Expected);
        Form->CloseAll();
    }
}

TEST_F(CompletionChoice, TheIdsGroupListsTheFilesElementIds) {
    // Items of kind 16 are the ones the group lists, and the variable "other" has to stay out. The
    // caret at 7 is between the two quotes.
    TfmeChild* f = Script("ids.js", "x = $('');", {{"main", 16, ""}, {"footer", 16, ""}, {"other", ikVar, ""}}, 7);
    Services->Popup().SetEditor(f->Editor());
    Services->Popup().Items->Clear();
    Services->Popup().Items->AddItem(GroupEntry("   HTML IDs >>", "htm_IDs"));
    Services->Popup().Refilter();
    bool handled = true, reopen = false;
    Services->Popup().LastDescription = "htm_IDs";
    Services->CompletionChosen("   HTML IDs >>", "\r", handled, reopen, Qt::NoModifier);
    EXPECT_TRUE(reopen);
    std::vector<std::string> ids;
    for (int i = 0; i < Services->Popup().Items->Count(); ++i) ids.push_back(Services->Popup().Items->Get(i));
    // The comparison is on the whole entry texts and on their order. Each id gets a "#" in front,
    // and the order is that of the items in the model.
    EXPECT_EQ(ids, (std::vector<std::string>{"#main", "#footer"}));
}

// Value editors the tests answer: kind, the value they were given, and what they return.
struct TEditorAnswer {
    // Calls grows with each request to the handler, so a test can check both the number of calls
    // and their arguments. Result left empty plays the user who cancels.
    std::vector<std::pair<int, std::string>> Calls;
    std::optional<std::string> Result;
};
// The handler is registered as a plain function and cannot capture anything, so it finds the
// running test's answers through this pointer. While it is null the handler declines each request,
// which keeps the lasting registration from affecting other tests.
TEditorAnswer* gAnswer = nullptr;
bool AnswerValueEdit(int kind, std::string& value, const std::string& text1, const std::string& text2) {
    if (!gAnswer) return false;
    // The call is recorded before the outcome is decided, so a cancelled edit is seen too. For
    // kind 14 the block arrives in text2, for other kinds the current text is in value.
    gAnswer->Calls.push_back({kind, kind == 14 ? text2 : value});
    if (!gAnswer->Result) return false;
    value = *gAnswer->Result;
    return true;
}

TEST_F(CompletionChoice, StyleValueEditorsAndTheDeclarationBlockEditor) {
    // The registration is not undone at the end of the test, so the static flag keeps it to one
    // when the test is repeated within the same process.
    static bool registered = false;
    if (!registered) RegisterValueEditHandler(&AnswerValueEdit, true);
    registered = true;
    TEditorAnswer answer;
    gAnswer = &answer;

    // A property's value editor: its value goes in quoted; cancelled, nothing.
    for (bool chosen : {true, false}) {
        SCOPED_TRACE(chosen);
        // A fresh answer for each row clears both the recorded calls and the result, which leaves
        // the cancelled row with no value to return.
        answer = TEditorAnswer();
        if (chosen) answer.Result = "#FF0000";
        // Offset 11 lies between the two blanks behind the colon. The value goes in there with its
        // quotes and a ";", and the second blank stays in front of the brace: "a { color:
        // \"#FF0000\"; }".
        TfmeChild* f = Script(chosen ? "c1.css" : "c2.css", "a { color:  }", {}, 11);
        ShowEntries(f, {"color"});
        bool handled = false, reopen = false;
        Services->Popup().LastDescription = "css_PropVal_color";
        Services->CompletionChosen("color", "\r", handled, reopen, Qt::NoModifier);
        ASSERT_FALSE(answer.Calls.empty());
        EXPECT_EQ(f->Editor()->GetText(), chosen ? "a { color: \"#FF0000\"; }" : "a { color:  }");
        // The choice counts as handled when the editor was cancelled as well. Otherwise the popup
        // would insert the entry's own name.
        EXPECT_TRUE(handled);
        Form->CloseAll();
    }

    // "css_Json": the braces' block goes to the kind-14 editor and its result replaces it; without
    // a closing brace the editor gets an empty block and its result goes in at the word start.
    struct Case {
        std::string Text;
        int Caret;
        std::string Block, Expected;
    };
    // In both rows offset 2 is the place right before "{". In the first row the block from there
    // to the "}" is replaced, which leaves "a {color: blue}". In the second row nothing is
    // removed, so the old "{ color: red" follows the new block.
    const Case cases[] = {
        {"a { color: red }", 2, "{ color: red }", "a {color: blue}"},
        {"a { color: red", 2, "", "a {color: blue}{ color: red"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        answer = TEditorAnswer();
        answer.Result = "{color: blue}";
        TfmeChild* f = Script("j" + std::to_string(n++) + ".css", c.Text, {}, c.Caret);
        ShowEntries(f, {"Edit"});
        bool handled = false, reopen = false;
        Services->Popup().LastDescription = "css_Json";
        Services->CompletionChosen("Edit", "\r", handled, reopen, Qt::NoModifier);
        ASSERT_EQ(answer.Calls.size(), 1u);
        // The pair holds the editor's kind and the block it was given, so this also checks where
        // the block was taken to begin and end.
        EXPECT_EQ(answer.Calls[0], (std::pair<int, std::string>{14, c.Block}));
        EXPECT_EQ(f->Editor()->GetText(), c.Expected);
        Form->CloseAll();
    }
    // "answer" is a local variable, so the handler must lose its pointer before the function
    // returns.
    gAnswer = nullptr;
}

TEST_F(CompletionChoice, TheProgramIdEntryOpensActiveXList) {
    std::vector<std::pair<std::string, std::string>> opened;
    // The hook notes which file would be edited and under which caption. Returning false stands
    // for a cancelled dialog, so the script text has to stay as it was.
    ValueDialogHooks().EditTextFileDialog = [&](const std::string& file, const std::string& caption) {
        opened.push_back({file, caption});
        return false;
    };
    // Offset 23 is between the two quotes of the empty argument.
    TfmeChild* f = Script("x.js", "x = new ActiveXObject('')", {}, 23);
    ShowEntries(f, {"..."});
    ASSERT_TRUE(Choose("...", "\r"));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].second, "Program ID");
    EXPECT_EQ(GetFileName(opened[0].first), "ActiveX.txt");
    // The file has to be on disk by the time the dialog is asked to edit it, which is why its
    // existence is checked besides its name.
    EXPECT_TRUE(CheckFileExists(opened[0].first));
    EXPECT_EQ(f->Editor()->GetText(), "x = new ActiveXObject('')");
    ValueDialogHooks().EditTextFileDialog = nullptr;
}

TEST_F(CompletionChoice, MarkupEntriesGoToTheDataModule) {
    // HTML: the data module inserts the tag.
    TfmeChild* f = Script("t.html", "<html>\n<bo\n</html>\n", {}, 10);
    ShowEntries(f, {"body"});
    ASSERT_TRUE(Choose("body", "\r"));
    // Just the start of the tag is compared, which leaves the module free to add attributes, a ">"
    // or a closing tag.
    EXPECT_NE(f->Editor()->GetLineText(1).find("<body"), std::string::npos) << f->Editor()->GetText();
    Form->CloseAll();

    // CSS: a value type whose own list the module fills reopens the popup with that list.
    TfmeChild* g = Script("v.css", "a { line-height:  }", {}, 17);
    ShowEntries(g, {"<number>"});
    bool handled = true, reopen = false;
    // With no key in LastDescription the entry's name alone has to lead to the second list.
    Services->Popup().LastDescription.clear();
    Services->CompletionChosen("<number>", "\r", handled, reopen, Qt::NoModifier);
    EXPECT_TRUE(reopen);
    EXPECT_FALSE(handled);
    // Opening the second list must leave the style sheet alone; the placeholder "<number>" is not
    // something to insert.
    EXPECT_EQ(g->Editor()->GetText(), "a { line-height:  }");
}

// Writes annotations straight through WriteVarTypeAnnotation, with no popup involved, and compares
// the whole text. A name must end up under one type: giving it a new type takes it out of the old
// line before or while it is added to the new one.
TEST_F(CompletionChoice, FileScopeAnnotationsKeepOneLinePerName) {
    struct Step {
        std::string Type, Name;
    };
    struct Case {
        std::string Text;
        std::vector<Step> Steps;
        std::string Expected;
    };
    // Each row is a start text, the annotations written one after another, and the final text. The
    // row without a final line break shows that the annotation starts a line of its own and that
    // no break is added behind it.
    const Case cases[] = {
        // The first annotation goes at the end; a second type moves the name and the emptied line goes.
        {"var a = x;\n", {{"Foo", "a"}}, "var a = x;\n//@varType Foo=a\n"},
        {"var a = x;\n", {{"Foo", "a"}, {"Bar", "a"}}, "var a = x;\n//@varType Bar=a\n"},
        {"var a = x;", {{"Foo", "a"}}, "var a = x;\n//@varType Foo=a"},
        // A line that keeps other names stays; the new one follows the last annotation line.
        {"//@varType Foo=a,b\nvar a;\n", {{"Bar", "a"}}, "//@varType Foo=b\n//@varType Bar=a\nvar a;\n"},
        // The source line above the target line.
        {"//@varType Foo=a\n//@varType Bar=c\n", {{"Bar", "a"}}, "//@varType Bar=c,a\n"},
        // The same type again changes nothing.
        {"//@varType Foo=a\n", {{"Foo", "a"}}, "//@varType Foo=a\n"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text + " / " + c.Steps.back().Type);
        TfmeChild* f = Script("n" + std::to_string(n++) + ".js", c.Text, {}, 0);
        for (const Step& step : c.Steps) Services->WriteVarTypeAnnotation(step.Type, step.Name);
        EXPECT_EQ(f->Editor()->GetText(), c.Expected);
        // One undo step per annotation.
        f->Editor()->undo();
        // One undo leads back to the start text when one annotation was written. In the row with
        // two steps it would lead to the text after the first step, so that row is left out of
        // this comparison.
        if (c.Steps.size() == 1) {
            EXPECT_EQ(f->Editor()->GetText(), c.Text);
        }
        Form->CloseAll();
    }
}

TEST_F(CompletionChoice, AnnotationsInAPageGoToTheScriptBlocksEnd) {
    const std::string page = "<html>\n<script>\nvar a;\n</script>\n</html>\n";
    // The caret is placed right before the variable's name, inside the script block.
    TfmeChild* f = Script("page.html", page, {}, int(page.find("var a") + 4));
    IPtr<ILangsFile> model;
    f->GetCodeModel(model);
    IPtr<ILangsFileItems> items;
    model->GetItems(items);
    items->AddLangRange(6, int(page.find("<script>") + 8), int(page.find("</script>")), -1);
    // The context is filled after the range has been added, so that it describes a model in which
    // the caret lies in a script block. The annotation then goes in before "</script>" instead of
    // at the end of the page.
    FillActiveItemInfo(CompletionItemInfo(), nullptr);
    Services->WriteVarTypeAnnotation("Foo", "a");
    EXPECT_EQ(f->Editor()->GetText(), "<html>\n<script>\nvar a;\n//@varType Foo=a\n</script>\n</html>\n");
    Form->CloseAll();

    // A style sheet has no line comment: nothing is written.
    TfmeChild* g = Script("s.css", "a { color: red }\n", {}, 3);
    Services->WriteVarTypeAnnotation("Foo", "a");
    EXPECT_EQ(g->Editor()->GetText(), "a { color: red }\n");
}

// Adds the caption's two boxes, type and scope, to the fixture. A test fills the completion
// context, calls ShowChooser with the candidates, uses Pick to change the boxes as a user would,
// and then has the services store the choice.
class CaptionChooser : public CompletionChoice {
protected:
    void SetUp() override {
        CompletionChoice::SetUp();
    }

    // The chooser as a fill leaves it: the candidate types, the first one shown.
    void ShowChooser(const std::vector<std::string>& types) {
        TCodeCompletionRec& r = CompletionRequest();
        r.TypeChooser->Clear();
        r.TypeChooserData->Clear();
        for (const std::string& t : types) {
            // The index in the data list travels in the object slot of the name list, as a number
            // cast to a pointer. It is not the address of an object and must not be followed. The
            // two lists are cleared and filled together so that the indexes stay matched.
            const int at = r.TypeChooserData->Add(t);
            r.TypeChooser->AddObject(t, reinterpret_cast<TObject*>(static_cast<intptr_t>(at)));
        }
        r.SelectedType = 0;
        Services->ShowCaptionChoices();
        // Keeps the scope from the moment of showing as the starting point. Pick moves the box
        // afterwards, and the difference between the two is what makes a change.
        Services->CaptionScopeAtShow = Services->CaptionScopeBox->currentIndex();
    }
    void Pick(const std::string& type, const std::string& scope) {
        // findText gives -1 for a text that is not in the box, and setCurrentIndex then leaves
        // nothing selected. A misspelt name in a test therefore shows up later, as a choice that
        // was not stored.
        Services->CaptionTypeBox->setCurrentIndex(Services->CaptionTypeBox->findText(QString::fromStdString(type)));
        Services->CaptionScopeBox->setCurrentIndex(Services->CaptionScopeBox->findText(QString::fromStdString(scope)));
    }
    void TearDown() override {
        // Clears the flag again in case a test stopped while it was set, so that later tests do
        // not run as if the program had started. The cast is needed because ~ works on an int.
        AppState &= uint16_t(~asStarted);
        CompletionChoice::TearDown();
    }
};

TEST_F(CaptionChooser, StoredScopesReachTheSettingsFiles) {
    for (const std::string scope : {"project", "user", "default"}) {
        SCOPED_TRACE(scope);
        TfmeChild* f = Script(scope + ".js", "var obj = x;\nobj", {{"obj", ikVar, ""}});
        // The flag has to be down at this point, since the check further below takes a raised flag
        // as proof that storing the type asked for a new parse.
        f->SetNeedParse(false);
        FillActiveItemInfo(CompletionItemInfo(), nullptr);
        ShowChooser({"__NONE__", "Foo"});
        Pick("Foo", scope);
        Services->StoreTypeChoice();
        std::string typeName;
        IPtr<ILangsFile> model;
        f->GetCodeModel(model);
        IPtr<ILangsFileItems> items;
        model->GetItems(items);
        // The lookup through the helper is made for the user and default scopes. For the project
        // scope the test relies on the parse request and the definitions check that follow.
        if (scope != "project") {
            EXPECT_TRUE(GetCodeCompletionHelper()->FindEntryTypeName("obj", typeName, 6, items));
            EXPECT_EQ(typeName, "Foo");
        }
        EXPECT_TRUE(f->NeedParse());
        // The forced definitions check follows once the program has started.
        AppState |= asStarted;
        // The check is started from the event queue, not from within StoreTypeChoice, so the
        // events have to run before it can be seen.
        QCoreApplication::processEvents();
        EXPECT_NE(RunningDefinitionsCheck(), nullptr);
        EXPECT_TRUE(WaitForDefinitionsCheck(20000));
        // Nothing changed since: nothing is stored again, and no check follows.
        Services->StoreTypeChoice();
        QCoreApplication::processEvents();
        EXPECT_EQ(RunningDefinitionsCheck(), nullptr);
        AppState &= uint16_t(~asStarted);
        Form->CloseAll();
    }
}

TEST_F(CaptionChooser, FileScopeWritesTheAnnotationUnresolvedThisNothing) {
    TfmeChild* f = Script("file.js", "var obj = x;\nobj", {{"obj", ikVar, ""}});
    FillActiveItemInfo(CompletionItemInfo(), nullptr);
    ShowChooser({"__NONE__", "Foo"});
    Pick("Foo", "file");
    Services->StoreTypeChoice();
    // The text has no final line break, so the annotation begins with one and ends without.
    EXPECT_EQ(f->Editor()->GetText(), "var obj = x;\nobj\n//@varType Foo=obj");
    Form->CloseAll();

    // The model of this document has no items, so "this" leads to nothing that a name could be
    // taken from, and the file must stay unchanged even with a type picked.
    TfmeChild* g = Script("this.js", "this", {});
    FillActiveItemInfo(CompletionItemInfo(), nullptr);
    ShowChooser({"__NONE__", "Foo"});
    Pick("Foo", "file");
    Services->StoreTypeChoice();
    EXPECT_EQ(g->Editor()->GetText(), "this");
}

TEST_F(CaptionChooser, TheScopeBoxShowsForResolverLanguagesOnTheStoredScope) {
    Script("sc.js", "obj", {{"obj", ikVar, ""}});
    FillActiveItemInfo(CompletionItemInfo(), nullptr);
    EXPECT_EQ(Services->CaptionScopeBox->currentText(), "user");
    Services->CaptionShown();
    EXPECT_FALSE(Services->CaptionScopeBox->isHidden());
    // With no current item there is no stored scope to compare with, which the value -1 stands
    // for.
    EXPECT_EQ(Services->CaptionScopeAtShow, -1);
    CompletionRequest().CurrentItem = std::make_unique<TLangsVarInfRec>();
    // A marker of 2 on the current item puts the box on "project", which is entry 1. The same
    // index is remembered as the scope at the time of showing.
    CompletionRequest().CurrentItem->SetMarker(2);
    Services->CaptionShown();
    EXPECT_EQ(Services->CaptionScopeBox->currentText(), "project");
    EXPECT_EQ(Services->CaptionScopeAtShow, 1);
    Form->CloseAll();

    // A style sheet is used as the language for which the caption offers no scope, so the box has
    // to disappear after having been visible.
    Script("sc.css", "a { }", {}, 3);
    FillActiveItemInfo(CompletionItemInfo(), nullptr);
    Services->CaptionShown();
    EXPECT_TRUE(Services->CaptionScopeBox->isHidden());
}

TEST_F(CaptionChooser, KeysOfTheBoxes) {
    TfmeChild* f = Script("k.js", "var obj = x;\nobj", {{"obj", ikVar, ""}});
    FillActiveItemInfo(CompletionItemInfo(), nullptr);
    ShowChooser({"__NONE__", "Foo", "Bar"});
    Services->CaptionForm->show();
    // Focus checks need an active window in Qt. The form is shown and activated before the box
    // gets the focus, and the events are run so that these changes have arrived when the first key
    // is sent.
    Services->CaptionForm->activateWindow();
    QApplication::setActiveWindow(Services->CaptionForm);
    Services->CaptionTypeBox->setFocus();
    QCoreApplication::processEvents();
    // Sends the key press straight to the given box, so the test does not depend on where the
    // window system would deliver it.
    auto key = [](QWidget* w, int k) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        return QCoreApplication::sendEvent(w, &press) && press.isAccepted();
    };
    key(Services->CaptionTypeBox, Qt::Key_Tab);
    EXPECT_TRUE(Services->CaptionScopeBox->hasFocus());
    key(Services->CaptionScopeBox, Qt::Key_Tab);
    EXPECT_TRUE(Services->CaptionTypeBox->hasFocus());
    // Up and Down stay with the box: they move its choice.
    key(Services->CaptionTypeBox, Qt::Key_Down);
    // ShowChooser started on the first candidate, "__NONE__", so one step down is "Foo".
    EXPECT_EQ(Services->CaptionTypeBox->currentText(), "Foo");
    EXPECT_TRUE(Services->CaptionTypeBox->hasFocus());
    // Enter stores the choice and the editor takes the focus.
    Pick("Foo", "file");
    // The editor's window is activated before Enter is sent, so that the editor can really receive
    // the focus when the box gives it up.
    f->Editor()->window()->activateWindow();
    key(Services->CaptionTypeBox, Qt::Key_Return);
    EXPECT_EQ(f->Editor()->GetText(), "var obj = x;\nobj\n//@varType Foo=obj");
    QCoreApplication::processEvents();
    EXPECT_TRUE(f->Editor()->hasFocus() || QApplication::focusWidget() == f->Editor());
    Services->CaptionForm->hide();
}

// Picks a type that is itself an item of the model. Its children become the popup's list, sorted
// by name, while the word being typed goes on filtering what is shown.
TEST_F(CaptionChooser, PickingACodeItemTypeListsItsMembers) {
    TfmeChild* f = Script("m.js", "var obj = x;\nobj.", {{"Shape", ikVar, ""}});
    IPtr<ILangsFile> model;
    f->GetCodeModel(model);
    IPtr<ILangsFileItems> items;
    model->GetItems(items);
    int32_t shape = -1;
    ASSERT_TRUE(items->FindItem("Shape", true, shape, -1));
    // The members are added in an order that is not alphabetical, so the sorted result below
    // cannot come from the order of insertion.
    for (const char* m : {"width", "area", "angle"})
        items->AddItem(m, shape, GetLangsOptsList()->GetOpts(6), ikProperty);
    FillActiveItemInfo(CompletionItemInfo(), nullptr);
    ShowChooser({"__NONE__", "Shape"});
    // Entry 1 is "Shape", as "__NONE__" was added first. The kind is set by hand because
    // ShowChooser adds bare names.
    CompletionRequest().TypeChooserData->TypeData(1)->Kind = 2;
    Services->Popup().SetEditor(f->Editor());
    // The typed word is set before the type is picked. Items then holds all three members, and the
    // shown list keeps "angle" and "area", which begin with "a".
    Services->Popup().SetCurrentString("a");
    Services->CaptionTypeBox->setCurrentIndex(1);
    Services->CaptionTypeSelected();
    std::vector<std::string> names;
    for (int i = 0; i < Services->Popup().Items->Count(); ++i)
        names.push_back(Trim(GetCompletionItemName(Services->Popup().Items->Get(i))));
    EXPECT_EQ(names, (std::vector<std::string>{"angle", "area", "width"}));
    std::vector<std::string> shown;
    for (const auto& e : Services->Popup().ShownItems()) shown.push_back(Trim(GetCompletionItemName(e.Text)));
    EXPECT_EQ(shown, (std::vector<std::string>{"angle", "area"}));
}

TEST_F(CompletionChoice, ContextMenuParameterHintAndSnippets) {
    // "Uppercase Keywords" flips the setting of the language at the caret.
    TfmeChild* v = Script("u.vbs", "Dim a\n", {}, 0);
    TCustomLangOpts* vbs = GetLangsOptsList()->GetOpts(5);
    // The options object is shared by the whole process. The test compares with the value it
    // found, not with a fixed one, and toggles twice so that the setting is left as it was.
    const bool before = vbs->UppercaseKeys;
    Services->ToggleUppercaseKeywords();
    EXPECT_NE(vbs->UppercaseKeys, before);
    Services->ToggleUppercaseKeywords();
    EXPECT_EQ(vbs->UppercaseKeys, before);
    (void)v;
    Form->CloseAll();

    // The three predefined-variables items open the project's, the user's and the program's files.
    std::vector<std::string> opened;
    std::string user, program;
    GetCodeCompletionHelper()->GetUserFileName(user);
    GetCodeCompletionHelper()->GetProgramFileName(program);
    // Tag 1 leads to the user's file and tag 2 to the program's. A call that opens no document
    // adds no name, and the comparison of the two lists then fails.
    for (int tag : {1, 2}) {
        Services->OpenPredefinedVariables(tag);
        if (Form->Active()) opened.push_back(Form->Active()->GetFileName());
    }
    EXPECT_EQ(opened, (std::vector<std::string>{user, program}));
    Form->CloseAll();

    // The parameter hint: the argument's number less one, and the point moved to the "(".
    const std::string text = "function doIt(a, b) {}\ndoIt(1, ";
    TfmeChild* f = Script("p.js", text, {{"doIt", ikFunction, "(a, b)"}});
    int index = -1;
    Services->ParamsGetIndex(index);
    EXPECT_EQ(index, 1);
    // The point starts at the caret, and ParamsGetLines may change it in place and reports this
    // through "moved".
    TPoint pos = CaretXY(*f->Editor());
    bool moved = false;
    Services->scpParams->Lines.clear();
    const bool lines = Services->ParamsGetLines(pos, moved);
    EXPECT_TRUE(lines);
    EXPECT_TRUE(moved);
    // Line and column count from 1 here: the call is on the second line, and its "(" is the fifth
    // character.
    EXPECT_EQ(pos.Y, 2);
    EXPECT_EQ(pos.X, 5);

    // Snippets: the file of the editor's main language (a JavaScript document's JSX highlighter
    // reads the JavaScript templates), and the text in the editor's tab style.
    EXPECT_EQ(Services->SnippetsGetFile(), GetUserTemplateFolder() + "jscript.tm");
    // With an indent of 4 the four blanks before "b();" become one tab, and switching tabs off
    // turns it back into four blanks. The same string goes through both calls, so nothing may be
    // lost on the way.
    f->Editor()->SetIndentSize(4);
    f->Editor()->SetUseTabs(true);
    std::string body = "if (a) {\n    b();\n}";
    Services->SnippetsAdjustText(body);
    EXPECT_EQ(body, "if (a) {\n\tb();\n}");
    f->Editor()->SetUseTabs(false);
    Services->SnippetsAdjustText(body);
    EXPECT_EQ(body, "if (a) {\n    b();\n}");
}

TEST_F(CompletionChoice, QuotedAttributeValuesAndTagNames) {
    // The caret right after an empty value's quotes moves into the value with an empty word.
    const std::string page = "<p align=\"\">text</p>\n";
    // The first quote is at 9, so adding 2 gives 11, right behind the closing quote. The services
    // are expected to move the caret back to 10, between the quotes.
    TfmeChild* f = Script("v.html", page, {}, int(page.find('"')) + 2);
    // Starts with a value that differs from the expected one, so the empty word must have been set
    // by the call.
    std::string word = "x";
    bool can = false;
    Services->CompletionExecute(word, can);
    EXPECT_EQ(f->Editor()->CaretPos(), int(page.find('"')) + 1);
    EXPECT_EQ(word, "");
    EXPECT_EQ(Services->Popup().WordDelimiters, " \"'");
    EXPECT_TRUE(Services->Popup().TriggerChars.none());
    Form->CloseAll();

    // Inside a value words end at blanks and quotes.
    const std::string classes = "<p class=\"first sec\">text</p>\n";
    // The value holds two words, and the caret is behind the second. With the blank among the
    // delimiters the word to complete is "sec" and not "first sec".
    Script("c.html", classes, {}, int(classes.find("sec") + 3));
    word = "x";
    Services->CompletionExecute(word, can);
    EXPECT_EQ(Services->Popup().WordDelimiters, " \"'");
    Form->CloseAll();

    // On a tag name the tag is the data module's current one.
    Script("t.html", "<div", {}, 4);
    // Emptied first, so that the name checked below must come from this call.
    dmHtml().EditedTagName.clear();
    word = "div";
    Services->CompletionExecute(word, can);
    EXPECT_EQ(dmHtml().EditedTagName, "div");
    Form->CloseAll();

    // Outside any tag typed letters open nothing.
    Script("o.html", "<p>some wor", {}, 11);
    // The mode is set by hand to play typed letters, and goes back to clmNone after the call so
    // that later launches of the same popup are not taken for typing.
    Services->Popup().LaunchMode = clmLetters;
    word = "wor";
    Services->CompletionExecute(word, can);
    Services->Popup().LaunchMode = clmNone;
    EXPECT_FALSE(can);
    EXPECT_EQ(Services->Popup().Items->Count(), 0);
}

TEST_F(CompletionChoice, AMarkupEntryWithHelpSetsTheHelpFlag) {
    TfmeChild* f = Script("h.html", "<di", {}, 3);
    Services->Popup().SetEditor(f->Editor());
    Services->Popup().Items->Clear();
    // The object slot holds a marker number, not a pointer to data, and tells the services that
    // the entry is a markup tag. ShowEntries attaches list data instead, so the entry is built
    // here by hand.
    Services->Popup().Items->AddObject(FormatCompletionItem("div", "", ""),
                                       reinterpret_cast<TObject*>(static_cast<intptr_t>(htmlTagItemObject)));
    Services->Popup().Refilter();
    // Opening the document may already have sent messages. They are dropped so that what is
    // counted below comes from the change of selection.
    Window->Sent.clear();
    Services->CompletionSelectionChanged();
    std::vector<bool> help;
    for (const auto& m : Window->Sent)
        if (m.Msg == WM_USER && m.WParam == MainCmdContextHelpAvailable) help.push_back(m.LParam != 0);
    EXPECT_TRUE(dmHtml().HasTagHelp("div"));
    EXPECT_EQ(help, (std::vector<bool>{true}));
    EXPECT_TRUE(CompletionItemInfo().Flags & lifHelpAvailable);
}

TEST_F(CompletionChoice, AModuleStringListsModuleNames) {
    Write("util.js", "export var u = 1;\n");
    const std::string text = "import { u } from './ut';\n";
    TfmeChild* f = Form->Open(Write("main.js", text));
    f->SetNeedParse(false);
    Services->AttachEditor(f->Editor());
    // Two characters past the start of "ut'" is the place right behind the typed word and before
    // the closing quote.
    f->Editor()->SetCaretPos(int(text.find("ut'") + 2));
    std::vector<std::string> started;
    // The hook is there to prove that no file dialog is opened: the names must come as a list in
    // the popup, so "started" has to stay empty.
    ValueDialogHooks().ExecOpenFileDialog = [&](std::string& fileName, const std::string&, const std::string&) {
        started.push_back(fileName);
        return false;
    };
    // The library data's names: its own and those the module-names event adds.
    static int owner = 0;
    // The event passes the completion record as an untyped pointer, so the handler casts it before
    // adding its name to the list.
    RegisterAppEvent(LangsModuleNamesEvent(), AppEventProc(&owner, "names", [](void* d, bool&, int&) {
                         static_cast<TCodeCompletionRec*>(d)->List().Add("./util");
                     }));
    std::string word = "./ut";
    bool can = false;
    Services->CompletionExecute(word, can);
    // Unregistered right after the call and before the checks, so that the added name does not
    // reach later fills.
    UnregisterAppEventObject(&owner);
    EXPECT_TRUE(started.empty());
    std::vector<std::string> names;
    for (int i = 0; i < Services->Popup().Items->Count(); ++i) names.push_back(Services->Popup().Items->Get(i));
    EXPECT_TRUE(can);
    bool util = false;
    for (const std::string& n : names) util = util || n.find("util") != std::string::npos;
    EXPECT_TRUE(util) << names.size();
    ValueDialogHooks().ExecOpenFileDialog = nullptr;
}

// Runs without seeded items: the document is really parsed, and the popup is opened through
// ExecuteAtCaret. Unlike in a script, the call in Python gets its brackets but no ";" behind them.
TEST_F(CompletionChoice, ARealPythonFillListsTheDocumentsNamesAndInsertsTheChoice) {
    RegisterPythonLanguage();
    const std::string text = "def compute(a, b):\n    return a\n\nx = comp";
    TfmeChild* f = Form->Open(Write("real.py", text));
    Services->AttachEditor(f->Editor());
    f->Editor()->SetCaretPos(int(text.size()));
    Services->Popup().SmartKeyMode = 2;
    Services->Popup().ExecuteAtCaret(f->Editor());
    std::vector<std::string> names;
    for (const auto& e : Services->Popup().ShownItems()) names.push_back(Trim(GetCompletionItemName(e.Text)));
    EXPECT_NE(std::find(names.begin(), names.end(), "compute"), names.end());
    ASSERT_TRUE(Choose("compute", "\r"));
    EXPECT_EQ(TextWithCaret(f, 3), "x = compute(|)");
}

TEST_F(CompletionChoice, MarkupAndStyleSheetsCompleteFromTheDataModule) {
    struct Case {
        std::string File, Text, Chosen, Expected;
    };
    // The expected texts are searched for within the document and need not be all of it. For the
    // style sheet they show that the property goes in with a colon, room for its value and a ";".
    const Case cases[] = {
        {"m.html", "<html>\n<bo", "body", "<body"},
        {"m.css", "p { col", "color", "p { color: ;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        TfmeChild* f = Form->Open(Write(c.File, c.Text));
        Services->AttachEditor(f->Editor());
        f->Editor()->SetCaretPos(int(c.Text.size()));
        Services->Popup().ExecuteAtCaret(f->Editor());
        ASSERT_TRUE(Choose(c.Chosen, "\r"));
        EXPECT_NE(f->Editor()->GetText().find(c.Expected), std::string::npos) << f->Editor()->GetText();
        Form->CloseAll();
    }
}

TEST_F(CompletionChoice, ARealScriptFillListsTheDocumentsNamesAndInsertsTheChoice) {
    // The program itself parses the script, as in the running editor.
    IpcToolHooks().Program = ORVIK_PROGRAM;
    RegisterIpcToolProcs();
    RegisterJsTreeReader();
    const std::string text = "function doIt(a, b) { return a; }\nvar total = 1;\nx = do";
    TfmeChild* f = Form->Open(Write("real.js", text));
    Services->AttachEditor(f->Editor());
    f->Editor()->SetCaretPos(int(text.size()));
    Services->Popup().SmartKeyMode = 2;
    Services->Popup().ExecuteAtCaret(f->Editor());
    // The result is kept and checked after the clean-up. ASSERT_TRUE returns from the function at
    // once, and the tree reader and the program setting would otherwise stay in place for the next
    // test.
    const bool chosen = Choose("doIt", "\r");
    UnregisterJsTreeReader();
    ReleaseParserTools();
    IpcToolHooks().Program.clear();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(TextWithCaret(f, 2), "x = doIt(|);");
}

TEST_F(CompletionChoice, ATypedDotListsTheMembersOfTheNameBeforeIt) {
    // The program itself parses the script, as in the running editor.
    IpcToolHooks().Program = ORVIK_PROGRAM;
    RegisterIpcToolProcs();
    RegisterJsTreeReader();
    // The window gives the parser the text of the open document, not the file on disk.
    TfmeChild* held = nullptr;
    // The provider refers to "held" by reference, so the loop can change the document without
    // registering again. Returning false while "held" is null says that no text was supplied.
    GetLangsFilesList()->SetTextProvider([&](const IPtr<ILangsFile>&, TThread*, std::string& t) {
        if (held) held->GetEditorText(t);
        return held != nullptr;
    });
    struct Case {
        std::string File, Text;
        std::vector<std::string> Members;
    };
    const Case cases[] = {
        {"lit.js", "var o = {alpha: 1, beta: 2};\no", {"alpha", "beta"}},
        {"math.js", "var x = 1;\nMath", {"floor", "max"}},
    };
    auto shown = [&] {
        std::vector<std::string> names;
        for (const auto& e : Services->Popup().ShownItems()) names.push_back(Trim(GetCompletionItemName(e.Text)));
        return names;
    };
    auto has = [](const std::vector<std::string>& names, const std::string& n) {
        return std::find(names.begin(), names.end(), n) != names.end();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        TfmeChild* f = Form->Open(Write(c.File, c.Text));
        // Set before anything can ask for a parse, so that the parser already sees the text with
        // the typed dot.
        held = f;
        Services->AttachEditor(f->Editor());
        f->Editor()->SetCaretPos(int(c.Text.size()));
        // The idle pass follows the caret's language, which sets the popup's trigger characters.
        f->ParseIdle();
        Services->Popup().AutoOnDot = true;  // the stored settings' default
        // The dot typed as a key starts the launch timer; its timeout opens the popup.
        QTest::keyClick(f->Editor(), '.');
        EXPECT_EQ(f->Editor()->GetText(), c.Text + ".");
        EXPECT_TRUE(Services->Popup().LaunchTimerObject().isActive());
        // The timeout is called directly, which spares the test from waiting for the timer.
        Services->Popup().LaunchTimer();
        EXPECT_TRUE(Services->Popup().Form().isVisible());
        std::vector<std::string> names = shown();
        for (const std::string& m : c.Members) EXPECT_TRUE(has(names, m)) << m << " of " << names.size();
        Services->Popup().CloseList();
        // Ctrl+Space after the dot lists the same members, not the global names.
        Services->Popup().ExecuteAtCaret(f->Editor());
        names = shown();
        for (const std::string& m : c.Members) EXPECT_TRUE(has(names, m)) << m << " of " << names.size();
        // "parseInt" is a global name and not a member of either object. Finding it would mean
        // that the list was filled as if no dot stood before the caret.
        EXPECT_FALSE(has(names, "parseInt"));
        Services->Popup().CloseList();
        // Cleared before the documents are closed, so that the provider can no longer reach a
        // frame that is going away.
        held = nullptr;
        Form->CloseAll();
    }
    // The provider captures a local variable by reference and has to be removed before the
    // function returns.
    GetLangsFilesList()->SetTextProvider(nullptr);
    UnregisterJsTreeReader();
    ReleaseParserTools();
    IpcToolHooks().Program.clear();
}

// End to end in a real frame: a variable made with "new" lists its class's members, for a
// constructor function, for a class, and for a class of another file.
TEST_F(CompletionChoice, NewObjectsCompleteTheirClassInTheRealFrame) {
    IpcToolHooks().Program = ORVIK_PROGRAM;
    RegisterIpcToolProcs();
    RegisterJsTreeReader();
    TfmeChild* held = nullptr;
    GetLangsFilesList()->SetTextProvider([&](const IPtr<ILangsFile>&, TThread*, std::string& t) {
        if (held) held->GetEditorText(t);
        return held != nullptr;
    });
    // The class is written to a file of its own that is never opened in a frame. The script in
    // "other.js" reaches it through its reference comment.
    Write("lib/point3.js", "class Point3 {\n  constructor() { this.z = 0; }\n  length() { return 0; }\n}\n");
    struct Case {
        std::string File, Text, After;  // the caret stands before After (at the end when empty)
        std::vector<std::string> Members;
    };
    const Case cases[] = {
        {"ctor.js",
         "function Point(x, y) { this.x = x; this.y = y; }\nPoint.prototype.norm = function () {};\n"
         "var p = new Point(1, 2);\np.",
         "", {"x", "y", "norm"}},
        {"other.js", "/// <reference path=\"lib/point3.js\" />\nvar q = new Point3();\nq.", "", {"z", "length"}},
        {"cls.js", "class Box {\n  constructor() { this.w = 1; }\n  area() { return 1; }\n}\nvar b = new Box();\nb.", "",
         {"w", "area"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        TfmeChild* f = Form->Open(Write(c.File, c.Text));
        ASSERT_TRUE(f);
        held = f;
        Services->AttachEditor(f->Editor());
        const size_t at = c.After.empty() ? c.Text.size() : c.Text.find(c.After);
        f->Editor()->SetCaretPos(int(at));
        IPtr<ILangsFile> model;
        f->GetCodeModel(model);
        ASSERT_TRUE(model);
        // The model is parsed here and now, so the popup does not depend on when a background
        // parse would finish.
        ASSERT_TRUE(ParseFileItems(model, prPriorityEditor, nullptr, nullptr));
        // The idle pass follows the caret's language.
        f->ParseIdle();
        Services->Popup().ExecuteAtCaret(f->Editor());
        std::vector<std::string> names;
        for (const auto& e : Services->Popup().ShownItems()) names.push_back(Trim(GetCompletionItemName(e.Text)));
        for (const std::string& m : c.Members)
            EXPECT_NE(std::find(names.begin(), names.end(), m), names.end()) << m << " of " << names.size();
        // "prototype" belongs to the constructor function and not to an object made with "new".
        // Its absence shows that the variable was resolved to an instance.
        EXPECT_EQ(std::find(names.begin(), names.end(), "prototype"), names.end()) << "not the function's own members";
        Services->Popup().CloseList();
        held = nullptr;
        Form->CloseAll();
    }
    GetLangsFilesList()->SetTextProvider(nullptr);
    UnregisterJsTreeReader();
    ReleaseParserTools();
    IpcToolHooks().Program.clear();
}

// A page's script and style blocks, with the markup models of the program and its data folder.
class CompletionInPages : public CompletionChoice {
protected:
    void SetUp() override {
        CompletionChoice::SetUp();
        // The temporary folder gets a "prog" folder with a link to the built data, and this is
        // then made the program folder. The markup module is freed after that, so that the one the
        // tests use is made with the new folder in place.
        std::filesystem::create_directories(User.Tmp.Path() + "/prog");
        std::filesystem::create_directory_symlink(ORVIK_BINARY_DIR "/data", User.Tmp.Path() + "/prog/data");
        SetProgramFolder(User.Tmp.Path() + "/prog/");
        FreeDmHtml();
        RegisterMarkupModels();
    }
    void TearDown() override {
        // The base class goes first, because it still closes the popup and destroys the services.
        // After that the module is freed, and the program folder is reset last.
        CompletionChoice::TearDown();
        FreeDmHtml();
        SetProgramFolder("");
    }
};

// End to end in a real frame: a caret right before a script's or a style's closing tag is in the
// block and completes the block's language, on one line and on several.
TEST_F(CompletionInPages, ACaretBeforeTheClosingTagCompletesTheBlocksLanguage) {
    IpcToolHooks().Program = ORVIK_PROGRAM;
    RegisterIpcToolProcs();
    RegisterJsTreeReader();
    TfmeChild* held = nullptr;
    GetLangsFilesList()->SetTextProvider([&](const IPtr<ILangsFile>&, TThread*, std::string& t) {
        if (held) held->GetEditorText(t);
        return held != nullptr;
    });
    struct Case {
        std::string File, Text, After;  // the caret stands before After
        std::vector<std::string> Members;
    };
    const Case cases[] = {
        // The script's own completion there depends on the page's options, which another test of
        // this binary replaces for the whole process: its language is checked.
        {"page.html", "<html><body><script>var o = {alpha: 1, beta: 2}; o.</script></body></html>\n", "</script>", {}},
        {"multi.html", "<html><body><script>\nvar o = {alpha: 1};\no.</script></body></html>\n", "</script>", {}},
        {"style.html", "<html><head><style>p { backgr</style></head></html>\n", "</style>",
         {"background-color"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        TfmeChild* f = Form->Open(Write(c.File, c.Text));
        ASSERT_TRUE(f);
        held = f;
        Services->AttachEditor(f->Editor());
        // The caret has to be in place before the parse and the idle pass, since the idle pass
        // follows the language at the caret.
        f->Editor()->SetCaretPos(int(c.Text.find(c.After)));
        IPtr<ILangsFile> model;
        f->GetCodeModel(model);
        ASSERT_TRUE(model);
        ASSERT_TRUE(ParseFileItems(model, prPriorityEditor, nullptr, nullptr));
        f->ParseIdle();
        // The caret's language: the block's right before its closing tag, the page's after it.
        const uint8_t page = [&] {
            f->Editor()->SetCaretPos(0);
            return LanguageKindAtCaret(f->Editor());
        }();
        const size_t close = c.Text.find(c.After);
        // Searching for ">" from the closing tag and adding 1 gives the first place outside it.
        // For "</script>" that is 9 characters further on.
        f->Editor()->SetCaretPos(int(c.Text.find('>', close) + 1));
        EXPECT_EQ(LanguageKindAtCaret(f->Editor()), page) << "after the closing tag";
        // The caret returns to the block before the popup is opened, so that the list is filled
        // for the block and not for the page.
        f->Editor()->SetCaretPos(int(close));
        EXPECT_NE(LanguageKindAtCaret(f->Editor()), page) << "before it";
        Services->Popup().ExecuteAtCaret(f->Editor());
        std::vector<std::string> names;
        for (const auto& e : Services->Popup().ShownItems()) names.push_back(Trim(GetCompletionItemName(e.Text)));
        for (const std::string& m : c.Members)
            EXPECT_NE(std::find(names.begin(), names.end(), m), names.end()) << m << " of " << names.size();
        Services->Popup().CloseList();
        held = nullptr;
        Form->CloseAll();
    }
    GetLangsFilesList()->SetTextProvider(nullptr);
    UnregisterJsTreeReader();
    ReleaseParserTools();
    IpcToolHooks().Program.clear();
}

// The shipped code templates, as a new user's folder gets them: "for" and then the template key in
// a script, "def" in a Python file.
TEST_F(CompletionChoice, ShippedCodeTemplatesExpandInDocuments) {
    const std::string shipped = std::string(ORVIK_SOURCE_DIR) + "/data/DefaultFiles/Template/";
    for (const char* tm : {"jscript.tm", "python.tm"})
        TIsolatedUser::WriteFile(GetUserTemplateFolder(true) + tm, TIsolatedUser::ReadFile(shipped + tm));
    struct Case {
        // Start is the first line expected after the expansion. The gap before ".length" and the
        // empty place behind "def" are parts of the template still to be filled in.
        const char* File;
        const char* Start;
    } cases[] = {{"loop.js", "for (let i = 0; i < .length; i++) {"}, {"fn.py", "def ():"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        const std::string typed = std::string(c.File) == "fn.py" ? "def" : "for";
        TfmeChild* f = Form->Open(Write(c.File, typed));
        Services->AttachEditor(f->Editor());
        f->Editor()->SetCaretPos(int(typed.size()));
        Services->sacTemp->Execute(f->Editor());
        const std::string text = f->Editor()->GetText();
        // Just the first line is compared, so the rest of the template may change freely. If the
        // text has no line break, find returns npos and substr gives the whole text.
        EXPECT_EQ(text.substr(0, text.find('\n')), c.Start);
    }
}

}  // namespace
